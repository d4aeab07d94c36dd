// The source probe: tells whether an AVI file holds lossless video the encoder
// accepts, and reads its picture size, frame rate and whether it has audio.
// Only RIFF headers are read, through small views; never the media data.
#pragma once
#include <cstdint>
#include <string>

#include "intake/source_info.h"
#include "sys/file.h"

// Never fails: a missing, short, foreign or damaged file ends the probe, and
// the fields found before stay set. `accept_script_wrapper` also accepts the
// AVI file that the script wrapper makes of an AviSynth script.
t_SourceInfo ProbeSource(const std::wstring& path, bool accept_script_wrapper);

// Lists nested deeper than this are not entered. Real files nest three levels
// (RIFF, hdrl, strl); a file of lists inside lists must not exhaust the stack.
inline constexpr int kMaxListDepth = 32;

// Walks one level of chunks between two file positions of an open file,
// filling `info`, and descends into lists. `depth` is the number of lists
// around this level. Raises what t_File raises.
void WalkChunks(mox::sys::t_File& file, t_SourceInfo& info, uint64_t start, uint64_t end,
                bool accept_script_wrapper, int depth = 0);
