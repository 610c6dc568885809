/*
 * Plays timed reads into a KeyDecoder and checks the keys that come out. decodeReads keeps a
 * simulated clock that moves either to the next read or to the decoder's deadline, whichever is
 * first; decode and decodeWith are its short forms for a single read. The tables cover character
 * sets, the sequences of several terminals with and without a terminfo entry, terminal reports
 * that must vanish, and broken input. Later tests vary the gaps and the cuts between reads, since
 * the same bytes can mean different keys depending on when they arrive.
 */
#include "key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace timelog {
namespace {

// Times are in nanoseconds, so 60 * ms is a gap of 60 milliseconds.
constexpr std::int64_t ms = 1'000'000;

// One chunk of input and its arrival time. A list of them must be in order of time, because
// decodeReads walks it once from front to back.
struct Read {
  std::int64_t at;
  std::string bytes;
};

// The keys that reads arriving at their times give, taken the way the line
// editor takes them: at once when bytes arrive, else when the decoder's
// deadline passes before the next read. Until `busyUntil` (while a tone
// sounds, say) no key is taken, and the reads that arrive wait together.
std::vector<int> decodeReads(const std::vector<Read>& reads, std::uint8_t erase = 0x7F,
                             Charset charset = Charset::utf8, std::int64_t busyUntil = 0,
                             const TerminalEntry& entry = {}) {
  KeyDecoder decoder(erase, charset, entry);
  std::vector<int> keys;
  std::size_t next = 0;
  // Reads that arrive during the busy time are fed with their own arrival times, not with
  // busyUntil. The decoder needs the real gaps to tell a typed Esc from the start of a sequence.
  for (; next < reads.size() && reads[next].at < busyUntil; ++next) decoder.feed(reads[next].bytes, reads[next].at);
  std::int64_t now = busyUntil;
  // The limit on steps turns a decoder that keeps reporting a deadline without ever giving up its
  // bytes into a failed test instead of an endless loop.
  for (int steps = 0; steps < 10'000; ++steps) {
    while (auto k = decoder.next(now)) keys.push_back(*k);
    auto deadline = decoder.deadline();
    // By now every key ready at this time has been taken, so a deadline means that bytes are still
    // undecided. A read arriving exactly at the deadline still goes in first and may complete
    // them.
    if (next < reads.size() && (!deadline || reads[next].at <= *deadline)) {
      now = std::max(now, reads[next].at);
      decoder.feed(reads[next++].bytes, now);
    } else if (deadline) {
      // Nothing arrives in time, so the clock jumps to the deadline and the next turn makes the
      // decoder settle what it holds. The max keeps the clock from going back when the deadline
      // lies before busyUntil.
      now = std::max(now, *deadline);
    } else {
      // No reads are left and no deadline is set, so nothing is waiting and the list is complete.
      return keys;
    }
  }
  // ADD_FAILURE marks the test as failed but does not leave the function, so the keys found so far
  // are still returned and shown by the caller's comparison.
  ADD_FAILURE() << "the decoder never settled";
  return keys;
}

// The whole string arrives at time 0, but the clock still runs on to the deadlines, so a lone Esc
// or a cut sequence is decided as well.
std::vector<int> decode(const std::string& bytes, std::uint8_t erase = 0x7F) { return decodeReads({{0, bytes}}, erase); }
std::vector<int> decodeWith(const TerminalEntry& entry, const std::string& bytes) {
  return decodeReads({{0, bytes}}, 0x7F, Charset::utf8, 0, entry);
}

// Builds an entry from pairs of capability name and byte string. `found` is set here, in contrast
// to the default entry that decodeReads passes when a test wants none.
TerminalEntry entryWith(std::vector<std::pair<std::string, std::string>> keys) {
  TerminalEntry entry;
  entry.found = true;
  entry.keys = std::move(keys);
  return entry;
}

// Typed characters in the locale's character set become their code page 437
// codes; a byte that is no character of the set is an unknown key.
TEST(KeyDecoder, TypedCharactersFollowTheCharacterSet) {
  struct Case {
    const char* name;
    Charset charset;
    std::string bytes;
    std::vector<int> keys;
  };
  // The same byte changes meaning with the set: BD is one half in Latin-1, code 0xAB in code page
  // 437, but the oe ligature in Latin-9, which that code page lacks. Under ASCII the two bytes of
  // a UTF-8 e acute give two unknown keys, one for each byte. Literals are split before `a`
  // because it is a hex digit and would join the escape.
  const Case cases[] = {
      {"UTF-8 e acute", Charset::utf8, "\xC3\xA9", {0x82}},
      {"Latin-1 e acute and one half", Charset::latin1, "\xE9\xBD", {0x82, 0xAB}},
      {"Latin-1 C1 byte", Charset::latin1, "\x85" "a", {key::unknown, 'a'}},
      {"Latin-1 no-break space", Charset::latin1, "\xA0", {0xFF}},
      {"Latin-9 e acute", Charset::latin9, "\xE9", {0x82}},
      {"Latin-9 oe in the place of one half", Charset::latin9, "\xBD", {key::unknown}},
      {"Latin-1 bytes read as UTF-8", Charset::utf8, "\xE9" "a", {key::unknown, 'a'}},
      {"ASCII: no byte above 0x7F", Charset::ascii, "\xC3\xA9" "a", {key::unknown, key::unknown, 'a'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeReads({{0, c.bytes}}, 0x7F, c.charset), c.keys);
  }
}

TEST(KeyDecoder, SequencesOfEachTerminalFamily) {
  struct Case {
    const char* terminal;
    std::string bytes;
    int key;
  };
  // No entry is passed, so these rest on the decoder's own table. The Linux console's function
  // keys need special care: after ESC [ a second [ would normally count as the final byte, which
  // would leave the letter behind as typed text.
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
      {"F12", "\x1b[24~", key::functionKey},
      {"rxvt F1", "\x1b[11~", key::functionKey},    {"Linux F1", "\x1b[[A", key::functionKey},
      {"Linux F5", "\x1b[[E", key::functionKey},    {"keypad Enter", "\x1bOM", key::enter},
      {"é", "\xc3\xa9", 0x82},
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
    EXPECT_EQ(decode(c.bytes), std::vector<int>{c.key});
  }
}

// The keys of each terminal's terminfo entry on Debian 12 (infocmp -x), as
// the programs read them.
const TerminalEntry xtermEntry = entryWith({
    {"kbs", "\x7f"}, {"kcub1", "\x1bOD"}, {"kcud1", "\x1bOB"}, {"kcuf1", "\x1bOC"}, {"kcuu1", "\x1bOA"},
    {"kdch1", "\x1b[3~"}, {"kend", "\x1bOF"}, {"kent", "\x1bOM"}, {"khome", "\x1bOH"}, {"kich1", "\x1b[2~"},
    {"knp", "\x1b[6~"}, {"kpp", "\x1b[5~"}, {"kDN5", "\x1b[1;5B"}, {"kEND5", "\x1b[1;5F"},
    {"kHOM5", "\x1b[1;5H"}, {"kLFT5", "\x1b[1;5D"}, {"kNXT5", "\x1b[6;5~"}, {"kPRV5", "\x1b[5;5~"},
    {"kRIT5", "\x1b[1;5C"}, {"kUP5", "\x1b[1;5A"}});
// This entry lists Home as ESC [ 1 ~, while st without smkx sends ESC [ H, as the measured cases
// below show; that form can only come from the decoder's own table. The string for Ctrl-End stands
// under ked here, not under kEND5.
const TerminalEntry stEntry = entryWith({
    {"kbs", "\x7f"}, {"kcub1", "\x1bOD"}, {"kcud1", "\x1bOB"}, {"kcuf1", "\x1bOC"}, {"kcuu1", "\x1bOA"},
    {"kdch1", "\x1b[3~"}, {"kend", "\x1b[4~"}, {"khome", "\x1b[1~"}, {"kich1", "\x1b[2~"}, {"knp", "\x1b[6~"},
    {"kpp", "\x1b[5~"}, {"kDN5", "\x1b[1;5B"}, {"kLFT5", "\x1b[1;5D"}, {"kNXT5", "\x1b[6;5~"},
    {"kPRV5", "\x1b[5;5~"}, {"kRIT5", "\x1b[1;5C"}, {"kUP5", "\x1b[1;5A"}, {"ked", "\x1b[1;5F"}});
// The cursor keys appear only in their ESC [ form. After smkx urxvt sends ESC O D for Left, which
// is not in this entry and must decode all the same.
const TerminalEntry urxvtEntry = entryWith({
    {"kbs", "\x7f"}, {"kcub1", "\x1b[D"}, {"kcud1", "\x1b[B"}, {"kcuf1", "\x1b[C"}, {"kcuu1", "\x1b[A"},
    {"kdch1", "\x1b[3~"}, {"kend", "\x1b[8~"}, {"kent", "\x1bOM"}, {"khome", "\x1b[7~"}, {"kich1", "\x1b[2~"},
    {"knp", "\x1b[6~"}, {"kpp", "\x1b[5~"}, {"kDN5", "\x1bOb"}, {"kEND5", "\x1b[8^"}, {"kHOM5", "\x1b[7^"},
    {"kLFT5", "\x1bOd"}, {"kNXT5", "\x1b[6^"}, {"kPRV5", "\x1b[5^"}, {"kRIT5", "\x1bOc"}, {"kUP5", "\x1bOa"}});
// screen and tmux: the same keys; tmux's entry adds the Ctrl forms of xterm's.
const TerminalEntry screenEntry = entryWith({
    {"kbs", "\x7f"}, {"kcub1", "\x1bOD"}, {"kcud1", "\x1bOB"}, {"kcuf1", "\x1bOC"}, {"kcuu1", "\x1bOA"},
    {"kdch1", "\x1b[3~"}, {"kend", "\x1b[4~"}, {"khome", "\x1b[1~"}, {"kich1", "\x1b[2~"}, {"knp", "\x1b[6~"},
    {"kpp", "\x1b[5~"}});

// What each terminal sends, measured with real key events (X key events in
// xterm, st, urxvt and screen in xterm; send-keys in tmux), with the keypad in
// its normal mode and after smkx. The keypad's keys are those of NumLock off
// where the terminal then sends ESC O; with NumLock on they send the digits.
// Each decodes to its key with the terminal's entry and without an entry.
TEST(KeyDecoder, MeasuredBytesOfEachTerminalInBothKeypadModes) {
  struct Case {
    const char* terminal;
    const TerminalEntry* entry;
    const char* key;
    std::string bytes;
    int expected;
  };
  // Some expected values follow the bytes, not the key pressed: st sends the same ESC [ H for Home
  // and Ctrl-Home, so both must give home. Keypad keys after smkx send ESC O and a letter whose
  // code is 0x40 above the character, as p, 0x70, for the digit 0, 0x30. Enter on the keypad is
  // key::enter only when it comes as ESC O M; a plain CR or LF keeps its own code.
  const Case cases[] = {
      {"xterm", &xtermEntry, "Backspace", "\x7f", key::backspace},
      {"xterm", &xtermEntry, "Del", "\x1b[3~", key::del},
      {"xterm", &xtermEntry, "Ins", "\x1b[2~", key::ins},
      {"xterm", &xtermEntry, "Home", "\x1b[H", key::home},
      {"xterm", &xtermEntry, "End", "\x1b[F", key::end},
      {"xterm", &xtermEntry, "Left", "\x1b[D", key::left},
      {"xterm", &xtermEntry, "Up", "\x1b[A", key::up},
      {"xterm", &xtermEntry, "Ctrl-Home", "\x1b[1;5H", key::ctrlHome},
      {"xterm", &xtermEntry, "Ctrl-End", "\x1b[1;5F", key::ctrlEnd},
      {"xterm", &xtermEntry, "Ctrl-Left", "\x1b[1;5D", key::ctrlLeft},
      {"xterm", &xtermEntry, "Ctrl-PgDn", "\x1b[6;5~", key::ctrlPageDown},
      {"xterm", &xtermEntry, "keypad Enter", "\r", '\r'},
      {"xterm smkx", &xtermEntry, "Home", "\x1bOH", key::home},
      {"xterm smkx", &xtermEntry, "End", "\x1bOF", key::end},
      {"xterm smkx", &xtermEntry, "Left", "\x1bOD", key::left},
      {"xterm smkx", &xtermEntry, "Down", "\x1bOB", key::down},
      {"st", &stEntry, "Del", "\x1b[P", key::del},
      {"st", &stEntry, "Ins", "\x1b[4h", key::ins},
      {"st", &stEntry, "Home", "\x1b[H", key::home},
      {"st", &stEntry, "End", "\x1b[4~", key::end},
      {"st", &stEntry, "Ctrl-Home", "\x1b[H", key::home},
      {"st", &stEntry, "Ctrl-End", "\x1b[J", key::ctrlEnd},
      {"st", &stEntry, "Ctrl-Right", "\x1b[1;5C", key::ctrlRight},
      {"st", &stEntry, "Right", "\x1b[C", key::right},
      {"st smkx", &stEntry, "Del", "\x1b[3~", key::del},
      {"st smkx", &stEntry, "Ins", "\x1b[2~", key::ins},
      {"st smkx", &stEntry, "Home", "\x1b[1~", key::home},
      {"st smkx", &stEntry, "Ctrl-End", "\x1b[1;5F", key::ctrlEnd},
      {"st smkx", &stEntry, "Right", "\x1bOC", key::right},
      {"st smkx", &stEntry, "keypad 2", "\x1bOr", '2'},
      {"st smkx", &stEntry, "keypad 4", "\x1bOt", '4'},
      {"st smkx", &stEntry, "keypad 6", "\x1bOv", '6'},
      {"st smkx", &stEntry, "keypad 8", "\x1bOx", '8'},
      {"urxvt", &urxvtEntry, "Home", "\x1b[7~", key::home},
      {"urxvt", &urxvtEntry, "End", "\x1b[8~", key::end},
      {"urxvt", &urxvtEntry, "Ctrl-Home", "\x1b[7^", key::ctrlHome},
      {"urxvt", &urxvtEntry, "Ctrl-End", "\x1b[8^", key::ctrlEnd},
      {"urxvt", &urxvtEntry, "Ctrl-Left", "\x1bOd", key::ctrlLeft},
      {"urxvt", &urxvtEntry, "Ctrl-Right", "\x1bOc", key::ctrlRight},
      {"urxvt", &urxvtEntry, "Ctrl-PgDn", "\x1b[6^", key::ctrlPageDown},
      {"urxvt", &urxvtEntry, "Left", "\x1b[D", key::left},
      {"urxvt smkx", &urxvtEntry, "Left", "\x1bOD", key::left},
      {"urxvt smkx", &urxvtEntry, "Up", "\x1bOA", key::up},
      {"urxvt smkx", &urxvtEntry, "keypad 0", "\x1bOp", '0'},
      {"urxvt smkx", &urxvtEntry, "keypad 1", "\x1bOq", '1'},
      {"urxvt smkx", &urxvtEntry, "keypad 3", "\x1bOs", '3'},
      {"urxvt smkx", &urxvtEntry, "keypad 5", "\x1bOu", '5'},
      {"urxvt smkx", &urxvtEntry, "keypad 7", "\x1bOw", '7'},
      {"urxvt smkx", &urxvtEntry, "keypad 9", "\x1bOy", '9'},
      {"urxvt smkx", &urxvtEntry, "keypad point", "\x1bOn", '.'},
      {"tmux", &screenEntry, "Home", "\x1b[1~", key::home},
      {"tmux", &screenEntry, "End", "\x1b[4~", key::end},
      {"tmux", &screenEntry, "keypad Enter", "\n", '\n'},
      {"tmux smkx", &screenEntry, "Up", "\x1bOA", key::up},
      {"tmux smkx", &screenEntry, "keypad 0", "\x1bOp", '0'},
      {"tmux smkx", &screenEntry, "keypad 9", "\x1bOy", '9'},
      {"tmux smkx", &screenEntry, "keypad Enter", "\x1bOM", key::enter},
      {"tmux smkx", &screenEntry, "keypad +", "\x1bOk", '+'},
      {"tmux smkx", &screenEntry, "keypad -", "\x1bOm", '-'},
      {"tmux smkx", &screenEntry, "keypad *", "\x1bOj", '*'},
      {"tmux smkx", &screenEntry, "keypad /", "\x1bOo", '/'},
      {"tmux smkx", &screenEntry, "keypad point", "\x1bOn", '.'},
      {"screen", &screenEntry, "Home", "\x1b[1~", key::home},
      {"screen", &screenEntry, "keypad 5", "\x1bOE", key::unknown},
      {"screen smkx", &screenEntry, "Left", "\x1bOD", key::left},
      {"screen smkx", &screenEntry, "keypad Enter", "\x1bOM", key::enter},
      {"screen smkx", &screenEntry, "keypad +", "\x1bOk", '+'},
      {"screen smkx", &screenEntry, "keypad /", "\x1bOo", '/'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.terminal) + " " + c.key);
    EXPECT_EQ(decodeWith(*c.entry, c.bytes), std::vector<int>{c.expected});
    // Running each case again without the entry shows that a missing terminfo entry costs none of
    // these keys, and that having one changes none of them.
    EXPECT_EQ(decode(c.bytes), std::vector<int>{c.expected}) << "without an entry";
  }
}

