// SPDX-License-Identifier: GPL-2.0-or-later
// The MP4 box tree is parsed only along the path that matters: moov, its
// tracks down to the sample tables (for the chunk offsets) and the user data
// down to the item list. Every other box is carried over byte for byte.
#include "tools/toolset/mp4_tag.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "media/mp4_box.h"
#include "media/mp4_walk.h"
#include "tools/toolset/files.h"

namespace mox::toolset {

namespace {

// Four raw bytes with no terminating NUL, so every use passes the length 4. The first is the
// single byte A9, not the two-byte UTF-8 form of the sign.
const char kToolItem[4] = {'\xA9', 't', 'o', 'o'};

// One node of the parsed tree. A container is written from `prefix` and `children`, any other box
// from `prefix` and `payload`. No size is kept: Serialise works it out again, so boxes can be
// added or dropped without adjusting their parents.
struct t_Box {
  std::string type;                 // four bytes
  std::vector<uint8_t> prefix;      // a full box's version and flags (meta)
  std::vector<uint8_t> payload;     // the data of a box that is not parsed
  std::vector<t_Box> children;
  bool container = false;
};

using mox::media::ReadBe32;
using mox::media::ReadBe64;
using mox::media::WriteBe32;
using mox::media::WriteBe64;

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t bytes[4];
  WriteBe32(bytes, v);
  out.insert(out.end(), bytes, bytes + 4);
}

// The items inside ilst are not listed, so existing ones are carried as opaque payload. A type
// added here has its body parsed as a plain list of boxes, which fails for a box that starts with
// fields of its own, unless ParseBox skips them as it does for meta.
bool IsContainer(const std::string& type) {
  static const std::set<std::string> kContainers = {"moov", "trak", "mdia", "minf",
                                                     "stbl", "udta", "meta", "ilst"};
  return kContainers.count(type) != 0;
}

// Declared ahead because ParseBox and ParseBoxes call each other, one level of nesting per round.
bool ParseBoxes(const uint8_t* data, size_t size, std::vector<t_Box>& boxes, std::string& error);

// Reads the box at `data`, which may be followed by others within `size`. On success `used` is its
// whole length, header included, and tells the caller where the next one starts.
bool ParseBox(const uint8_t* data, size_t size, size_t& used, t_Box& box, std::string& error) {
  mox::media::t_Mp4Box head;
  const mox::media::t_BoxHeaderFault fault = mox::media::ReadMp4Box(data, size, head);
  // Taken before the fault is looked at, so that the message below can name the box.
  if (head.HasType()) box.type.assign(head.type, 4);
  switch (fault) {
    case mox::media::t_BoxHeaderFault::None: break;
    case mox::media::t_BoxHeaderFault::NoRoom:
    case mox::media::t_BoxHeaderFault::CutShort:
    case mox::media::t_BoxHeaderFault::ReadFailed:
      error = "truncated box header";
      return false;
    case mox::media::t_BoxHeaderFault::TooSmall:
    case mox::media::t_BoxHeaderFault::PastEnd:
      error = "box \"" + box.type + "\" does not fit its parent";
      return false;
  }
  used = static_cast<size_t>(head.size);
  const uint8_t* body = data + head.header;
  size_t body_size = used - head.header;
  box.container = IsContainer(box.type);
  if (box.type == "meta") {
    // ISO meta boxes are full boxes (version and flags first); QuickTime's
    // start directly with the handler box.
    const bool quicktime = body_size >= 8 && std::memcmp(body + 4, "hdlr", 4) == 0;
    // In the QuickTime form bytes 4 to 7 of the body are the type of the first child; in the ISO
    // form the version and flags push that type on to bytes 8 to 11. The four bytes are kept in
    // `prefix` so that they are written back unchanged.
    if (!quicktime) {
      if (body_size < 4) {
        error = "truncated meta box";
        return false;
      }
      box.prefix.assign(body, body + 4);
      body += 4;
      body_size -= 4;
    }
  }
  if (!box.container) {
    box.payload.assign(body, body + body_size);
    return true;
  }
  return ParseBoxes(body, body_size, box.children, error);
}

bool ParseBoxes(const uint8_t* data, size_t size, std::vector<t_Box>& boxes, std::string& error) {
  size_t pos = 0;
  while (pos < size) {
    // A zero 32-bit word may end a box list (QuickTime terminator).
    if (size - pos < 8) {
      // Exactly four zero bytes are accepted; any other remainder of 1 to 7 bytes is an error. The
      // terminator is kept as a node with a type of four NULs, which Serialise turns back into a
      // single word.
      if (size - pos == 4 && ReadBe32(data + pos) == 0) {
        t_Box terminator;
        terminator.type = std::string(4, '\0');
        boxes.push_back(terminator);
        break;
      }
      error = "stray bytes at the end of a box";
      return false;
    }
    t_Box box;
    size_t used = 0;
    if (!ParseBox(data + pos, size - pos, used, box, error)) return false;
    boxes.push_back(std::move(box));
    pos += used;
  }
  return true;
}

// Appends the box to `out`. The header is written as eight bytes, whatever length it had when
// read.
void Serialise(const t_Box& box, std::vector<uint8_t>& out) {
  if (box.type == std::string(4, '\0') && box.payload.empty() && box.children.empty()) {
    PutBe32(out, 0);  // the terminator word
    return;
  }
  // An index rather than a pointer, since `out` may reallocate while the children are appended.
  // The size word stays zero until they are all in, then is patched.
  const size_t start = out.size();
  PutBe32(out, 0);
  out.insert(out.end(), box.type.begin(), box.type.end());
  out.insert(out.end(), box.prefix.begin(), box.prefix.end());
  if (box.container) {
    for (const t_Box& child : box.children) Serialise(child, out);
  } else {
    out.insert(out.end(), box.payload.begin(), box.payload.end());
  }
  WriteBe32(out.data() + start, static_cast<uint32_t>(out.size() - start));
}

// Finds the first direct child of that type. The pointer is good only until `parent.children`
// grows.
t_Box* Child(t_Box& parent, const char* type) {
  for (t_Box& child : parent.children)
    if (child.type == type) return &child;
  return nullptr;
}

// Sets the flag by hand because the tool item's type is not one IsContainer knows.
t_Box NewContainer(const std::string& type) {
  t_Box box;
  box.type = type;
  box.container = true;
  return box;
}

// Moves the chunk offsets of every track that point at or beyond `from`.
bool ShiftChunkOffsets(t_Box& box, uint64_t from, int64_t delta, std::string& error) {
  if (box.type == "stco" || box.type == "co64") {
    const bool wide = box.type == "co64";
    std::vector<uint8_t>& p = box.payload;
    if (p.size() < 8) {
      error = "truncated chunk offset table";
      return false;
    }
    // The payload is four bytes of version and flags, a 32-bit count, then the entries. Dividing
    // the room avoids a product that could overflow: a 16-byte stco payload has room for (16 - 8)
    // / 4 = 2 entries.
    const uint64_t count = ReadBe32(p.data() + 4);
    const size_t width = wide ? 8 : 4;
    if (count > (p.size() - 8) / width) {
      error = "chunk offset table longer than its box";
      return false;
    }
    for (uint64_t i = 0; i < count; ++i) {
      uint8_t* entry = p.data() + 8 + i * width;
      const uint64_t offset = wide ? ReadBe64(entry) : ReadBe32(entry);
      // Data stored before the movie box does not move when that box changes size.
      if (offset < from) continue;
      // A negative `delta` works through unsigned wrap-around: 5000 with a delta of -20 gives
      // 4980.
      const uint64_t moved = offset + delta;
      if (wide) {
        WriteBe64(entry, moved);
      } else if (moved > 0xFFFFFFFFull) {
        // The table is not widened to co64: that would change the size of the movie box again and
        // make `delta` wrong.
        error = "a chunk offset would not fit 32 bits";
        return false;
      } else {
        WriteBe32(entry, static_cast<uint32_t>(moved));
      }
    }
    return true;
  }
  for (t_Box& child : box.children)
    if (!ShiftChunkOffsets(child, from, delta, error)) return false;
  return true;
}

}  // namespace

