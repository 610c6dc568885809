// Names and programs without regard to case: the ASCII letters a to z as
// capitals, as the logger writes them from the keyboard. Every other byte,
// code page 437's letters too, stays as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace timelog::report {

// Eight bytes at once: a byte's top bit is set after the additions exactly
// when its low seven bits are at least 'a', or more than 'z'; a byte with
// its own top bit set is no ASCII letter.
inline std::uint64_t capitalsOfWord(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t tops = 0x80 * ones;
  const std::uint64_t low = word & ~tops;
  const std::uint64_t atLeastA = low + (0x80 - 'a') * ones;
  const std::uint64_t pastZ = low + (0x80 - 'z' - 1) * ones;
  const std::uint64_t lowerCase = atLeastA & ~pastZ & ~word & tops;
  return word ^ (lowerCase >> 2);  // 0x80 >> 2 is the case bit, 0x20
}

std::string capitalsOf(std::string_view text);

// A shell pattern that matches the capitals of the texts it matches in any
// case: its letters as capitals, but for the names of character classes
// ([:alpha:]), which fnmatch knows in small letters only.
std::string capitalsOfPattern(std::string_view pattern);

}  // namespace timelog::report
