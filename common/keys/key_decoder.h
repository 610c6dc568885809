// Turns the bytes a terminal sends into keys: characters of the PC character
// set (0-255, control codes included) and named keys above 255. What the
// terminal sends on its own (mouse events, focus events, replies, strings) is
// dropped; any other sequence that names no key becomes key::unknown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "charset.h"
#include "terminal_entry.h"

namespace timelog {

// The byte the break key (Ctrl-C) sends, a key of its own and noticed by the
// waits among the bytes typed.
inline constexpr char breakByte = '\x03';

namespace key {
inline constexpr int backspace = 256;
inline constexpr int del = 257;
inline constexpr int ins = 258;
inline constexpr int home = 259;
inline constexpr int end = 260;
inline constexpr int left = 261;
inline constexpr int right = 262;
inline constexpr int up = 263;
inline constexpr int down = 264;
inline constexpr int pageUp = 265;
inline constexpr int pageDown = 266;
inline constexpr int ctrlHome = 267;
inline constexpr int ctrlEnd = 268;
inline constexpr int ctrlLeft = 269;
inline constexpr int ctrlRight = 270;
inline constexpr int ctrlUp = 271;
inline constexpr int ctrlDown = 272;
inline constexpr int ctrlPageUp = 273;
inline constexpr int ctrlPageDown = 274;
inline constexpr int enter = 275;        // keypad Enter in application mode
inline constexpr int functionKey = 276;  // F1 to F12
// Something the keyboard sent that is no key of ours: an unknown or broken
// sequence, an Alt key, invalid UTF-8, or a character the PC character set
// lacks.
inline constexpr int unknown = 277;
// A combining mark typed on its own: combining + its code point (U+0300 to
// U+036F).
inline constexpr int combining = 0x10000;
inline constexpr int lastCombining = combining + 0x36F;
}  // namespace key

// A lone Esc is the Esc key once this long has passed with no next byte; a
// string the terminal sends ends after this long with no byte.
inline constexpr std::int64_t escapeTimeoutNanos = 100'000'000;
// Once ESC [ or ESC O (or the lead byte of a UTF-8 character) has arrived,
// the rest may take this long: slow links split sequences.
inline constexpr std::int64_t sequenceTimeoutNanos = 1'000'000'000;
// A line feed this soon after a carriage return ends the same line.
inline constexpr std::int64_t lineFeedAfterReturnNanos = 50'000'000;

// The terminfo capabilities of the keys named here (kdch1, kLFT5, ...): the
// strings an entry has for them are read at the start.
std::vector<std::string_view> keyCapabilityNames();

class KeyDecoder {
 public:
  // The entry's key strings join the built-in sequences; where one is also a
  // built-in sequence of another key, the built-in one counts.
  explicit KeyDecoder(std::uint8_t eraseCharacter, Charset charset = Charset::utf8, const TerminalEntry& entry = {});
  // Bytes that arrived at `now` (monotonic nanoseconds).
  void feed(std::string_view bytes, std::int64_t now);
  // The next whole key, if the bytes so far make one by `now`.
  std::optional<int> next(std::int64_t now);
  // When the bytes waiting are decided if no more arrive; none if none wait.
  std::optional<std::int64_t> deadline() const;
  bool empty() const { return bytes_.empty(); }

 private:
  struct Scan;
  Scan scan(std::int64_t now) const;
  Scan scanEscape(std::int64_t now) const;
  Scan scanControlSequence(std::size_t start, std::int64_t now) const;
  Scan scanCharacter(std::size_t start, bool alt, std::int64_t now) const;
  Scan scanString(std::int64_t now) const;
  std::int64_t at(std::size_t index) const { return arrivals_[index]; }
  int lookUp(std::string_view sequence) const;
  bool isErase(unsigned char byte) const;
  void consume(std::size_t count);

  std::uint8_t erase_;
  Charset charset_;
  // The entry's keys that begin with ESC, the ESC taken off, and the one
  // byte its Backspace sends.
  std::vector<std::pair<std::string, int>> entrySequences_;
  std::optional<std::uint8_t> entryBackspace_;
  std::string bytes_;
  std::vector<std::int64_t> arrivals_;  // when each byte of bytes_ arrived
  bool inString_ = false;                // inside a string the terminal sends
  std::int64_t stringByteAt_ = 0;        // when its last byte arrived
  std::optional<std::int64_t> returnAt_;  // a carriage return was the last byte taken
};

}  // namespace timelog
