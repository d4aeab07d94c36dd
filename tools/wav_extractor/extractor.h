// SPDX-License-Identifier: GPL-2.0-or-later
// The WAV extractor: copies one PCM or floating-point audio stream of an AVI
// file, chunk by chunk in file order, behind a 44-byte WAV header into a new
// file. Its only report is its exit code. Streams are taken in PCM (format
// tag 1) of 8, 16, 24 or 32 bits or IEEE float (tag 3) of 8, 16 or 32 bits,
// also when the stream describes them with the extensible format.
//
// Command line: [stream] input [output]
//   stream  decimal digits only: audio streams to pass over (0 takes the
//           first); below 100. Absent when the first argument has any other
//           character, which makes it the input.
//   output  replaced if it exists; by default the input with ".wav" appended.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace wav_extractor {

// Exit codes besides 0 and the system's error codes.
inline constexpr uint32_t kExitInvalidBlock = 9;     // chunks do not end exactly at their list's end
inline constexpr uint32_t kExitInvalidData = 13;     // not an AVI file, odd stream header, too many streams, nesting
inline constexpr uint32_t kExitShortRead = 38;       // the file ended inside a chunk (ERROR_HANDLE_EOF)
inline constexpr uint32_t kExitShortWrite = 39;      // fewer bytes written, no system error (ERROR_HANDLE_DISK_FULL)
inline constexpr uint32_t kExitBadArguments = 160;   // ERROR_BAD_ARGUMENTS

// The streams taken are those mox::media::TakesAudioFormat accepts (see
// media/riff.h); lists nested deeper than mox::media::kMaxListDepth end the
// walk with kExitInvalidData.

// Every operation returns 0 or the exit code of its failure.
class t_Input {
 public:
  virtual ~t_Input() = default;
  // Exactly `count` bytes, or a failure (kExitShortRead when the data ends).
  virtual uint32_t Read(uint8_t* buffer, uint32_t count) = 0;
  // Moves the read position to `position` bytes from the start.
  virtual uint32_t Seek(uint64_t position) = 0;
};

class t_Output {
 public:
  virtual ~t_Output() = default;
  // Creates the output file empty (replacing one that exists).
  virtual uint32_t Create() = 0;
  virtual uint32_t Write(const uint8_t* bytes, uint32_t count) = 0;
  // Writes at a position from the start, for the header's final sizes.
  virtual uint32_t WriteAt(uint64_t position, const uint8_t* bytes, uint32_t count) = 0;
  virtual uint32_t Close() = 0;
};

struct t_Arguments {
  uint32_t streams_to_skip = 0;
  std::wstring input;
  std::wstring output;
};

// `arguments` without the program's name. 0 or kExitBadArguments.
uint32_t ParseArguments(const std::vector<std::wstring>& arguments, t_Arguments& parsed);

// Walks the input (`size` bytes, read position at 0) and writes the output
// when a stream is taken. 0 also when no suitable audio stream was found;
// then the output is never created.
uint32_t Extract(t_Input& input, uint64_t size, t_Output& output, uint32_t streams_to_skip);

// The whole program on the system's files: parse, open, extract, close.
// Implemented per platform.
uint32_t Run(const std::vector<std::wstring>& arguments);

}  // namespace wav_extractor
