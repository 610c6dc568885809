/*
 * Tests the diff between two lists of records and the applying of its hunks. Most tests take hunks
 * from differences() and hand them to expectRoundTrip, which applies them forward and then
 * reversed, so a wrong count or start shows up in either direction. Fixed tables pin the
 * numbering, random edits are measured against a longest-common-subsequence table, and two sizes
 * around differenceSearchLimit show where many small hunks give way to one wide one. The last
 * tests write hunks by hand to see which ones applyHunks and hunkFollows turn down.
 */
#include "record_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace timelog {
namespace {

using Records = std::vector<std::string>;

// Records with different numbers are never equal, and changing only the program makes a record
// that matches no other, so tests can alter one line without creating an accidental match.
std::string usageRecord(int i, const std::string& program = "LEDGER") {
  return "\"03-14-1988\",\"START= 09:05\",\"JS\",\"" + program + "\",\"" + std::to_string(i) + "\",105,30";
}

Records numbered(int count) {
  Records records;
  for (int i = 0; i < count; ++i) records.push_back(usageRecord(i));
  return records;
}

// The length of a longest common subsequence, by the table of every pair
// of prefixes.
std::int64_t commonLength(const Records& a, const Records& b) {
  // Row 0 and column 0 stand for an empty prefix and stay 0, which also keeps the i - 1 and j - 1
  // lookups below in range.
  std::vector<std::vector<std::int64_t>> table(a.size() + 1, std::vector<std::int64_t>(b.size() + 1, 0));
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Equal last records extend the best result of both shorter prefixes; otherwise one of the
      // two is dropped, whichever loses less. For {a, b, c} and {b, c} the last cell is 2.
      table[i][j] = a[i - 1] == b[j - 1] ? table[i - 1][j - 1] + 1 : std::max(table[i - 1][j], table[i][j - 1]);
    }
  }
  return table[a.size()][b.size()];
}

// A replaced record counts twice, once as removed and once as added.
std::int64_t changedRecords(const std::vector<Hunk>& hunks) {
  std::int64_t changed = 0;
  for (const Hunk& hunk : hunks) changed += hunk.oldCount + hunk.newCount;
  return changed;
}

// What every list of hunks differences() gives must hold: each hunk follows
// the one before it with its counts, it takes `before` to `after`, and
// turned round it takes `after` back.
void expectRoundTrip(const Records& before, const Records& after, const std::vector<Hunk>& hunks) {
  // Null tells hunkFollows that the hunk is the first, so it is judged against the start of both
  // lists.
  const Hunk* previous = nullptr;
  for (const Hunk& hunk : hunks) {
    EXPECT_TRUE(hunkFollows(previous, hunk)) << hunk.oldStart << "," << hunk.oldCount;
    EXPECT_EQ(hunk.removed.size(), static_cast<std::size_t>(hunk.oldCount));
    EXPECT_EQ(hunk.added.size(), static_cast<std::size_t>(hunk.newCount));
    previous = &hunk;
  }
  Applied forward = applyHunks(before, hunks);
  EXPECT_FALSE(forward.refusedAt);
  EXPECT_EQ(forward.records, after);
  Applied back = applyHunks(after, reversed(hunks));
  EXPECT_FALSE(back.refusedAt);
  EXPECT_EQ(back.records, before);
}

