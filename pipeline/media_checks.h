// SPDX-License-Identifier: GPL-2.0-or-later
// What the pipeline reads of the files its tools wrote: whether a result is a
// complete MP4 file, how many frames its video holds, and how many frames a
// first pass read.
#pragma once
#include <cstdint>
#include <string>

// Whether the file at `path` is a complete MP4 file by its top-level boxes.
// A file that cannot be opened or read counts as incomplete.
bool IsCompleteMp4(const std::wstring& path);

// Whether the file at `path` is what a finished encode leaves: a complete MP4
// file whose video track holds samples, with media data that begins and ends
// with something other than zeros. This check guards the replacement of a
// result and tells a result already done.
bool IsFinishedMp4(const std::wstring& path);

// The frames of the first video track of the MP4 file at `path`; false when
// the file is not complete or has no readable video track.
bool CountMp4VideoFrames(const std::wstring& path, uint32_t& count);

// The frames an encoder's statistics file holds: one line starting "in:"
// for each frame the pass read. 0 when the file cannot be read.
uint32_t CountStatsFrames(const std::wstring& path);

// Why the sound in the WAV file at `path` cannot become AAC: no samples, or a
// sample rate AAC cannot carry; empty when it can, and when the file cannot
// be read (the encoder that reads it next then fails and says why).
std::wstring WavSoundProblem(const std::wstring& path);