// The entry's keys decode where the table lacks them; a string the table has
// for another key keeps the table's meaning.
TEST(KeyDecoder, EntryKeysJoinTheTable) {
  const TerminalEntry entry = entryWith({
      {"kdch1", "\x1b[99~"},  // a Del the table lacks
      {"kEND5", "\x1b[4;9^"}, {"kLFT5", "\x1bOZ"},
      {"kend", "\x1b[A"},     // the table's Up
      {"khome", "\x1b[3~"},   // the table's Del
      {"kbs", "\x17"},        // a control byte otherwise typed
      {"kich1", "\x01"},      // one byte for a key other than Backspace: not taken
      {"kf13", "\x1b[25~"},   // a capability the decoder does not know
  });
  // The entry adds to the table and does not replace it: 0x17 becomes Backspace through kbs, yet
  // 0x7F still is Backspace too. Where the two disagree the table wins, so ESC [ A stays Up
  // although the entry calls it kend.
  const std::pair<std::string, int> cases[] = {
      {"\x1b[99~", key::del}, {"\x1b[4;9^", key::ctrlEnd}, {"\x1bOZ", key::ctrlLeft},
      {"\x1b[A", key::up},    {"\x1b[3~", key::del},       {"\x17", key::backspace},
      {"\x01", 0x01},         {"\x1b[25~", key::unknown},   {"\x7f", key::backspace},
  };
  for (const auto& [bytes, expected] : cases) {
    // Dropping the first byte keeps the raw Esc out of the trace. For the one-byte strings the
    // result is empty, which substr allows when the position equals the length.
    SCOPED_TRACE(bytes.substr(1));
    EXPECT_EQ(decodeWith(entry, bytes), std::vector<int>{expected});
  }
  // Without the entry its own strings name no key, and the byte is typed.
  EXPECT_EQ(decode("\x1b[99~"), std::vector<int>{key::unknown});
  EXPECT_EQ(decode("\x17"), std::vector<int>{0x17});
}

