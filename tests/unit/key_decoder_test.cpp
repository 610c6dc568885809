/*
 * Feeds byte strings to a KeyDecoder and compares the keys that come out with the expected ones.
 * Time is a plain number of nanoseconds passed to feed() and next(), so no test waits for a real
 * clock. The table tests go through decode(), which takes what is ready at once and then jumps
 * past the Esc timeout, while the tests of timing and of split reads drive the decoder step by
 * step.
 */
#include "key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace timelog {
namespace {

constexpr std::int64_t later = escapeTimeoutNanos * 10;

// All keys the bytes give, arriving at once, after the Esc timeout if needed.
std::vector<int> decode(const std::string& bytes, std::uint8_t erase = 0x7F) {
  KeyDecoder decoder(erase);
  decoder.feed(bytes, 0);
  // The first loop takes what is complete at time 0, the second what only the passing of time
  // decides, such as a sequence cut short. Both stop when no key is returned, not on a key's
  // value, so a key code of 0 would not end them.
  std::vector<int> keys;
  while (auto k = decoder.next(0)) keys.push_back(*k);
  while (auto k = decoder.next(later)) keys.push_back(*k);
  return keys;
}

TEST(KeyDecoder, SequencesOfEachTerminalFamily) {
  struct Case {
    const char* terminal;
    std::string bytes;
    int key;
  };
  // In the xterm forms the parameter 5 after the semicolon means Ctrl, while rxvt ends the
  // sequence with ^ or uses a lower-case letter after ESC O. Typed characters become code page 437
  // codes: C3 A9 is U+00E9, which has code 0x82. U+266A is the glyph of code 0x0D there, but it
  // must not come out as the code that Enter sends.
  const Case cases[] = {
      {"xterm Home", "\x1b[H", key::home},          {"xterm End", "\x1b[F", key::end},
      {"xterm app Home", "\x1bOH", key::home},      {"xterm app End", "\x1bOF", key::end},
      {"tmux Home", "\x1b[1~", key::home},          {"tmux End", "\x1b[4~", key::end},
      {"rxvt Home", "\x1b[7~", key::home},          {"rxvt End", "\x1b[8~", key::end},
      {"Ins", "\x1b[2~", key::ins},                 {"Del", "\x1b[3~", key::del},
      {"Left", "\x1b[D", key::left},                {"Right", "\x1b[C", key::right},
      {"Up", "\x1b[A", key::up},                    {"Down", "\x1b[B", key::down},
      {"app Left", "\x1bOD", key::left},            {"app Right", "\x1bOC", key::right},
      {"xterm Ctrl-End", "\x1b[1;5F", key::ctrlEnd}, {"rxvt Ctrl-End", "\x1b[8^", key::ctrlEnd},
      {"xterm Ctrl-Home", "\x1b[1;5H", key::ctrlHome}, {"rxvt Ctrl-Home", "\x1b[7^", key::ctrlHome},
      {"xterm Ctrl-PgDn", "\x1b[6;5~", key::ctrlPageDown}, {"rxvt Ctrl-PgDn", "\x1b[6^", key::ctrlPageDown},
      {"xterm Ctrl-Left", "\x1b[1;5D", key::ctrlLeft}, {"rxvt Ctrl-Left", "\x1bOd", key::ctrlLeft},
      {"F1", "\x1bOP", key::functionKey},           {"F5", "\x1b[15~", key::functionKey},
      {"F12", "\x1b[24~", key::functionKey},        {"Ctrl-F5", "\x1b[15;5~", key::functionKey},
      {"rxvt F1", "\x1b[11~", key::functionKey},    {"Linux F1", "\x1b[[A", key::functionKey},
      {"Linux F5", "\x1b[[E", key::functionKey},    {"keypad Enter", "\x1bOM", key::enter},
      {"Shift-Up", "\x1b[1;2A", key::unknown},      {"rxvt Shift-End", "\x1b[8$", key::unknown},
      {"unknown CSI", "\x1b[99z", key::unknown},      {"huge parameter", "\x1b[99999999999999~", key::unknown},    {"Backspace", "\x7f", key::backspace},
      {"Ctrl-H", "\x08", 0x08},                     {"é", "\xc3\xa9", 0x82},
      {"box corner", "\xe2\x94\x8c", 0xDA},         {"no code page 437 code", "\xe2\x82\xac", key::unknown},
      {"invalid UTF-8", "\xff", key::unknown},      {"glyph of the mark", "\xe2\x86\x92", key::unknown},
      {"glyph of CR", "\xe2\x99\xaa", key::unknown}, {"smiley", "\xe2\x98\xba", 0x01},
      {"overlong UTF-8 of A", "\xe0\x81\x81", key::unknown},
      {"app Up", "\x1bOA", key::up},                {"app Down", "\x1bOB", key::down},
      {"PgUp", "\x1b[5~", key::pageUp},             {"PgDn", "\x1b[6~", key::pageDown},
      {"xterm Ctrl-Up", "\x1b[1;5A", key::ctrlUp},  {"xterm Ctrl-Down", "\x1b[1;5B", key::ctrlDown},
      {"xterm Ctrl-Right", "\x1b[1;5C", key::ctrlRight},
      {"tmux Ctrl-Home", "\x1b[1;5~", key::ctrlHome}, {"tmux Ctrl-End", "\x1b[4;5~", key::ctrlEnd},
      {"xterm Ctrl-PgUp", "\x1b[5;5~", key::ctrlPageUp},
      {"rxvt Ctrl-Home from [1", "\x1b[1^", key::ctrlHome}, {"rxvt Ctrl-End from [4", "\x1b[4^", key::ctrlEnd},
      {"rxvt Ctrl-PgUp", "\x1b[5^", key::ctrlPageUp},
      {"rxvt Ctrl-Up", "\x1bOa", key::ctrlUp},       {"rxvt Ctrl-Down", "\x1bOb", key::ctrlDown},
      {"rxvt Ctrl-Right", "\x1bOc", key::ctrlRight},
      {"F2", "\x1bOQ", key::functionKey},           {"F3", "\x1bOR", key::functionKey},
      {"F4", "\x1bOS", key::functionKey},           {"Linux F2", "\x1b[[B", key::functionKey},
      {"Linux F3", "\x1b[[C", key::functionKey},    {"Linux F4", "\x1b[[D", key::functionKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    // The whole list is compared, so a sequence that leaves a stray byte behind as a second key
    // fails too.
    EXPECT_EQ(decode(c.bytes), std::vector<int>{c.key});
  }
}

TEST(KeyDecoder, EraseCharacterIsBackspaceAnd7FIsNeverDel) {
  EXPECT_EQ(decode("\x08", 0x08), std::vector<int>{key::backspace});
  EXPECT_EQ(decode("\x7f", 0x08), std::vector<int>{key::unknown});
}

TEST(KeyDecoder, LoneEscapeOnlyAfterTheTimeout) {
  KeyDecoder decoder(0x7F);
  decoder.feed("\x1b", 0);
  // Esc may be the first byte of a sequence, so it is held back until the timeout rules that out.
  EXPECT_EQ(decoder.next(0), std::nullopt);
  EXPECT_EQ(decoder.pendingSince(), 0);
  EXPECT_EQ(decoder.next(escapeTimeoutNanos - 1), std::nullopt);
  // The limit is inclusive: the Esc is released at exactly escapeTimeoutNanos, and not one
  // nanosecond sooner.
  EXPECT_EQ(decoder.next(escapeTimeoutNanos), 0x1B);
  EXPECT_TRUE(decoder.empty());
}

TEST(KeyDecoder, SequenceSplitAcrossReads) {
  KeyDecoder decoder(0x7F);
  decoder.feed("\x1b[", 0);
  EXPECT_EQ(decoder.next(1000), std::nullopt);
  // One read may finish a waiting sequence and bring further keys; each next() hands out one of
  // them, in order.
  decoder.feed("3~x", 2000);
  EXPECT_EQ(decoder.next(2000), key::del);
  EXPECT_EQ(decoder.next(2000), 'x');
  // C3 opens a two-byte UTF-8 character, so it waits for its second byte just as a cut sequence
  // does.
  decoder.feed("\xc3", 3000);
  EXPECT_EQ(decoder.next(3000), std::nullopt);
  decoder.feed("\xa9", 4000);
  EXPECT_EQ(decoder.next(4000), 0x82);
}

TEST(KeyDecoder, BrokenSequencesNeverReachTheLine) {
  EXPECT_EQ(decode("\x1b[1;"), std::vector<int>{key::unknown});
  // The control byte breaks the sequence off but is not lost with it: it follows as a key of its
  // own.
  EXPECT_EQ(decode("\x1b[2\x01"), (std::vector<int>{key::unknown, 0x01}));
  // The literal is split because A is a hex digit and would otherwise be read as part of the \x
  // escape.
  EXPECT_EQ(decode("\xc3" "A"), (std::vector<int>{key::unknown, 'A'}));
  // Esc followed at once by a character that begins no sequence.
  EXPECT_EQ(decode("\x1b" "a"), (std::vector<int>{0x1B, 'a'}));
  EXPECT_EQ(decode("ab\r"), (std::vector<int>{'a', 'b', '\r'}));
}

}  // namespace
}  // namespace timelog
