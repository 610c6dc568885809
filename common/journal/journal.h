// The journal of corrections beside a usage log (PRGTIM.JNL beside
// PRGTIM.DTA): a text a person can read, LF line ends, only ever appended
// to, one entry per correction of the log:
//
//   correction 3 of PRGTIM.DTA
//   date: 2027-01-04 10:12:03 +0100
//   user: js
//   undoes: 2                      (only in an entry that takes one back)
//   @@ -2 +2 @@
//   -"03-14-1988","START= 09:05","JS","LEDGER","",105,30
//   +"03-14-1988","START= 09:05","JS","WP","",105,30
//   @@ -5,0 +6 @@
//   +"03-15-1988","START= 10:00","JS","CAD","",30,0
//   end of correction 3
//
// The hunks are those of differences() (record_diff.h) between the log's
// records before and after the correction, each headed as in a unified diff
// (a count of 1 left out, a count of 0 written). Records are the log's
// lines without their CR LF, their bytes as they are (code page 437).
// Entries are numbered 1, 2, 3, ... in order. Between entries a line
//
//   not installed: correction 3
//
// says that the entry named, written before its log was installed, changed
// nothing: the next tmedit appends it when it finds the install did not
// land, or when the last entry was cut short.
//
// This layer only makes and reads the text; the programs read and write the
// file through their Disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record_diff.h"

namespace timelog {

// PRGTIM.DTA's journal is PRGTIM.JNL: the log's extension (from the last
// '.' after the last '/') replaced by .JNL, or .JNL added when it has none
// or already is .JNL, so that the journal is never the log itself.
std::string journalNameFor(const std::string& logName);

struct Correction {
  int number = 0;
  std::string log;   // the log's name as the program was given it
  std::string date;  // local time: YYYY-MM-DD HH:MM:SS +HHMM (or -HHMM)
  std::string user;
  std::optional<int> undoes;  // the correction this one takes back
  std::vector<Hunk> hunks;
  bool installed = true;  // false once a not installed line names it

  friend bool operator==(const Correction&, const Correction&) = default;
};

// Why a correction cannot be journaled, or nothing when it can. The journal
// holds no byte below 0x20 on a line, so a record holding one (a tab or a
// CR a person typed into the log) is refused, with its line in the log
// before the edit (a removed record) or after it (an added one); so are a
// log name, date or user that is empty, holds such a byte or (the date) is
// not of the form above, a number below 1, an undo that names no earlier
// correction, no hunk, and hunks not as differences() makes them. The
// caller refuses the edit then and changes neither file.
std::optional<std::string> journalRefusal(const Correction& correction);

// The entry's lines, each ended by LF. Throws std::invalid_argument with
// the refusal for a correction journalRefusal() refuses: the text would not
// read back.
std::string entryText(const Correction& correction);

// The line that marks correction `number` as not installed, with its LF.
std::string notInstalledText(int number);

// A last entry cut short: a crash while it was appended, before its log was
// installed. It is marked by appending notInstalledText(number), after an
// LF when lineEndFirst (the text ends inside a line); until then no other
// entry may follow it.
struct TornEntry {
  int number = 0;
  std::int64_t line = 0;  // its first line
  bool lineEndFirst = false;
};

// corrections[i] is correction i + 1. An entry cut short is among them, not
// installed and without its hunks. With a bad line, the entries before it.
struct JournalRead {
  std::vector<Correction> corrections;
  std::optional<std::int64_t> badLine;  // the first line out of place, from 1
  std::string badReason;
  std::optional<TornEntry> torn;
};

// Reads the journal strictly: every line in its place, numbers in order,
// hunks that follow one another. The lines of an entry from the first that
// holds a zero byte, or a last line without its LF, are the tear of a crash:
// unread up to the not installed line that names the entry, or the end of
// the text (then `torn`). Without a tear, any other line out of place is the
// bad line; so is an entry after a tear not marked.
JournalRead readJournal(std::string_view text);

// The numbers of the corrections in force, oldest first. A correction is in
// force when it was installed and no later correction in force undoes it:
// an undo takes back the one it names, and an undo taken back by another
// puts that one back in force.
std::vector<int> inForce(const JournalRead& journal);

// The latest correction in force: the latest installed one, as no later
// installed entry can undo it. So `tmedit --undo` twice in a row takes the
// first undo back, as one undo level does.
std::optional<int> lastInForce(const JournalRead& journal);

// What the corrections in force that are no undo did to the log, as a
// statement tells it: an undo in force only takes another back, so a log
// whose corrections are all undone has none. `records` counts each hunk as
// max(oldCount, newCount): a record changed once, one removed or added
// once. The latest of them gives its date as YYYY-MM-DD HH:MM (without the
// seconds and the offset) and its user; both are empty when there is none.
struct CorrectionSummary {
  int corrections = 0;
  std::int64_t records = 0;
  std::string lastDate;
  std::string lastUser;

  friend bool operator==(const CorrectionSummary&, const CorrectionSummary&) = default;
};
CorrectionSummary correctionSummary(const JournalRead& journal);

}  // namespace timelog