TEST(KeyDecoder, WhatTheTerminalSendsOnItsOwnIsDropped) {
  // An X10 click is ESC [ M and exactly three more bytes, each a value plus 32: in " 0%" they are
  // button 0, column 16 and row 5. They must be counted as raw bytes, since C1 and D5 are not
  // valid UTF-8 together. Control strings run on to BEL or to ST, which is ESC and a backslash.
  const std::pair<const char*, std::string> cases[] = {
      {"SGR click, press and release", "\x1b[<0;10;5M\x1b[<0;10;5m"},
      {"X10 click", "\x1b[M 0%"},
      {"X10 click with coordinates above 127", "\x1b[M\x20\xc1\xd5"},
      {"urxvt click", "\x1b[32;10;5M"},
      {"device attributes reply", "\x1b[?64;1c"},
      {"secondary device attributes reply", "\x1b[>0;276;0c"},
      {"mode report", "\x1b[?1;2$y"},
      {"focus in and out", "\x1b[I\x1b[O"},
      {"OSC colour reply ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07"},
      {"OSC title ended by ST", "\x1b]0;title\x1b\\"},
      {"DCS reply", "\x1bP1$r0m\x1b\\"},
      {"APC and PM strings", "\x1b_x\x1b\\\x1b^y\x07"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    // The letters on both sides show that the decoder stops at the right byte: it neither swallows
    // typed text nor leaves an unknown key or a tail of the report behind.
    EXPECT_EQ(decode("a" + bytes + "b"), (std::vector<int>{'a', 'b'}));
  }
  // Only the markers around a paste vanish; the pasted text itself arrives as typed keys.
  EXPECT_EQ(decode("\x1b[200~ab\x1b[201~"), (std::vector<int>{'a', 'b'})) << "paste markers";
}

TEST(KeyDecoder, AltKeysAndBrokenSequencesAreOneUnknownKey) {
  constexpr int u = key::unknown;
  // A character that comes together with the Esc before it is an Alt key and gives one unknown
  // key, so its letter never lands in the text. Two Escs are ambiguous: alone they are two keys,
  // before x the second belongs to Alt+x, and before [D all four bytes are one key. A control byte
  // inside a sequence ends it and still counts, so Enter is not lost. The huge parameter does not
  // fit in 64 bits, and E0 83 A9 is an overlong form of U+00E9 that must not pass as 0x82.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"Alt+x after abc", "abc\x1bx", {'a', 'b', 'c', u}},
      {"Alt+Enter", "\x1b\r", {u}},
      {"Alt+Backspace", "\x1b\x7f", {u}},
      {"Alt+e acute", "\x1b\xc3\xa9", {u}},
      {"rxvt Alt+Left", "\x1b\x1b[D", {u}},
      {"rxvt Alt+F1", "\x1b\x1bOP", {u}},
      {"Esc pressed twice", "\x1b\x1b", {0x1B, 0x1B}},
      {"Esc twice, then a letter", "\x1b\x1bx", {0x1B, u}},
      {"unknown final", "\x1b[99z", {u}},
      {"Shift-Up", "\x1b[1;2A", {u}},
      {"rxvt Shift-End ends at its $", "\x1b[8$x", {u, 'x'}},
      {"modified F5", "\x1b[15;5~", {u}},
      {"huge parameter", "\x1b[99999999999999999999~", {u}},
      {"CR inside CSI", "\x1b[1\r", {u, '\r'}},
      {"Ctrl-A inside CSI", "\x1b[2\x01", {u, 0x01}},
      {"Esc inside CSI", "\x1b[1\x1b[D", {u, key::left}},
      {"CR inside SS3", "\x1bO\r", {u, '\r'}},
      {"CR inside a string", "\x1b]ab\r", {u, '\r'}},
      {"break after Esc", "\x1b\x03", {u, 0x03}},
      {"CSI cut short", "\x1b[1;", {u}},
      {"UTF-8 cut short", "\xc3" "A", {u, 'A'}},
      {"invalid UTF-8", "\xff", {u}},
      {"overlong UTF-8", "\xe0\x83\xa9", {u}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.bytes), c.keys);
  }
}