bool SetToolItem(const std::vector<uint8_t>& moov_bytes, const std::string& text, uint64_t shift_from,
                 std::vector<uint8_t>& result, std::string& error) {
  t_Box moov;
  size_t used = 0;
  if (!ParseBox(moov_bytes.data(), moov_bytes.size(), used, moov, error)) return false;
  if (moov.type != "moov" || used != moov_bytes.size()) {
    error = "not a single moov box";
    return false;
  }
  // Each pointer is taken after its parent's list has grown for the last time, so `udta`, `meta`
  // and `ilst` stay valid down to the end.
  t_Box* udta = Child(moov, "udta");
  if (!udta) {
    moov.children.push_back(NewContainer("udta"));
    udta = &moov.children.back();
  }
  t_Box* meta = Child(*udta, "meta");
  if (!meta) {
    t_Box fresh = NewContainer("meta");
    fresh.prefix.assign(4, 0);
    t_Box handler;
    handler.type = "hdlr";
    // version/flags, pre-defined, handler type "mdir", reserved "appl" 0 0,
    // empty name.
    handler.payload = {0, 0, 0, 0, 0, 0, 0, 0, 'm', 'd', 'i', 'r', 'a', 'p', 'p', 'l',
                       0, 0, 0, 0, 0, 0, 0, 0, 0};
    fresh.children.push_back(handler);
    udta->children.push_back(fresh);
    meta = &udta->children.back();
  }
  t_Box* ilst = Child(*meta, "ilst");
  if (!ilst) {
    meta->children.push_back(NewContainer("ilst"));
    ilst = &meta->children.back();
  }
  // Drops every existing tool item, duplicates included, and keeps the others in order; the new
  // one goes last.
  std::vector<t_Box> items;
  for (t_Box& item : ilst->children)
    if (item.type != std::string(kToolItem, 4)) items.push_back(std::move(item));
  t_Box data;
  data.type = "data";
  data.payload = {0, 0, 0, 1, 0, 0, 0, 0};  // well-known type 1 (UTF-8), locale 0
  data.payload.insert(data.payload.end(), text.begin(), text.end());
  t_Box item = NewContainer(std::string(kToolItem, 4));
  item.children.push_back(data);
  items.push_back(item);
  ilst->children = std::move(items);

  std::vector<uint8_t> first;
  Serialise(moov, first);
  // With no udta box before and a text of 10 bytes, the box grows by 95: udta 8, meta 12, hdlr 33,
  // ilst 8, the item 8, data 16 and the text.
  const int64_t delta = static_cast<int64_t>(first.size()) - static_cast<int64_t>(moov_bytes.size());
  if (delta != 0) {
    if (!ShiftChunkOffsets(moov, shift_from, delta, error)) return false;
    // Serialise appends, so the first result is cleared. Entries were changed in place, so the
    // second result has the same length and `delta` still holds.
    first.clear();
    Serialise(moov, first);
  }
  result = std::move(first);
  return true;
}

