// SPDX-License-Identifier: GPL-2.0-or-later
// Writing the tool tag of an MP4 file: the iTunes-style item "©too"
// (moov/udta/meta/ilst/©too/data, UTF-8), which ffprobe shows as the format
// tag "encoder". Used by m4bx.exe -itags.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mox::toolset {

// Returns a copy of the "moov" box (`moov`: the whole box, header included)
// whose tool item holds `text`: an existing ©too item is replaced, missing
// udta, meta (with its "mdir" handler) and ilst boxes are added. When the
// box grows or shrinks, every chunk offset (stco, co64) at or beyond
// `shift_from` is moved by the size difference, so media data stored after
// the box stays addressed. Returns false with a reason on a malformed box or
// an offset that would not fit.
bool SetToolItem(const std::vector<uint8_t>& moov, const std::string& text, uint64_t shift_from,
                 std::vector<uint8_t>& result, std::string& error);

// Rewrites the MP4 file at `path` with its tool item set to `text`: the new
// file is written beside it and renamed over it. Returns false with a reason
// (the file is then unchanged).
bool WriteToolTag(const std::string& path, const std::string& text, std::string& error);

}  // namespace mox::toolset