TEST(KeyDecoder, TimingDecidesWhatBelongsTogether) {
  constexpr int u = key::unknown;
  // The cases bracket the timeouts: a lone Esc waits longer than 60 ms but less than 150, a begun
  // sequence longer than 900 ms but less than 1200. The wait runs from the latest byte, so the
  // second Esc at 50 ms is settled before [D comes at 200. An unfinished control string is dropped
  // without a key after a pause of 170 ms. An LF within 30 ms of a CR is swallowed with it, but
  // only one, so CR LF LF gives two keys.
  const struct {
    const char* name;
    std::vector<Read> reads;
    std::vector<int> keys;
  } cases[] = {
      {"lone Esc", {{0, "\x1b"}}, {0x1B}},
      {"Esc, 60 ms, [D on a slow link", {{0, "\x1b"}, {60 * ms, "[D"}}, {key::left}},
      {"Esc, 150 ms, then [D typed", {{0, "\x1b"}, {150 * ms, "[D"}}, {0x1B, '[', 'D'}},
      {"Esc, 150 ms, then x", {{0, "\x1b"}, {150 * ms, "x"}}, {0x1B, 'x'}},
      {"ESC [, 900 ms, D", {{0, "\x1b["}, {900 * ms, "D"}}, {key::left}},
      {"ESC [ 3, 1.2 s, ~", {{0, "\x1b[3"}, {1200 * ms, "~"}}, {u, '~'}},
      {"ESC O, 1.2 s, P", {{0, "\x1bO"}, {1200 * ms, "P"}}, {u, 'P'}},
      {"Esc twice 150 ms apart, then [D", {{0, "\x1b"}, {50 * ms, "\x1b"}, {200 * ms, "[D"}}, {0x1B, 0x1B, '[', 'D'}},
      {"mouse event split", {{0, "\x1b[<0;1"}, {20 * ms, "0;5M"}, {30 * ms, "a"}}, {'a'}},
      {"X10 event split", {{0, "\x1b[M "}, {20 * ms, "0%a"}}, {'a'}},
      {"string split, then typed after a pause", {{0, "\x1b]0;ti"}, {30 * ms, "tle"}, {200 * ms, "x"}}, {'x'}},
      {"UTF-8 split", {{0, "\xc3"}, {300 * ms, "\xa9"}}, {0x82}},
      {"CR LF in one read", {{0, "ab\r\n"}}, {'a', 'b', '\r'}},
      {"CR, 30 ms, LF", {{0, "a\r"}, {30 * ms, "\nb"}}, {'a', '\r', 'b'}},
      {"CR, 80 ms, LF", {{0, "\r"}, {80 * ms, "\n"}}, {'\r', '\n'}},
      {"lone LF (tmux keypad Enter)", {{0, "a\n"}}, {'a', '\n'}},
      {"LF LF after CR", {{0, "\r\n\n"}}, {'\r', '\n'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeReads(c.reads), c.keys);
    // Arrival times decide, also when every read waits until after the last.
    EXPECT_EQ(decodeReads(c.reads, 0x7F, Charset::utf8, c.reads.back().at + 1), c.keys) << "taken late";
  }
}

TEST(KeyDecoder, AnySplitIntoReadsGivesTheSameKeys) {
  // The second stream starts with ESC ESC [ D, where a cut after either Esc leaves bytes that
  // would be whole keys by themselves if the decoder decided too early.
  const std::string streams[] = {
      "ab\x1b[D\x1b[3~\xc3\xa9\x1b[<0;10;5M\x1bOP\x1b]0;t\x07x\r\n",
      "\x1b\x1b[D\x1b[M 0%\x1b[?64;1c\x1b[1;5F\x1b[[A\x1b[8$e\xcc\x81",
  };
  for (const std::string& stream : streams) {
    // The single read is the yardstick here, so this test shows only that splitting changes
    // nothing; which keys are right is pinned by the tables above.
    std::vector<int> whole = decode(stream);
    // The cut runs from 1 to size() - 1, so neither part is empty. The gap of 10 ms is below the
    // timeouts tried above, so the parts must be joined again.
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
      SCOPED_TRACE(cut);
      EXPECT_EQ(decodeReads({{0, stream.substr(0, cut)}, {10 * ms, stream.substr(cut)}}), whole);
    }
    std::vector<Read> bytewise;
    // One byte per read, 1 ms apart: the stream as a whole takes many milliseconds, but each wait
    // is counted from the byte before and stays short.
    for (std::size_t i = 0; i < stream.size(); ++i) bytewise.push_back({static_cast<std::int64_t>(i) * ms, stream.substr(i, 1)});
    EXPECT_EQ(decodeReads(bytewise), whole);
  }
}