namespace {


// Copies from the current positions of both files. Reaching the end of `from` early counts as a
// failure; a count of zero succeeds.
bool CopyRange(FILE* from, FILE* to, uint64_t count) {
  std::vector<char> buffer(1 << 16);
  while (count > 0) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(count, buffer.size()));
    if (std::fread(buffer.data(), 1, chunk, from) != chunk) return false;
    if (std::fwrite(buffer.data(), 1, chunk, to) != chunk) return false;
    count -= chunk;
  }
  return true;
}

// The reason of a failed call, with the system's word for it.
bool Failed(std::string& reason, const char* what) {
  reason = std::string(what) + ": " + LastErrorText();
  return false;
}

// Writes the tagged copy of `in` at `to`: the bytes before the movie box, the
// tagged box, the bytes after it. Every write, the flush to the disk and the
// close are checked and the copy must come out at its full length; otherwise
// `reason` says what failed.
bool WriteTaggedCopy(FILE* in, const std::string& to, uint64_t file_size, uint64_t moov_at, uint64_t moov_size,
                     const std::vector<uint8_t>& tagged, std::string& reason) {
  std::string error;
  t_File out = OpenFile(to, "wb", error);
  if (!out) return Failed(reason, "cannot create it");
  // The seeks matter: `in` stands wherever the last read left it, and the old movie box has to be
  // skipped. The flush brings out errors of buffered writes before the length is checked.
  if (!SeekFile(in, 0) || !CopyRange(in, out.get(), moov_at) ||
      std::fwrite(tagged.data(), 1, tagged.size(), out.get()) != tagged.size() ||
      !SeekFile(in, moov_at + moov_size) ||
      !CopyRange(in, out.get(), file_size - moov_at - moov_size) || std::fflush(out.get()) != 0)
    return Failed(reason, "a write failed");
  // `moov_size` is the old size: a file of 100000 bytes whose box goes from 5000 to 5095 must come
  // out at 100095.
  if (static_cast<uint64_t>(TellFile(out.get())) != file_size - moov_size + tagged.size()) {
    reason = "it came out short";
    return false;
  }
  if (!CloseFile(out, error)) {
    reason = "flushing it to the disk failed: " + error;
    return false;
  }
  return true;
}

}  // namespace

