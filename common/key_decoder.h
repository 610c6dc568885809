// Turns the bytes a terminal sends into keys: characters of the PC character
// set (0-255, control codes included) and named keys above 255.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace timelog {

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
inline constexpr int functionKey = 276;  // F1 to F12, with or without modifiers
// Something the keyboard sent that is no key of ours: an unknown or broken
// sequence, invalid UTF-8, or a character the PC character set lacks.
inline constexpr int unknown = 277;
}  // namespace key

// How long a lone Esc waits for the rest of a sequence.
inline constexpr std::int64_t escapeTimeoutNanos = 40'000'000;

class KeyDecoder {
 public:
  explicit KeyDecoder(std::uint8_t eraseCharacter) : erase_(eraseCharacter) {}
  void feed(std::string_view bytes, std::int64_t now);
  // The next whole key, if the bytes so far make one by `now`.
  std::optional<int> next(std::int64_t now);
  // When an incomplete sequence began, if one is waiting.
  std::optional<std::int64_t> pendingSince() const;
  bool empty() const { return buffer_.empty(); }

 private:
  std::uint8_t erase_;
  std::string buffer_;
  std::int64_t since_ = 0;
};

}  // namespace timelog