TEST(RecordDiff, HunksNumberedAsAUnifiedDiff) {
  struct Case {
    const char* name;
    Records before, after;
    std::vector<Hunk> expected;
  };
  const Case cases[] = {
      {"no change", {"a", "b"}, {"a", "b"}, {}},
      {"both empty", {}, {}, {}},
      {"one changed", {"a", "b", "c"}, {"a", "X", "c"}, {{2, 1, 2, 1, {"b"}, {"X"}}}},
      {"first removed", {"a", "b", "c"}, {"b", "c"}, {{1, 1, 0, 0, {"a"}, {}}}},
      {"last removed", {"a", "b", "c"}, {"a", "b"}, {{3, 1, 2, 0, {"c"}, {}}}},
      {"added at the head", {"a", "b"}, {"X", "a", "b"}, {{0, 0, 1, 1, {}, {"X"}}}},
      {"added at the tail", {"a", "b"}, {"a", "b", "X", "Y"}, {{2, 0, 3, 2, {}, {"X", "Y"}}}},
      {"all from nothing", {}, {"a", "b"}, {{0, 0, 1, 2, {}, {"a", "b"}}}},
      {"all removed", {"a", "b"}, {}, {{1, 2, 0, 0, {"a", "b"}, {}}}},
      {"one added after line 5", {"1", "2", "3", "4", "5", "6"}, {"1", "2", "3", "4", "5", "X", "6"},
       {{5, 0, 6, 1, {}, {"X"}}}},
      {"changes apart, the later shifted", {"a", "b", "c", "d", "e"}, {"a", "X", "Y", "c", "d"},
       {{2, 1, 2, 2, {"b"}, {"X", "Y"}}, {5, 1, 5, 0, {"e"}, {}}}},
      {"two lines replaced by one", {"a", "b", "c", "d"}, {"a", "X", "d"}, {{2, 2, 2, 1, {"b", "c"}, {"X"}}}},
      {"a moved line", {"a", "b", "c", "d"}, {"b", "c", "d", "a"},
       {{1, 1, 0, 0, {"a"}, {}}, {4, 0, 4, 1, {}, {"a"}}}},
      {"one of three equal lines removed", {"a", "a", "a"}, {"a", "a"}, {{3, 1, 2, 0, {"a"}, {}}}},
      {"empty records", {"a"}, {"", "a", ""}, {{0, 0, 1, 1, {}, {""}}, {1, 0, 3, 1, {}, {""}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Hunk> hunks = differences(c.before, c.after);
    EXPECT_EQ(hunks, c.expected);
    expectRoundTrip(c.before, c.after, hunks);
  }
}

// Random logs from few distinct records (so that lines repeat), edited at
// random places, the head and the tail included, once or several times.
Records randomEdit(Records records, std::mt19937& random, int edits) {
  // The upper bound is included. Picking an existing record therefore needs size() - 1, which
  // would wrap round on an empty list, so empty lists go to the insertion branch; inserting uses
  // size() itself, which allows the tail.
  auto place = [&](std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size)(random); };
  auto line = [&] { return "r" + std::to_string(std::uniform_int_distribution<int>(0, 5)(random)); };
  for (int e = 0; e < edits; ++e) {
    const int kind = std::uniform_int_distribution<int>(0, 2)(random);
    if (kind == 0 && !records.empty()) {
      records[place(records.size() - 1)] = line();
    } else if (kind == 1 && !records.empty()) {
      records.erase(records.begin() + static_cast<std::ptrdiff_t>(place(records.size() - 1)));
    } else {
      records.insert(records.begin() + static_cast<std::ptrdiff_t>(place(records.size())), line());
    }
  }
  return records;
}

TEST(RecordDiff, RandomEditsRoundTripWithTheFewestChanges) {
  std::mt19937 random(20270104);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    Records before(std::uniform_int_distribution<std::size_t>(0, 30)(random));
    for (std::string& record : before) record = "r" + std::to_string(std::uniform_int_distribution<int>(0, 5)(random));
    Records after = randomEdit(before, random, std::uniform_int_distribution<int>(1, 6)(random));
    std::vector<Hunk> hunks = differences(before, after);
    expectRoundTrip(before, after, hunks);
    const auto common = commonLength(before, after);
    // Records outside a longest common subsequence must be removed or added, so this is the
    // smallest possible total. For {a, b, c} and {a, X, c} it is 3 + 3 - 2 * 2 = 2.
    EXPECT_EQ(changedRecords(hunks), static_cast<std::int64_t>(before.size() + after.size()) - 2 * common);
  }
}

TEST(RecordDiff, OneEditIsOneHunkOfOneRecord) {
  std::mt19937 random(1988);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    Records before(std::uniform_int_distribution<std::size_t>(1, 40)(random));
    for (std::string& record : before) record = "r" + std::to_string(std::uniform_int_distribution<int>(0, 2)(random));
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, before.size() - 1)(random);
    Records changed = before, removed = before, added = before;
    changed[at] = "new";
    removed.erase(removed.begin() + static_cast<std::ptrdiff_t>(at));
    added.insert(added.begin() + static_cast<std::ptrdiff_t>(at), "new");
    // A replacement counts 2, one removed and one added. With only three distinct values, the
    // erased record often has equal neighbours, and the result must still be a single hunk
    // wherever it is placed.
    for (const auto& [after, count] : {std::pair{changed, 2}, std::pair{removed, 1}, std::pair{added, 1}}) {
      std::vector<Hunk> hunks = differences(before, after);
      ASSERT_EQ(hunks.size(), 1u);
      EXPECT_EQ(changedRecords(hunks), count);
      expectRoundTrip(before, after, hunks);
    }
  }
}

