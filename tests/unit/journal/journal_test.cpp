/*
 * Checks the text journal of corrections to a log: what entryText writes, what readJournal makes
 * of it, and which corrections still count. Hunks come from differences or are given by hand,
 * entryText turns a correction into lines, notInstalledText adds a mark after them, and
 * readJournal gives the corrections back in order. inForce, lastInForce and correctionSummary work
 * on that result. A reading can be complete, torn in its last entry, or stopped at a bad line, and
 * the tests expect no torn entry where there is a bad line.
 */
#include "journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace timelog {
namespace {

using Records = std::vector<std::string>;
using namespace std::string_literals;

// The first two records differ in one field only, so putting one in place of the other is a change
// of a single record.
const std::string ledger = "\"03-14-1988\",\"START= 09:05\",\"JS\",\"LEDGER\",\"\",105,30";
const std::string wordProcessing = "\"03-14-1988\",\"START= 09:05\",\"JS\",\"WP\",\"\",105,30";
const std::string cad = "\"03-15-1988\",\"START= 10:00\",\"JS\",\"CAD\",\"\",30,0";
// Code page 437 bytes as the log holds them: u-umlaut, sharp s, a block,
// the last byte, DEL.
const std::string codePage = "\"03-16-1988\",\"START= 08:00\",\"M\x81LLER\",\"STRA\xE1" "E \xDB\xFF\x7F\",\"a, b\",1.5,0";

// Fields are given by position, the last being installed. The date follows the number, so 3 gives
// 2027-01-03; a number ending in 0 would give day 00, and the callers keep to 1 to 9.
Correction correction(int number, std::vector<Hunk> hunks, std::optional<int> undoes = std::nullopt) {
  return {number, "PRGTIM.DTA", "2027-01-0" + std::to_string(number % 10) + " 10:12:03 +0100", "js", undoes,
          std::move(hunks), true};
}

// Counts line ends, so text added after n of them begins on line n + 1.
std::int64_t lineCount(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

TEST(Journal, TheEntryAsAPersonReadsIt) {
  // A hunk holds start and count on the old side, start and count on the new side, then the
  // removed and the added records. A side without records names the record before the gap: 5,0 and
  // 6 put a record after old record 5, as new record 6.
  Correction undo = correction(3, {{2, 1, 2, 1, {ledger}, {wordProcessing}}, {5, 0, 6, 1, {}, {cad}}}, 2);
  undo.date = "2027-01-04 10:12:03 +0100";
  EXPECT_EQ(entryText(undo),
            "correction 3 of PRGTIM.DTA\n"
            "date: 2027-01-04 10:12:03 +0100\n"
            "user: js\n"
            "undoes: 2\n"
            "@@ -2 +2 @@\n"
            "-" + ledger + "\n"
            "+" + wordProcessing + "\n"
            "@@ -5,0 +6 @@\n"
            "+" + cad + "\n"
            "end of correction 3\n");
  // Counts of 0 and of more than 1 are written; a correction is no undo.
  Correction plain = correction(1, {{0, 0, 1, 2, {}, {"A", "B"}}, {4, 3, 5, 0, {"C", "D", "E"}, {}}});
  plain.date = "2027-12-31 23:59:59 -0930";
  // The first hunk adds two records, so old record 3 is now number 5. Removing old records 4 to 6
  // leaves a gap right after it, hence +5,0.
  EXPECT_EQ(entryText(plain),
            "correction 1 of PRGTIM.DTA\n"
            "date: 2027-12-31 23:59:59 -0930\n"
            "user: js\n"
            "@@ -0,0 +1,2 @@\n+A\n+B\n"
            "@@ -4,3 +5,0 @@\n-C\n-D\n-E\n"
            "end of correction 1\n");
  EXPECT_EQ(notInstalledText(3), "not installed: correction 3\n");
}

// Five corrections: a change of code page bytes, quotes and commas, a removal
// at the head, additions at the tail (an empty record and records that look
// like the journal's own lines), an undo of the second, not installed, and
// another correction.
std::vector<Correction> fiveCorrections() {
  std::vector<Hunk> removal = {{1, 2, 0, 0, {ledger, "--5"}, {}}};
  // A record is written with a sign before it, so the record end of correction 3 becomes +end of
  // correction 3 and cannot close the entry. The empty record becomes a line with only the plus.
  return {correction(1, {{3, 1, 3, 1, {ledger}, {codePage}}, {7, 0, 8, 1, {}, {cad}}}), correction(2, removal),
          correction(3, {{9, 0, 10, 3, {}, {"", "@@ -1 +1 @@", "end of correction 3"}}}),
          correction(4, reversed(removal), 2), correction(5, {{1, 1, 1, 1, {"not installed: correction 4"}, {" "}}})};
}

TEST(Journal, EntriesReadBack) {
  std::vector<Correction> expected = fiveCorrections();
  std::string text;
  for (const Correction& c : expected) {
    // A refusal here would make entryText throw on the next line.
    EXPECT_EQ(journalRefusal(c), std::nullopt) << c.number;
    text += entryText(c);
    if (c.number == 4) text += notInstalledText(4);
  }
  // Changed only after the text is made, as the entry itself does not show the flag; the separate
  // line after entry 4 does.
  expected[3].installed = false;
  JournalRead read = readJournal(text);
  // The streamed part is evaluated only when the check fails, and badLine then has a value to
  // read.
  EXPECT_FALSE(read.badLine) << *read.badLine << ": " << read.badReason;
  EXPECT_FALSE(read.torn);
  EXPECT_EQ(read.corrections, expected);
  EXPECT_EQ(readJournal("").corrections.size(), 0u);
  EXPECT_FALSE(readJournal("").badLine);
}

// A crash while the last entry was appended leaves any first part of it,
// and, when the file's length reached the disk before its data, zero bytes
// in place of the rest or of a part of it.
std::vector<std::string> tornForms(const std::string& entry) {
  std::vector<std::string> forms;
  // Cuts run from one byte to all but the last, so neither an absent nor a complete entry is among
  // them.
  for (std::size_t cut = 1; cut < entry.size(); ++cut) {
    forms.push_back(entry.substr(0, cut));
    forms.push_back(entry.substr(0, cut) + std::string(entry.size() - cut, '\0'));
  }
  // The holes stop short of the last byte, so the final LF survives and only the zeros show the
  // damage. An entry of 96 bytes would have its last hole at bytes 80 to 87.
  for (std::size_t from = 0; from + 8 < entry.size(); from += 8) {
    std::string holed = entry;
    std::fill(holed.begin() + static_cast<std::ptrdiff_t>(from), holed.begin() + static_cast<std::ptrdiff_t>(from + 8), '\0');
    forms.push_back(holed);
  }
  return forms;
}

TEST(Journal, ALastEntryCutShortIsTornAndCanBeMarked) {
  const std::vector<Correction> all = fiveCorrections();
  const std::string before = entryText(all[0]) + entryText(all[1]);
  const std::string last = entryText(all[2]);
  for (const std::string& tail : tornForms(last)) {
    SCOPED_TRACE(testing::PrintToString(tail));
    const std::string text = before + tail;
    JournalRead read = readJournal(text);
    ASSERT_FALSE(read.badLine) << *read.badLine << ": " << read.badReason;
    ASSERT_TRUE(read.torn);
    // The number has to follow from the entries before, since a tail of a single letter cannot
    // supply it.
    EXPECT_EQ(read.torn->number, 3);
    EXPECT_EQ(read.torn->line, lineCount(before) + 1);
    EXPECT_EQ(read.torn->lineEndFirst, tail.back() != '\n');
    // The torn entry keeps its place in the list, without hunks and not installed, so that the
    // next entry is still number 4.
    ASSERT_EQ(read.corrections.size(), 3u);
    EXPECT_EQ(read.corrections[1], all[1]);
    EXPECT_FALSE(read.corrections[2].installed);
    EXPECT_TRUE(read.corrections[2].hunks.empty());
    EXPECT_EQ(inForce(read), (std::vector<int>{1, 2}));
    // Marked as not installed, the journal takes the next entry.
    const Correction& next = all[3];
    // The mark must begin on a line of its own, so a tail that does not end in LF is given one
    // first.
    const std::string marked = text + (read.torn->lineEndFirst ? "\n" : "") + notInstalledText(3) + entryText(next);
    JournalRead again = readJournal(marked);
    ASSERT_FALSE(again.badLine) << *again.badLine << ": " << again.badReason;
    EXPECT_FALSE(again.torn);
    ASSERT_EQ(again.corrections.size(), 4u);
    EXPECT_FALSE(again.corrections[2].installed);
    EXPECT_EQ(again.corrections[3], next);
  }
  // Cut at the end of an entry's last line, nothing is torn.
  EXPECT_FALSE(readJournal(before).torn);
  // A not installed line cut short before its LF reads as the start of the
  // next entry, cut short; marked in turn, both lines count.
  const std::string cutMark = before + entryText(all[2]) + notInstalledText(3).substr(0, 27);
  // The mark is 28 bytes with its LF, so 27 leave out just that. Entry 3 itself is complete, and
  // the cut line is charged to a fourth entry.
  JournalRead cut = readJournal(cutMark);
  ASSERT_TRUE(cut.torn);
  EXPECT_EQ(cut.torn->number, 4);
  EXPECT_TRUE(cut.torn->lineEndFirst);
  // The added LF completes the first mark, which then counts for entry 3. The second mark stands
  // for an entry 4 that has no text of its own.
  JournalRead bothMarked = readJournal(cutMark + "\n" + notInstalledText(4));
  ASSERT_FALSE(bothMarked.badLine) << *bothMarked.badLine << ": " << bothMarked.badReason;
  ASSERT_EQ(bothMarked.corrections.size(), 4u);
  EXPECT_FALSE(bothMarked.corrections[2].installed);
  EXPECT_FALSE(bothMarked.corrections[3].installed);
  EXPECT_EQ(inForce(bothMarked), (std::vector<int>{1, 2}));
  // Not marked, the torn entry takes no entry after it.
  JournalRead unmarked = readJournal(before + last.substr(0, 40) + "\n" + entryText(all[3]));
  // The 40 bytes hold the whole first line, 27 with its LF, and 13 bytes of the date line. That
  // cut date is the bad line, the second one after the earlier entries.
  EXPECT_EQ(unmarked.badLine, lineCount(before) + 2);
  EXPECT_FALSE(unmarked.torn);
}

TEST(Journal, TheFirstLineOutOfPlace) {
  const std::string head = "correction 1 of PRGTIM.DTA\ndate: 2027-01-04 10:12:03 +0100\nuser: js\n";
  const std::string one = head + "@@ -2 +2 @@\n-A\n+B\nend of correction 1\n";  // 7 lines
  const std::string two = "correction 2 of PRGTIM.DTA\ndate: 2027-01-05 09:00:00 +0100\nuser: js\n"
                          "@@ -3,0 +4 @@\n+C\nend of correction 2\n";
  struct Case {
    const char* name;
    std::string text;
    std::int64_t line;
  };
  const Case cases[] = {
      {"a line between entries", one + "hello\n" + two, 8},
      {"a bad date in the middle entry", one + "correction 2 of PRGTIM.DTA\ndate: yesterday\nuser: js\n@@ -3,0 +4 @@\n+C\n"
                                             "end of correction 2\n" + two, 9},
      {"a correction left out", one + "correction 3" + two.substr(12), 8},
      {"a leading zero", "correction 01" + one.substr(12), 1},
      {"no log name", "correction 1 of \n" + one.substr(27), 1},
      {"the end of another correction", head + "@@ -2 +2 @@\n-A\n+B\nend of correction 2\n", 7},
      {"fewer removed records than counted", head + "@@ -2,2 +2 @@\n-A\n+B\nend of correction 1\n", 6},
      {"more added records than counted", head + "@@ -2 +2 @@\n-A\n+B\n+C\nend of correction 1\n", 7},
      {"an added record before the removed one", head + "@@ -2 +2 @@\n+B\n-A\nend of correction 1\n", 5},
      {"a count of 1 written", head + "@@ -2,1 +2 @@\n-A\n+B\nend of correction 1\n", 4},
      {"a hunk that changes nothing", head + "@@ -2,0 +2,0 @@\nend of correction 1\n", 4},
      {"a hunk line without its end", head + "@@ -2 +2\n-A\n+B\nend of correction 1\n", 4},
      {"hunks out of order", head + "@@ -5 +5 @@\n-A\n+B\n@@ -2 +2 @@\n-C\n+D\nend of correction 1\n", 7},
      {"a new start out of step", head + "@@ -2 +2,2 @@\n-A\n+B\n+C\n@@ -5 +5 @@\n-D\n+E\nend of correction 1\n", 8},
      {"no hunk", head + "end of correction 1\n", 4},
      {"a record holding a CR", head + "@@ -2 +2 @@\n-A\r\n+B\nend of correction 1\n", 5},
      {"CR LF line ends", "correction 1 of PRGTIM.DTA\r\n", 1},
      {"a date without its offset", "correction 1 of PRGTIM.DTA\ndate: 2027-01-04 10:12:03\n", 2},
      {"no user", "correction 1 of PRGTIM.DTA\ndate: 2027-01-04 10:12:03 +0100\nuser: \n", 3},
      {"an undo of itself", head + "undoes: 1\n@@ -2 +2 @@\n-A\n+B\nend of correction 1\n", 4},
      {"an undo after the hunks", head + "@@ -2 +2 @@\n-A\n+B\nundoes: 1\nend of correction 1\n", 7},
      {"not installed naming no entry", one + "not installed: correction 5\n", 8},
      {"not installed twice", one + "not installed: correction 1\nnot installed: correction 1\n", 9},
      {"an entry after a tear not marked", one + "correction 2 of PRGTIM.DTA\ndate: 2027\0\0\n"s + two, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalRead read = readJournal(c.text);
    EXPECT_EQ(read.badLine, c.line) << read.badReason;
    EXPECT_FALSE(read.badReason.empty());
    EXPECT_FALSE(read.torn);
  }
}

TEST(Journal, WhatCannotBeJournaled) {
  // Starts from a correction that is accepted as it stands, which the check after the loop
  // confirms, so a refusal can only come from the change made. Its second hunk is in step: the
  // first turns one record into two, so a record added after old record 6 is new record 8.
  auto with = [](auto change) {
    Correction c = correction(3, {{2, 1, 2, 2, {ledger}, {wordProcessing, cad}}, {6, 0, 8, 1, {}, {cad}}}, 1);
    change(c);
    return c;
  };
  struct Case {
    const char* name;
    Correction correction;
    std::vector<std::string> said;  // parts of the reason
  };
  const Case cases[] = {
      {"a tab in an added record", with([](Correction& c) { c.hunks[0].added[1] = "\"A\",1\t,2"; }),
       {"line 3 of the edited log", "0x09"}},
      {"a CR in a removed record", with([](Correction& c) { c.hunks[0].removed[0] += "\r"; }), {"line 2 of the log ", "0x0D"}},
      {"an escape in the last record", with([](Correction& c) { c.hunks[1].added[0] = "\x1B"; }), {"line 8 ", "0x1B"}},
      {"a line feed in the log's name", with([](Correction& c) { c.log = "PRG\nTIM.DTA"; }), {"log's name", "0x0A"}},
      {"no user", with([](Correction& c) { c.user.clear(); }), {"user"}},
      {"a date of another form", with([](Correction& c) { c.date = "2027-1-4 10:12:03 +0100"; }), {"date"}},
      {"an undo of itself", with([](Correction& c) { c.undoes = 3; }), {"undo correction 3"}},
      {"an undo of nothing", with([](Correction& c) { c.undoes = 0; }), {"undo correction 0"}},
      {"number 0", with([](Correction& c) { c.number = 0; }), {"number 0"}},
      {"no hunk", with([](Correction& c) { c.hunks.clear(); }), {"no record"}},
      {"counts not those of the records", with([](Correction& c) { c.hunks[1].added.push_back(cad); }), {"@@ -6,0 +8 @@"}},
      {"hunks touching", with([](Correction& c) { c.hunks[1].oldStart = 2, c.hunks[1].newStart = 3; }), {"@@ -2,0 +3 @@"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string> why = journalRefusal(c.correction);
    ASSERT_TRUE(why);
    for (const std::string& part : c.said) EXPECT_NE(why->find(part), std::string::npos) << *why;
    // entryText has to turn down the same corrections, so that none of them is written as an
    // entry.
    EXPECT_THROW(entryText(c.correction), std::invalid_argument);
  }
  EXPECT_EQ(journalRefusal(with([](Correction&) {})), std::nullopt);
}

TEST(Journal, TheJournalBesideTheLog) {
  // Only an extension in the last part of the path is replaced, so the dot in old.logs stays.
  // PRGTIM.JNL gets a second ending, as its journal would otherwise bear the log's own name; the
  // comparison heeds case.
  const std::pair<const char*, const char*> names[] = {
      {"PRGTIM.DTA", "PRGTIM.JNL"},         {"logs/prgtim.dta", "logs/prgtim.JNL"},
      {"a.b.c", "a.b.JNL"},                 {"PRGTIM", "PRGTIM.JNL"},
      {"old.logs/PRGTIM", "old.logs/PRGTIM.JNL"}, {"/tmp/x.", "/tmp/x.JNL"},
      {"PRGTIM.JNL", "PRGTIM.JNL.JNL"},     {"PRGTIM.jnl", "PRGTIM.JNL"},
  };
  for (const auto& [log, journal] : names) EXPECT_EQ(journalNameFor(log), journal) << log;
}

// The log through corrections made, taken back and put back, with the
// journal read after each: what is in force, and the log that the installed
// entries made.
TEST(Journal, CorrectionsInForce) {
  // The log moves between two states after the base: first has record 1 changed, and second also
  // lacks record 2.
  const Records base = {ledger, cad, codePage};
  Records log = base, first = base, second;
  first[0] = wordProcessing;
  second = first;
  second.erase(second.begin() + 1);
  std::vector<Correction> entries;
  std::string text;
  // Adds one entry to the journal text and, if installed, applies its hunks to log. An undo takes
  // the reversed hunks of the entry it names, found at its number minus one, and ignores after;
  // other entries compare log with after.
  auto add = [&](const Records& after, std::optional<int> undoes, bool installed) {
    const int number = static_cast<int>(entries.size()) + 1;
    std::vector<Hunk> hunks = undoes ? reversed(entries[*undoes - 1].hunks) : differences(log, after);
    Correction c = correction(number, hunks, undoes);
    entries.push_back(c);
    text += entryText(c);
    if (!installed) {
      text += notInstalledText(number);
      return;
    }
    Applied applied = applyHunks(log, hunks);
    // A fatal check returns only from the lambda, which therefore has to return void; the loop
    // over the steps would go on.
    ASSERT_FALSE(applied.refusedAt);
    log = applied.records;
  };
  struct Step {
    const char* name;
    Records after;
    std::optional<int> undoes;
    bool installed;
    std::vector<int> inForce;
    Records log;
  };
  // An undo takes the entry it names out of force, and undoing the undo brings that entry back.
  // Entry 5 undoes 3, so 2 counts again: 1, 2, 5. Entry 6 would undo 5 but is not installed, so
  // nothing moves. Entry 7 does undo 5, which brings back 3 and takes out 2: 1, 3, 7.
  const Step steps[] = {
      {"a correction", first, std::nullopt, true, {1}, first},
      {"another", second, std::nullopt, true, {1, 2}, second},
      {"the second undone", {}, 2, true, {1, 3}, first},
      {"a correction not installed", base, std::nullopt, false, {1, 3}, first},
      {"the undo undone", {}, 3, true, {1, 2, 5}, second},
      {"an undo not installed", {}, 5, false, {1, 2, 5}, second},
      {"the undo of the undo undone, installed", {}, 5, true, {1, 3, 7}, first},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    add(step.after, step.undoes, step.installed);
    // The whole journal is read anew after each step, because a later entry can change whether
    // earlier ones count.
    JournalRead read = readJournal(text);
    ASSERT_FALSE(read.badLine) << *read.badLine << ": " << read.badReason;
    EXPECT_EQ(inForce(read), step.inForce);
    EXPECT_EQ(lastInForce(read), step.inForce.back());
    EXPECT_EQ(log, step.log);
  }
  EXPECT_EQ(lastInForce(readJournal(entryText(entries[0]) + notInstalledText(1))), std::nullopt);
}

// The summary after each entry: an undo in force counts for nothing, so a
// correction undone leaves none; a correction undone and put back counts
// again, with its own date and user.
TEST(Journal, TheSummaryOfTheCorrectionsInForce) {
  std::vector<Correction> entries;
  std::string text;
  // The reference lets a step change date and user before the entry is written out. It holds only
  // until the next push_back, which may move the entries.
  auto add = [&](std::vector<Hunk> hunks, std::optional<int> undoes = std::nullopt) -> Correction& {
    const int number = static_cast<int>(entries.size()) + 1;
    if (undoes) hunks = reversed(entries[static_cast<std::size_t>(*undoes - 1)].hunks);
    entries.push_back(correction(number, std::move(hunks), undoes));
    return entries.back();
  };
  const CorrectionSummary none;
  // The changed record counts as one and the two added ones as two, which makes 3. The date is cut
  // to the minute and loses its offset.
  const CorrectionSummary first{1, 3, "2027-01-01 10:12", "js"};
  // The entry is a function so that it is made when its turn comes: an undo needs the hunks of
  // entries that do not exist yet while the table is built.
  struct Step {
    const char* name;
    std::function<void()> entry;
    CorrectionSummary summary;
    bool installed = true;
  };
  // A hunk counts for its larger side: three records made one count 3, which with the 3 of the
  // first correction gives 6. Date and user are those of the last correction that counts, so
  // undoing the second brings back those of the first, not those of the undo.
  const Step steps[] = {
      {"a record changed and two added",
       [&] { add({{2, 1, 2, 1, {ledger}, {wordProcessing}}, {5, 0, 6, 2, {}, {cad, codePage}}}); }, first},
      {"three records made one, by another user in another zone",
       [&] {
         Correction& c = add({{1, 3, 1, 1, {ledger, cad, codePage}, {wordProcessing}}});
         c.date = "2027-02-28 23:59:59 -0930";
         c.user = "M\x81LLER";
       },
       {2, 6, "2027-02-28 23:59", "M\x81LLER"}},
      {"the second undone", [&] { add({}, 2); }, first},
      {"one not installed", [&] { add({{1, 1, 1, 1, {ledger}, {cad}}}); }, first, false},
      {"the first undone", [&] { add({}, 1); }, none},
      {"that undo undone", [&] { add({}, 5); }, first},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.entry();
    text += entryText(entries.back());
    if (!step.installed) text += notInstalledText(entries.back().number);
    const JournalRead read = readJournal(text);
    ASSERT_FALSE(read.badLine) << *read.badLine << ": " << read.badReason;
    EXPECT_EQ(correctionSummary(read), step.summary);
  }
  // An entry cut short counts for nothing; the entries before a bad line count.
  const std::string two = entryText(entries[0]) + entryText(entries[1]);
  // If it were counted, its one record would raise the summary to 3 corrections and 7 records.
  const std::string third = entryText(correction(3, {{9, 0, 10, 1, {}, {cad}}}));
  const CorrectionSummary both{2, 6, "2027-02-28 23:59", "M\x81LLER"};
  // Lacking only its final LF, the entry is already torn.
  EXPECT_EQ(correctionSummary(readJournal(two + third.substr(0, third.size() - 1))), both);
  EXPECT_EQ(correctionSummary(readJournal(two + "hello\n" + third)), both);
  EXPECT_EQ(correctionSummary(readJournal("")), none);
}

}  // namespace
}  // namespace timelog