TEST(KeyDecoder, BackspaceWhateverTheEraseCharacter) {
  // Both 0x7F and 0x08 are Backspace whichever of them the terminal names as its erase character.
  // Another control byte becomes Backspace only if it has no meaning of its own, so ^U does and ^E
  // or CR does not. The NUL case needs the counted constructor, because a "\0" literal would
  // convert to an empty string.
  const struct {
    std::uint8_t erase;
    std::string bytes;
    int key;
  } cases[] = {
      {0x08, "\x7f", key::backspace}, {0x7F, "\x08", key::backspace}, {0x7F, "\x7f", key::backspace},
      {0x15, "\x15", key::backspace},  // ^U names no other key
      {0x05, "\x05", 0x05},            // ^E stays Ctrl-End
      {0x0D, "\r", '\r'},              // Enter stays Enter
      {0x00, std::string(1, '\0'), 0x00},
  };
  for (const auto& c : cases) {
    // Without the cast the byte would be printed as a character, often an unprintable one.
    SCOPED_TRACE(static_cast<int>(c.erase));
    EXPECT_EQ(decode(c.bytes, c.erase), std::vector<int>{c.key});
  }
}

TEST(KeyDecoder, CombiningMarkIsAKeyOfItsOwn) {
  // The mark is not merged with the letter before it, which has already been given out as a key.
  // Its key is key::combining plus the code point: CC 81 is U+0301, and CD AF below is U+036F, the
  // last of that Unicode block.
  EXPECT_EQ(decode("e\xcc\x81"), (std::vector<int>{'e', key::combining + 0x301}));
  EXPECT_EQ(decode("\xcd\xaf"), std::vector<int>{key::combining + 0x36F});
}

TEST(KeyDecoder, DeadlineSaysWhenWaitingBytesAreDecided) {
  KeyDecoder decoder(0x7F);
  EXPECT_EQ(decoder.deadline(), std::nullopt);
  decoder.feed("\x1b", 5 * ms);
  EXPECT_EQ(decoder.deadline(), 5 * ms + escapeTimeoutNanos);
  // Asking one nanosecond before the deadline must give no key and leave the Esc in place, or the
  // bytes fed next could not continue it.
  EXPECT_EQ(decoder.next(5 * ms + escapeTimeoutNanos - 1), std::nullopt);
  decoder.feed("[", 50 * ms);
  // Once [ has joined the Esc, the wait starts again from the time of that read, and the longer
  // limit for a begun sequence replaces the one for a lone Esc.
  EXPECT_EQ(decoder.deadline(), 50 * ms + sequenceTimeoutNanos);
  decoder.feed("3~", 60 * ms);
  EXPECT_EQ(decoder.next(60 * ms), key::del);
  EXPECT_TRUE(decoder.empty());
  // With the key taken nothing waits any more, so a caller has no time to wake up for and can wait
  // for input alone.
  EXPECT_EQ(decoder.deadline(), std::nullopt);
}

}  // namespace
}  // namespace timelog