TEST(RecordDiff, ALargeLogEditedAtItsEndsAndMiddle) {
  const Records before = numbered(100'000);
  Records after = before;
  after[0] = usageRecord(0, "WP");
  after.erase(after.begin() + 50'000);
  after.push_back(usageRecord(100'000));
  std::vector<Hunk> hunks = differences(before, after);
  const std::vector<Hunk> expected = {{1, 1, 1, 1, {before[0]}, {after[0]}},
                                      {50'001, 1, 50'000, 0, {before[50'000]}, {}},
                                      {100'000, 0, 100'000, 1, {}, {usageRecord(100'000)}}};
  EXPECT_EQ(hunks, expected);
  expectRoundTrip(before, after, hunks);
}

// Every other record changed: n changes cost 2n removed and added records.
// Up to the search's limit each is a hunk of its own; past it the span from
// the first change to the last is one hunk.
TEST(RecordDiff, TheSearchLimit) {
  // The two counts straddle the limit whether it is even or odd: the first costs at most
  // differenceSearchLimit records, the second more.
  for (const int changes : {static_cast<int>(differenceSearchLimit / 2), static_cast<int>(differenceSearchLimit / 2) + 1}) {
    SCOPED_TRACE(changes);
    const Records before = numbered(2 * changes + 1);
    Records after = before;
    for (int i = 0; i < changes; ++i) after[2 * i] = usageRecord(2 * i, "WP");
    std::vector<Hunk> hunks = differences(before, after);
    expectRoundTrip(before, after, hunks);
    if (2 * changes <= differenceSearchLimit) {
      ASSERT_EQ(hunks.size(), static_cast<std::size_t>(changes));
      EXPECT_EQ(changedRecords(hunks), 2 * changes);
    } else {
      ASSERT_EQ(hunks.size(), 1u);
      EXPECT_EQ(hunks[0].oldStart, 1);
      EXPECT_EQ(hunks[0].oldCount, 2 * changes - 1);
      EXPECT_EQ(hunks[0].newCount, 2 * changes - 1);
    }
  }
}

TEST(RecordDiff, ReversedHunksStillApplyAfterRecordsWereAppended) {
  // tmlog appends to the log after a correction; taking the correction back
  // later meets those records past the hunks.
  const Records before = numbered(10);
  Records after = before;
  after[3] = usageRecord(3, "WP");
  after.erase(after.begin() + 7);
  std::vector<Hunk> hunks = differences(before, after);
  Records logged = after, expected = before;
  logged.push_back(usageRecord(10));
  expected.push_back(usageRecord(10));
  Applied back = applyHunks(logged, reversed(hunks));
  EXPECT_FALSE(back.refusedAt);
  EXPECT_EQ(back.records, expected);
}

TEST(RecordDiff, ApplyRefusesAtTheFirstLineThatDiffers) {
  const Records log = {"a", "b", "c", "d"};
  struct Case {
    const char* name;
    std::vector<Hunk> hunks;
    std::int64_t refusedAt;
  };
  const Case cases[] = {
      {"removed record not there", {{2, 1, 2, 1, {"x"}, {"y"}}}, 2},
      {"second removed record not there", {{1, 2, 0, 0, {"a", "x"}, {}}}, 2},
      {"in the second hunk", {{1, 1, 1, 1, {"a"}, {"A"}}, {3, 2, 3, 1, {"c", "x"}, {"C"}}}, 4},
      {"removal past the end", {{4, 2, 3, 0, {"d", "e"}, {}}}, 5},
      {"addition after a line past the end", {{6, 0, 7, 1, {}, {"x"}}}, 5},
      {"counts not those of the records", {{2, 2, 1, 0, {"b"}, {}}}, 2},
      {"hunks out of order", {{3, 1, 3, 1, {"c"}, {"C"}}, {1, 1, 1, 1, {"a"}, {"A"}}}, 1},
      {"hunks touching", {{1, 1, 1, 1, {"a"}, {"A"}}, {2, 1, 2, 1, {"b"}, {"B"}}}, 2},
      {"new start out of step", {{1, 1, 1, 2, {"a"}, {"A", "B"}}, {3, 1, 3, 1, {"c"}, {"C"}}}, 3},
      {"nothing removed or added", {{2, 0, 2, 0, {}, {}}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Applied applied = applyHunks(log, c.hunks);
    EXPECT_EQ(applied.refusedAt, c.refusedAt);
    // Refusal is all or nothing: even when an earlier hunk fitted, no partly changed list comes
    // back.
    EXPECT_TRUE(applied.records.empty());
  }
  // A correction applied a second time.
  const Records after = {"a", "B", "c", "d"};
  EXPECT_EQ(applyHunks(after, differences(log, after)).refusedAt, 2);
}

TEST(RecordDiff, WhichHunksFollow) {
  const Hunk first{2, 1, 2, 2, {"b"}, {"X", "Y"}};  // leaves the new list one longer
  struct Case {
    const char* name;
    const Hunk* previous;
    Hunk next;
    bool follows;
  };
  // The record lists stay empty although the counts are not, so hunkFollows has to judge by the
  // numbers alone.
  const Case cases[] = {
      {"first, in step", nullptr, {2, 1, 2, 1, {}, {}}, true},
      {"first, an addition at the head", nullptr, {0, 0, 1, 1, {}, {}}, true},
      {"first, new start out of step", nullptr, {2, 1, 3, 1, {}, {}}, false},
      {"first, line 0 removed", nullptr, {0, 1, 0, 0, {}, {}}, false},
      {"empty", nullptr, {3, 0, 3, 0, {}, {}}, false},
      {"negative", nullptr, {-1, 0, -1, 0, {}, {}}, false},
      {"after one unchanged line", &first, {4, 1, 5, 1, {}, {}}, true},
      {"an addition after one unchanged line", &first, {3, 0, 5, 1, {}, {}}, true},
      {"right after it", &first, {3, 1, 4, 1, {}, {}}, false},
      {"new side not shifted", &first, {4, 1, 4, 1, {}, {}}, false},
      {"overlapping", &first, {2, 1, 3, 1, {}, {}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hunkFollows(c.previous, c.next), c.follows);
  }
}

}  // namespace
}  // namespace timelog
