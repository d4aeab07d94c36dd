// SPDX-License-Identifier: GPL-2.0-or-later
#include "desktop/journal.h"

#include <chrono>
#include <string_view>

#include "sys/text.h"

namespace {

// Turns the queue's rows into text and back, and keeps the file current from a writer thread.
// EncodeJournal and DecodeJournal mirror each other field by field, so a change of form must be
// made in both. Rows go from Offer into waiting_, where Run picks them up, drops the finished ones
// through JournalEntries, and writes or removes the file. Flags under mutex_ tell the callers
// whether a queue is waiting, being written or has failed.
constexpr std::string_view kHeader = "kivra-encoder queue ";

// The length counts the bytes of the system name, not wide characters: a four-byte name clip
// becomes "4:clip" and a tab. A tab or newline inside a name therefore cannot end the field.
void PutText(std::string& out, const std::wstring& text) {
  const std::string bytes = mox::sys::ToSystemName(text);
  out += std::to_string(bytes.size());
  out += ':';
  out += bytes;
  out += '\t';
}

void PutNumber(std::string& out, uint64_t value) {
  out += std::to_string(value);
  out += '\t';
}

// Reads what the Put functions wrote; false on anything else.
class t_Reader {
 public:
  // Keeps a reference only, so the string must outlive the reader.
  explicit t_Reader(const std::string& bytes) : bytes_(bytes) {}
  // Returns the text before `end` and steps past `end`; on failure at_ stays where it was. Kinds
  // and numbers are short, so more than 32 bytes is refused.
  bool Word(std::string& word, char end) {
    const size_t stop = bytes_.find(end, at_);
    if (stop == std::string::npos || stop - at_ > 32) return false;
    word = bytes_.substr(at_, stop - at_);
    at_ = stop + 1;
    return true;
  }
  bool Number(uint64_t& value, char end = '\t') {
    std::string word;
    // Ten digits hold UINT32_MAX (4294967295) and cannot overflow the uint64_t.
    if (!Word(word, end) || word.empty() || word.size() > 10) return false;
    value = 0;
    for (char c : word) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
  }
  bool Text(std::wstring& text) {
    uint64_t size = 0;
    // at_ never passes the end, so the subtraction cannot wrap. For "4:clip" and its tab, five
    // bytes must remain after the colon, and the fifth must be the tab.
    if (!Number(size, ':') || bytes_.size() - at_ < size + 1 || bytes_[at_ + size] != '\t') return false;
    text = mox::sys::FromSystemName(std::string_view(bytes_).substr(at_, size));
    at_ += size + 1;
    return true;
  }
  bool Expect(char c) {
    if (at_ >= bytes_.size() || bytes_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
};

}  // namespace

std::string EncodeJournal(const std::vector<t_JournalEntry>& entries) {
  std::string out(kHeader);
  out += std::to_string(kJournalVersion) + "\n";
  for (const t_JournalEntry& entry : entries) {
    out += entry.failed ? "failed\t" : "pending\t";
    PutText(out, entry.preset);
    PutText(out, entry.source);
    PutNumber(out, static_cast<uint8_t>(entry.error_code));
    PutNumber(out, entry.error_detail);
    PutText(out, entry.error_path);
    PutText(out, entry.error_found);
    out += '\n';
  }
  out += "end\t" + std::to_string(entries.size()) + "\n";
  return out;
}

t_JournalRead DecodeJournal(const std::string& bytes) {
  t_JournalRead read;
  if (bytes.compare(0, kHeader.size(), kHeader) != 0) {
    read.damaged = true;
    return read;
  }
  const size_t line_end = bytes.find('\n');
  uint64_t version = 0;
  {
    const std::string header = bytes.substr(0, line_end == std::string::npos ? bytes.size() : line_end + 1);
    t_Reader reader(header);
    std::string skip;
    // The prefix was compared above, so these steps all succeed and leave the reader at the
    // version's first digit.
    for (size_t i = 0; i < kHeader.size(); ++i) reader.Expect(kHeader[i]);
    // A header without its newline fails here, so line_end is a real position further down.
    if (!reader.Number(version, '\n')) {
      read.damaged = true;
      return read;
    }
  }
  if (version > static_cast<uint64_t>(kJournalVersion)) {
    read.newer = true;
    return read;
  }
  const std::string body = bytes.substr(line_end + 1);
  t_Reader reader(body);
  for (;;) {
    std::string kind;
    if (!reader.Word(kind, '\t')) break;
    if (kind == "end") {
      uint64_t count = 0;
      // The only way out that leaves `damaged` unset: a count of 3 after two entries, or bytes
      // after this line, mark the journal damaged.
      if (reader.Number(count, '\n') && reader.AtEnd() && count == read.entries.size()) return read;
      break;
    }
    t_JournalEntry entry;
    uint64_t code = 0, detail = 0;
    // The fields are read in the order EncodeJournal writes them, and the ranges are checked
    // before the casts below narrow the numbers. An entry is added only when its whole line was
    // good.
    if ((kind != "pending" && kind != "failed") || !reader.Text(entry.preset) || !reader.Text(entry.source) ||
        !reader.Number(code) || !reader.Number(detail) || code > 255 || detail > UINT32_MAX ||
        !reader.Text(entry.error_path) || !reader.Text(entry.error_found) || !reader.Expect('\n'))
      break;
    entry.failed = kind == "failed";
    entry.error_code = static_cast<t_TaskError>(code);
    entry.error_detail = static_cast<uint32_t>(detail);
    read.entries.push_back(std::move(entry));
  }
  read.damaged = true;
  return read;
}

std::vector<t_JournalEntry> JournalEntries(const std::vector<t_RowPointer>& rows) {
  std::vector<t_JournalEntry> entries;
  entries.reserve(rows.size());
  for (const t_RowPointer& row : rows) {
    if (row->state == t_TaskState::Done) continue;
    t_JournalEntry entry;
    entry.failed = row->state == t_TaskState::Error;
    entry.preset = row->preset;
    entry.source = row->source;
    if (entry.failed) {
      entry.error_code = row->error_code;
      entry.error_detail = row->error_detail;
      entry.error_path = row->error_path;
      entry.error_found = row->error_found;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

t_JournalWriter::t_JournalWriter(std::string path, std::function<void(const std::string&)> failed,
                                 std::function<void()> recovered)
    : path_(std::move(path)), failed_(std::move(failed)), recovered_(std::move(recovered)) {
  // Started last, when the members Run uses are initialised.
  thread_ = std::thread([this] { Run(); });
}

t_JournalWriter::~t_JournalWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so that the writer cannot miss it between testing its condition and
    // going to sleep.
    quit_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

// Only the tasks and their states decide what the journal holds (a
// task's progress does not): anything else is passed over here.
void t_JournalWriter::Offer(const std::vector<t_RowPointer>& rows) {
  // last_ is not guarded by mutex_, so calls to Offer must not overlap.
  bool same = rows.size() == last_.size();
  for (size_t i = 0; same && i < rows.size(); ++i)
    same = rows[i]->serial == last_[i].first && rows[i]->state == last_[i].second;
  if (same) return;
  last_.clear();
  last_.reserve(rows.size());
  for (const t_RowPointer& row : rows) last_.emplace_back(row->serial, row->state);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
    // Replaces a queue that is still waiting: three quick changes during one slow write lead to a
    // single further write, of the third.
    waiting_ = rows;
    has_waiting_ = true;
  }
  wake_.notify_all();
}

void t_JournalWriter::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Run clears has_waiting_ before it writes, so writing_ has to cover the time until the result
  // is known.
  written_.wait(lock, [this] { return !has_waiting_ && !writing_; });
}

void t_JournalWriter::Retry() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A waiting queue is newer than the unwritten one and must not be replaced by it.
    if (!last_failed_ || has_waiting_ || closed_) return;
    waiting_ = unwritten_;
    has_waiting_ = true;
  }
  wake_.notify_all();
}

// A queue whose last write failed gets one more try before the end.
void t_JournalWriter::Close(bool queue_empty) {
  if (!queue_empty) Retry();
  Flush();
  std::lock_guard<std::mutex> lock(mutex_);
  // Turns away later offers and stops the timed retries. The callback below runs with mutex_ held,
  // so it must not call back into this writer.
  closed_ = true;
  std::string error;
  if (queue_empty && !RemoveJournalFile(path_, error) && failed_) failed_(error);
}

void t_JournalWriter::Run() {
  // How often a queue that could not be written is tried again.
  constexpr std::chrono::seconds kRetryEvery{3};
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    const auto due = [this] { return quit_ || has_waiting_; };
    if (last_failed_ && !closed_) {
      // False means the time ran out with nothing new offered, so the failed queue is put forward
      // again; a newer queue ends the wait early and takes its place.
      if (!wake_.wait_for(lock, kRetryEvery, due)) {
        waiting_ = unwritten_;
        has_waiting_ = true;
      }
    } else {
      wake_.wait(lock, due);
    }
    // Quitting waits for has_waiting_ to clear, so a queue offered before the end is still
    // written.
    if (!has_waiting_ && quit_) return;
    std::vector<t_RowPointer> rows = std::move(waiting_);
    has_waiting_ = false;
    writing_ = true;
    const bool failed_before = last_failed_;
    // Released during the disk work, so that Offer does not wait for a slow disk.
    lock.unlock();
    const std::vector<t_JournalEntry> entries = JournalEntries(rows);
    std::string error;
    // A queue with nothing left to do needs no journal.
    bool written = true;
    if (entries.empty()) {
      written = RemoveJournalFile(path_, error);
    } else {
      written = WriteJournalFile(path_, EncodeJournal(entries), error);
    }
    // With writes that fail, fail and then work, failed_ is called once and recovered_ once. Both
    // run while writing_ is set, so calling Flush from them would wait forever.
    if (!written && !failed_before && failed_) failed_(error);
    if (written && failed_before && recovered_) recovered_();
    lock.lock();
    last_failed_ = !written;
    unwritten_ = written ? std::vector<t_RowPointer>() : std::move(rows);
    writing_ = false;
    written_.notify_all();
  }
}