bool WriteToolTag(const std::string& path, const std::string& text, std::string& error) {
  t_File in = OpenFile(path, "rb", error);
  if (!in) return false;
  // Walk the top-level boxes to find the one movie box.
  if (!SeekFileEnd(in.get())) {
    error = "cannot read " + path;
    return false;
  }
  const uint64_t file_size = static_cast<uint64_t>(TellFile(in.get()));
  FILE* const reader = in.get();
  const t_Mp4Layout layout = WalkMp4Boxes(file_size, [reader](uint64_t offset, uint8_t* bytes, uint32_t count) {
    return SeekFile(reader, offset) && std::fread(bytes, 1, count, reader) == count;
  });
  if (layout.fault != t_Mp4Fault::None) {
    error = path + " is not a complete MP4 file (" + DescribeMp4Fault(layout) + ")";
    return false;
  }
  const uint64_t moov_at = layout.moov_at, moov_size = layout.moov_size;
  const bool fragmented = layout.fragmented;
  // Checked before the allocation below, as the size comes from the file. The limit is 512 MiB.
  if (moov_size > (512u << 20)) {
    error = "the movie box of " + path + " is too large";
    return false;
  }
  std::vector<uint8_t> moov(static_cast<size_t>(moov_size));
  if (!SeekFile(in.get(), moov_at) ||
      std::fread(moov.data(), 1, moov.size(), in.get()) != moov.size()) {
    error = "cannot read " + path;
    return false;
  }
  std::vector<uint8_t> tagged;
  // The shift starts at the end of the old box: with the box at 32 and 5000 bytes long, offsets
  // from 5032 on are moved. When the box is last in the file, no media follows it and the offsets
  // stay.
  if (!SetToolItem(moov, text, moov_at + moov_size, tagged, error)) {
    error = path + ": " + error;
    return false;
  }
  // Only the chunk tables inside the movie box are corrected, not positions held in later
  // fragments. A fragmented file therefore passes only if the box keeps its size or nothing
  // follows it.
  if (fragmented && tagged.size() != moov.size() && moov_at + moov_size < file_size) {
    error = path + ": fragmented MP4 files are not supported";
    return false;
  }

  t_TempFile temp(path, ".mp4", path);
  if (temp.path().empty()) {
    error = temp.error();
    return false;
  }
  std::string reason;
  if (!WriteTaggedCopy(in.get(), temp.path(), file_size, moov_at, moov_size, tagged, reason)) {
    error = "cannot write the tagged copy of " + path + " (" + reason + "); the file is left untagged";
    return false;
  }
  // Closed only after the copy has been read from it, and before the rename, since Windows can
  // refuse to replace a file that is still open.
  in.reset();
  if (!temp.Commit()) {
    error = "cannot replace " + path;
    return false;
  }
  return true;
}

}  // namespace mox::toolset
