/*
 * Turns corrections into journal text and reads that text back. Writing goes through entryText,
 * which refuses a correction the reader could not take back and otherwise builds its lines in the
 * order the reader expects them. Reading is one pass of a state machine over the lines, yielding
 * the corrections in number order, a torn last entry if there is one, or the first bad line, at
 * which it stops. The writer and reader share the helpers for marks, end lines, dates and control
 * bytes, so a change to one of those changes both sides. The functions at the end work on a read
 * journal and decide which corrections still stand once undo entries are applied.
 */
#include "journal.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>

namespace timelog {

namespace {

std::string markLine(int number) { return "not installed: correction " + std::to_string(number); }
std::string endLine(int number) { return "end of correction " + std::to_string(number); }

constexpr std::string_view dateForm = "dddd-dd-dd dd:dd:dd +dddd";  // d a digit, + a sign

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The first byte below 0x20 in a text, if any.
std::optional<unsigned char> controlByte(std::string_view text) {
  for (char c : text) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and count
    // as control bytes.
    if (static_cast<unsigned char>(c) < 0x20) return static_cast<unsigned char>(c);
  }
  return std::nullopt;
}

std::string byteText(unsigned char byte) {
  const char* digits = "0123456789ABCDEF";
  return std::string("0x") + digits[byte >> 4] + digits[byte & 0xF];
}

bool isDate(std::string_view text) {
  if (text.size() != dateForm.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char form = dateForm[i];
    // In the form, d takes a digit and + takes either sign; other characters must match exactly.
    // The shape alone is compared, not the range of a month or an hour.
    if (form == 'd' ? !isDigit(text[i]) : form == '+' ? text[i] != '+' && text[i] != '-' : text[i] != form) {
      return false;
    }
  }
  return true;
}

// A decimal number as the journal writes it: no sign, no leading zero.
std::optional<std::int64_t> numberText(std::string_view text, std::size_t maxDigits) {
  // The digit limit keeps the sum below from overflowing: callers pass 18 for a 64-bit value and 9
  // where the result becomes an int. "0" is accepted, "07" is not.
  if (text.empty() || text.size() > maxDigits || (text[0] == '0' && text.size() > 1)) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (!isDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<int> correctionNumber(std::string_view text) {
  auto number = numberText(text, 9);
  if (!number || *number < 1) return std::nullopt;
  return static_cast<int>(*number);
}

std::string rangeText(std::int64_t start, std::int64_t count) {
  // A count of 1 is left out: start 6 with count 1 gives "6", with count 0 gives "6,0". readRange
  // refuses a written ",1", so a range has one spelling.
  return count == 1 ? std::to_string(start) : std::to_string(start) + "," + std::to_string(count);
}

std::string hunkHeader(const Hunk& hunk) {
  return "@@ -" + rangeText(hunk.oldStart, hunk.oldCount) + " +" + rangeText(hunk.newStart, hunk.newCount) + " @@";
}

// "-2" or "+6,0" after its sign: a start and a count, 1 when left out.
bool readRange(std::string_view text, std::int64_t& start, std::int64_t& count) {
  const std::size_t comma = text.find(',');
  auto first = numberText(text.substr(0, comma), 18);
  if (!first) return false;
  start = *first;
  count = 1;
  if (comma == std::string_view::npos) return true;
  auto second = numberText(text.substr(comma + 1), 18);
  if (!second || *second == 1) return false;  // a count of 1 is left out
  count = *second;
  return true;
}

std::optional<Hunk> readHunkHeader(std::string_view line) {
  // The size test leaves at least three characters between the two markers and keeps the
  // subtraction below from wrapping. For "@@ -2 +2,3 @@", 13 characters long, the middle is the 6
  // characters "2 +2,3": old start 2 with count 1, new start 2 with count 3.
  if (!line.starts_with("@@ -") || !line.ends_with(" @@") || line.size() < 10) return std::nullopt;
  std::string_view ranges = line.substr(4, line.size() - 7);
  const std::size_t plus = ranges.find(" +");
  if (plus == std::string_view::npos) return std::nullopt;
  Hunk hunk;
  if (!readRange(ranges.substr(0, plus), hunk.oldStart, hunk.oldCount) ||
      !readRange(ranges.substr(plus + 2), hunk.newStart, hunk.newCount)) {
    return std::nullopt;
  }
  return hunk;
}

std::optional<std::string> textRefusal(std::string_view what, std::string_view text) {
  if (text.empty()) return std::string(what) + " is empty";
  if (auto byte = controlByte(text)) return std::string(what) + " holds the control byte " + byteText(*byte);
  return std::nullopt;
}

std::optional<std::string> recordsRefusal(const std::vector<std::string>& records, std::int64_t start,
                                          std::string_view where) {
  for (std::size_t j = 0; j < records.size(); ++j) {
    if (auto byte = controlByte(records[j])) {
      return "the record at line " + std::to_string(start + static_cast<std::int64_t>(j)) + " of " +
             std::string(where) + " holds the control byte " + byteText(*byte) + ", which the journal cannot hold";
    }
  }
  return std::nullopt;
}

std::optional<std::string> hunksRefusal(const std::vector<Hunk>& hunks) {
  if (hunks.empty()) return "the correction removes and adds no record";
  const Hunk* previous = nullptr;
  for (const Hunk& hunk : hunks) {
    // The counts in the header tell the reader how many record lines to take, so they must equal
    // the sizes of the two lists. The first hunk is checked against a null previous.
    if (!hunkFollows(previous, hunk) || static_cast<std::int64_t>(hunk.removed.size()) != hunk.oldCount ||
        static_cast<std::int64_t>(hunk.added.size()) != hunk.newCount) {
      return "the hunk " + hunkHeader(hunk) + " does not agree with its records or follow the one before it";
    }
    if (auto why = recordsRefusal(hunk.removed, hunk.oldStart, "the log")) return why;
    if (auto why = recordsRefusal(hunk.added, hunk.newStart, "the edited log")) return why;
    previous = &hunk;
  }
  return std::nullopt;
}

}  // namespace

std::string journalNameFor(const std::string& logName) {
  const std::size_t slash = logName.rfind('/');
  const std::size_t dot = logName.rfind('.');
  // A dot before the last slash belongs to a directory, so "a.b/LOG" has no extension and becomes
  // "a.b/LOG.JNL".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  // A log already ending in .JNL gets a second one, since replacing the extension would give the
  // journal the log's own name.
  if (!hasExtension || logName.compare(dot, std::string::npos, ".JNL") == 0) return logName + ".JNL";
  return logName.substr(0, dot) + ".JNL";
}

// Gives the first reason the correction cannot be written, or nothing when it can. An undo must
// name a lower number, which the reader also demands. Whether the number is the next one due in a
// journal is not checked here.
std::optional<std::string> journalRefusal(const Correction& c) {
  if (c.number < 1) return "the correction number " + std::to_string(c.number) + " is below 1";
  if (c.undoes && (*c.undoes < 1 || *c.undoes >= c.number)) {
    return "correction " + std::to_string(c.number) + " cannot undo correction " + std::to_string(*c.undoes);
  }
  if (auto why = textRefusal("the log's name", c.log)) return why;
  if (!isDate(c.date)) return "the date \"" + c.date + "\" is not of the form YYYY-MM-DD HH:MM:SS +HHMM";
  if (auto why = textRefusal("the user's name", c.user)) return why;
  return hunksRefusal(c.hunks);
}

std::string entryText(const Correction& c) {
  // Throws before any text is built, so a caller gets either a complete entry or none.
  if (auto why = journalRefusal(c)) throw std::invalid_argument(*why);
  std::string text = "correction " + std::to_string(c.number) + " of " + c.log + "\n";
  text += "date: " + c.date + "\nuser: " + c.user + "\n";
  if (c.undoes) text += "undoes: " + std::to_string(*c.undoes) + "\n";
  for (const Hunk& hunk : c.hunks) {
    text += hunkHeader(hunk) + "\n";
    for (const std::string& record : hunk.removed) text += "-" + record + "\n";
    for (const std::string& record : hunk.added) text += "+" + record + "\n";
  }
  // The end line is what makes the reader count the entry as installed; an entry without it is
  // read as cut short.
  return text + endLine(c.number) + "\n";
}

std::string notInstalledText(int number) { return markLine(number) + "\n"; }

namespace {

// What the next line of an entry may be.
enum class Expect : std::uint8_t { date, user, undoesOrHunk, hunk, records };

// One pass over the lines. An entry is read into entry_; from a line out of
// place on, the reader skips to the line that marks the entry not installed
// (the tear of a crash, marked since) or to the end of the text.
class JournalReader {
 public:
  explicit JournalReader(std::string_view text) : text_(text) {}
  JournalRead read();

 private:
  void take(std::string_view line, bool whole);
  void betweenEntries(std::string_view line);
  void inEntry(std::string_view line);
  // Inside the class this name hides the free hunkHeader, which writes a header instead of reading
  // one.
  void hunkHeader(std::string_view line);
  void record(std::string_view line);
  void skipped(std::string_view line, bool whole);
  void outOfPlace(std::string reason, bool tear = false);
  void closeEntry(bool installed);
  void finish();
  void bad(std::int64_t line, std::string reason) {
    result_.badLine = line;
    result_.badReason = std::move(reason);
  }
  // Starts an entry at the current line, whose number is kept for the torn-entry report. The log
  // name stays empty when the entry's first line was never readable.
  void startEntry(int number, std::string_view log = {}) {
    entry_.emplace();
    entry_->number = number;
    entry_->log = log;
    entryLine_ = line_;
    expect_ = Expect::date;
  }
  // Corrections are stored without gaps from number 1, so the next number is the size plus one and
  // correction n is at index n - 1. The lookups by number rely on this.
  int nextNumber() const { return static_cast<int>(result_.corrections.size()) + 1; }

  std::string_view text_;
  JournalRead result_;
  std::int64_t line_ = 0;
  std::optional<Correction> entry_;
  std::int64_t entryLine_ = 0;
  Expect expect_ = Expect::date;
  // Record lines of the current hunk still to come; both at 0 means the hunk is complete.
  std::int64_t removedLeft_ = 0;
  std::int64_t addedLeft_ = 0;
  // From the first line out of place in the entry: skipping.
  bool skipping_ = false;
  // Whether skipping began at a line that was not whole. Such an entry may end the text without
  // making the journal bad; one skipped for another reason may not.
  bool tear_ = false;
  std::int64_t skipFrom_ = 0;
  std::string skipReason_;
};

JournalRead JournalReader::read() {
  std::size_t at = 0;
  while (at < text_.size() && !result_.badLine) {
    const std::size_t end = text_.find('\n', at);
    const std::string_view line = text_.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    ++line_;
    // A line is whole when a newline ends it and it holds no NUL byte. A last line without a
    // newline is still passed on, as a tear.
    take(line, end != std::string_view::npos && line.find('\0') == std::string_view::npos);
    at = end == std::string_view::npos ? text_.size() : end + 1;
  }
  if (!result_.badLine) finish();
  // The result is a member, so it would be copied without the explicit move. It leaves the reader
  // emptied, good for one read.
  return std::move(result_);
}

void JournalReader::take(std::string_view line, bool whole) {
  if (skipping_) {
    skipped(line, whole);
  } else if (!whole) {
    outOfPlace("a line cut short by a crash", true);
  } else if (!entry_) {
    betweenEntries(line);
  } else {
    inEntry(line);
  }
}

void JournalReader::outOfPlace(std::string reason, bool tear) {
  // A stray line between entries is taken as the start of the next correction, so a later mark
  // with that number can still close it.
  if (!entry_) startEntry(nextNumber());
  skipping_ = true;
  tear_ = tear;
  skipFrom_ = line_;
  skipReason_ = std::move(reason);
}

void JournalReader::skipped(std::string_view line, bool whole) {
  // Nothing is judged bad until it is known whether a mark follows. Record lines begin with a
  // sign, so text inside a record cannot pass for a mark or an entry's first line.
  if (whole && line == markLine(entry_->number)) {
    skipping_ = false;
    closeEntry(false);
  } else if (whole && line.starts_with("correction ")) {
    // A crash's tear is marked before another entry is appended.
    if (!tear_) return bad(skipFrom_, skipReason_);
    bad(line_, "an entry after correction " + std::to_string(entry_->number) +
                   ", which a crash cut short and no line marks as not installed");
  }
}

void JournalReader::closeEntry(bool installed) {
  Correction entry = std::move(*entry_);
  entry_.reset();
  entry.installed = installed;
  // The hunks of an entry cut short may be incomplete, so they are dropped. The entry itself is
  // still stored to keep the numbering without gaps.
  if (!installed) entry.hunks.clear();
  result_.corrections.push_back(std::move(entry));
}

void JournalReader::finish() {
  if (skipping_ && !tear_) return bad(skipFrom_, skipReason_);
  if (!entry_) return;
  // An entry is open here, so at least one line was read and back() has a character to look at.
  // The last value tells whether the text stops in the middle of a line.
  result_.torn = TornEntry{entry_->number, entryLine_, text_.back() != '\n'};
  closeEntry(false);
}

void JournalReader::betweenEntries(std::string_view line) {
  const std::string due = std::to_string(nextNumber());
  if (line.starts_with("correction ")) {
    const std::string_view rest = line.substr(11);
    const std::size_t of = rest.find(" of ");
    // The number is compared as text, so "03" does not pass for 3. The first " of " splits the
    // line, which leaves a log name free to contain another.
    if (of == std::string_view::npos || rest.substr(0, of) != due) {
      return outOfPlace("not the start of correction " + due);
    }
    const std::string_view log = rest.substr(of + 4);
    if (auto why = textRefusal("the log's name", log)) return outOfPlace(*why);
    return startEntry(nextNumber(), log);
  }
  if (line.starts_with("not installed: correction ")) {
    auto number = correctionNumber(line.substr(26));
    if (number && *number == nextNumber()) {
      // An entry cut short before any of its lines was whole, marked since.
      startEntry(*number);
      return closeEntry(false);
    }
    // A mark can also follow an entry that has its end line; it then withdraws that entry, and a
    // second mark for it is out of place. Checking the number against nextNumber() first keeps the
    // index in range.
    if (number && *number < nextNumber() && result_.corrections[*number - 1].installed) {
      result_.corrections[*number - 1].installed = false;
      return;
    }
    return outOfPlace("names no correction still marked installed");
  }
  outOfPlace("not the start of correction " + due);
}

void JournalReader::inEntry(std::string_view line) {
  // An entry cut short at a line end, marked since.
  if (line == markLine(entry_->number)) return closeEntry(false);
  switch (expect_) {
    case Expect::date:
      if (!line.starts_with("date: ") || !isDate(line.substr(6))) return outOfPlace("not the date: line");
      entry_->date = line.substr(6);
      expect_ = Expect::user;
      return;
    case Expect::user:
      if (!line.starts_with("user: ") || textRefusal("the user's name", line.substr(6))) {
        return outOfPlace("not the user: line");
      }
      entry_->user = line.substr(6);
      expect_ = Expect::undoesOrHunk;
      return;
    case Expect::undoesOrHunk:
      if (line.starts_with("undoes: ")) {
        auto number = correctionNumber(line.substr(8));
        if (!number || *number >= entry_->number) return outOfPlace("undoes no earlier correction");
        entry_->undoes = number;
        expect_ = Expect::hunk;
        return;
      }
      // The undoes line is optional, so any other line here must already be the first hunk header.
      return hunkHeader(line);
    case Expect::hunk: return hunkHeader(line);
    case Expect::records: return record(line);
  }
}

void JournalReader::hunkHeader(std::string_view line) {
  auto hunk = readHunkHeader(line);
  if (!hunk) {
    return outOfPlace(expect_ == Expect::records ? "not a hunk's @@ line or the entry's end line" : "not a hunk's @@ line");
  }
  const Hunk* previous = entry_->hunks.empty() ? nullptr : &entry_->hunks.back();
  // Order is checked before the hunk is stored, while the last stored hunk is still the previous
  // one.
  if (!hunkFollows(previous, *hunk)) return outOfPlace("a hunk out of order with the one before it");
  removedLeft_ = hunk->oldCount;
  addedLeft_ = hunk->newCount;
  entry_->hunks.push_back(std::move(*hunk));
  expect_ = Expect::records;
}

void JournalReader::record(std::string_view line) {
  Hunk& hunk = entry_->hunks.back();
  // Removed records come first, then added ones, by count and not by looking at the text. After
  // "@@ -2 +2,3 @@" one "-" line and three "+" lines are due; then sign is 0, and the end line or
  // another header must follow.
  const char sign = removedLeft_ > 0 ? '-' : addedLeft_ > 0 ? '+' : 0;
  if (sign == 0) {
    if (line == endLine(entry_->number)) return closeEntry(true);
    return hunkHeader(line);
  }
  if (line.empty() || line[0] != sign) {
    return outOfPlace(std::string("not the hunk's next ") + (sign == '-' ? "removed" : "added") + " record");
  }
  if (auto byte = controlByte(line)) return outOfPlace("a record holding the control byte " + byteText(*byte));
  if (sign == '-') {
    hunk.removed.emplace_back(line.substr(1));
    --removedLeft_;
  } else {
    hunk.added.emplace_back(line.substr(1));
    --addedLeft_;
  }
}

}  // namespace

JournalRead readJournal(std::string_view text) { return JournalReader(text).read(); }

// With 3 undoing 2 and 4 undoing 3, the walk meets 4 first and marks 3 undone. Entry 3 is then
// skipped before its own undo counts, so 2 stands again and the result is 1, 2, 4.
std::vector<int> inForce(const JournalRead& journal) {
  // Latest first: whether an entry stands is known before the entries it
  // could undo are reached.
  std::set<int> undone;
  std::vector<int> standing;
  for (auto entry = journal.corrections.rbegin(); entry != journal.corrections.rend(); ++entry) {
    if (!entry->installed || undone.count(entry->number) > 0) continue;
    standing.push_back(entry->number);
    if (entry->undoes) undone.insert(*entry->undoes);
  }
  std::reverse(standing.begin(), standing.end());
  return standing;
}

// The number returned may be that of an undo entry, since those stand like any other.
std::optional<int> lastInForce(const JournalRead& journal) {
  std::vector<int> standing = inForce(journal);
  if (standing.empty()) return std::nullopt;
  return standing.back();
}

CorrectionSummary correctionSummary(const JournalRead& journal) {
  CorrectionSummary summary;
  for (int number : inForce(journal)) {
    const Correction& correction = journal.corrections[static_cast<std::size_t>(number - 1)];
    // A standing undo is left out of the totals; its effect shows in the correction it removed
    // from the list.
    if (correction.undoes) continue;
    ++summary.corrections;
    // A replaced record counts once: a hunk that removes 1 and adds 3 counts as 3, not 4.
    for (const Hunk& hunk : correction.hunks) summary.records += std::max(hunk.oldCount, hunk.newCount);
    // Numbers arrive in ascending order, so the last assignment is from the latest correction
    // counted. The 16 characters kept run from the year to the minutes.
    summary.lastDate = correction.date.substr(0, 16);
    summary.lastUser = correction.user;
  }
  return summary;
}

}  // namespace timelog
