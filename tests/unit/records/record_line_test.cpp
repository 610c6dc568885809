/*
 * Checks how readItems turns a file's bytes back into typed items. Each test puts raw bytes on a
 * fake disk, opens them through a FileTable and asks for a list of kinds, which settles how many
 * items are read and whether each comes back as text or a number. The file keeps its position
 * between calls, so a second read goes on where the first stopped.
 */
#include "record_line.h"

#include <gtest/gtest.h>

#include "fake_disk.h"
#include "failure_raised.h"

namespace timelog {
namespace {

using testing::bytesOf;
using testing::FakeDisk;

TEST(ReadItems, FileInputRules) {
  using Items = std::vector<RecordItem>;
  auto s = [](const char* text) { return RecordItem(std::string(text)); };
  auto num = [](double v) { return RecordItem(Number::round(v)); };
  struct Case {
    const char* name;
    std::string content;
    std::vector<ItemKind> kinds;
    Items expected;
  };
  const ItemKind S = ItemKind::string, N = ItemKind::number;
  // A quote opens a quoted item only at its start: after 255 of the 300 x's are taken, the
  // remaining 45 begin an unquoted item, so the closing quote stays as text. The zero-byte case
  // passes its length, 9, because a plain literal would stop at the first zero; its split literal
  // keeps "\0" and "2" from being read as one octal escape.
  const Case cases[] = {
      {"quoted comma", "\"A,B\",\"C\"\r\n", {S, S}, {s("A,B"), s("C")}},
      {"unquoted trailing blanks", "  AB  ,CD\r\n", {S, S}, {s("AB"), s("CD")}},
      {"number ends at a blank", "12 34\r\n", {N, N}, {num(12), num(34)}},
      {"quote ends the item", "\"AB\"CD\",X", {S, S}, {s("AB"), s("CD\"")}},
      {"line end between items", "\"A\"\r\n\"B\"\r\n", {S, S}, {s("A"), s("B")}},
      {"zero bytes dropped", std::string("\"A\0B\",1\0" "2", 9), {S, N}, {s("AB"), num(12)}},
      {"line feed kept in quotes", "\"A\nB\",1", {S, N}, {s("A\nB"), num(1)}},
      {"line feed dropped unquoted", "A\nB,1", {S, N}, {s("AB"), num(1)}},
      {"CR after LF dropped", "A\n\rB,1", {S, N}, {s("AB"), num(1)}},
      {"number with line feed", "1\n2,3", {N, N}, {num(12), num(3)}},
      {"item ends at the mark", "\"ABC", {S}, {s("ABC")}},
      {"number text not a number", "abc,5", {N, N}, {num(0), num(5)}},
      {"255 characters end an item", std::string(300, 'x'), {S, S}, {s(std::string(255, 'x').c_str()), s(std::string(45, 'x').c_str())}},
      {"255 characters end a quoted item", "\"" + std::string(300, 'x') + "\"", {S, S},
       {s(std::string(255, 'x').c_str()), s((std::string(45, 'x') + "\"").c_str())}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDisk disk;
    std::vector<std::uint8_t> content(c.content.begin(), c.content.end());
    // The mark follows directly, so a last item without a comma or line end is ended by it.
    content.push_back(0x1A);
    disk.put("F", content);
    FileTable files(disk);
    BlockFile& in = files.openForInput("F");
    Items items = readItems(files, in, c.kinds);
    ASSERT_EQ(items.size(), c.expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i], c.expected[i]) << "item " << i;
    files.closeMostRecent();
  }
}

TEST(ReadItems, InputPastEndAndOverflow) {
  // Too few items is a failure even when some were read: the third content fills both strings and
  // has nothing for the number. Blanks and zero bytes alone make no item, not even an empty one.
  const std::vector<std::vector<std::uint8_t>> ended = {{}, {0x1A}, bytesOf("\"A\",\"B\""), bytesOf("   "),
                                                        std::vector<std::uint8_t>(300, 0)};
  for (const auto& content : ended) {
    SCOPED_TRACE(content.size());
    FakeDisk disk;
    disk.put("F", content);
    FileTable files(disk);
    BlockFile& in = files.openForInput("F");
    EXPECT_EQ(testing::failureRaised([&] { readItems(files, in, {ItemKind::string, ItemKind::string, ItemKind::number}); }),
              FailureKind::inputPastEnd);
  }
  FakeDisk disk;
  disk.put("F", bytesOf("1E39"));
  FileTable files(disk);
  BlockFile& in = files.openForInput("F");
  EXPECT_EQ(testing::failureRaised([&] { readItems(files, in, {ItemKind::number}); }), FailureKind::overflow);
}

TEST(ReadItems, ReadsAcrossBlocksAndStopsAtTheMark) {
  FakeDisk disk;
  // The line takes 146 bytes, more than one 128-byte block, so the quoted item runs on into the
  // second.
  std::string first = "\"" + std::string(140, 'A') + "\",7\r\n";
  std::vector<std::uint8_t> content = bytesOf(first);
  content.push_back(0x1A);
  content.resize(300, 'Z');
  disk.put("F", content);
  FileTable files(disk);
  BlockFile& in = files.openForInput("F");
  auto items = readItems(files, in, {ItemKind::string, ItemKind::number});
  EXPECT_EQ(std::get<std::string>(items[0]).size(), 140u);
  EXPECT_EQ(std::get<Number>(items[1]).value(), 7);
  // The Z's after the mark would read as a string if the mark did not end the input.
  EXPECT_EQ(testing::failureRaised([&] { readItems(files, in, {ItemKind::string}); }), FailureKind::inputPastEnd);
}

}  // namespace
}  // namespace timelog
