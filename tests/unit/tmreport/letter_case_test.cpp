#include "letter_case.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace timelog::report {
namespace {

// The capitals of every byte in every place of an 8-byte word, against the
// plain rule.
TEST(LetterCase, CapitalsOfEveryByte) {
  std::string bytes;
  for (int repeat = 0; repeat < 9; ++repeat) {
    for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  }
  std::string expected = bytes;
  for (char& c : expected) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (std::size_t offset = 0; offset < 8; ++offset) EXPECT_EQ(capitalsOf(bytes.substr(offset)), expected.substr(offset));
}

// Each byte value at each of the 8 places of a word, the other 7 bytes all
// one of the bytes where a carry or a borrow between bytes would show: the
// word's capitals are its bytes' capitals, each byte on its own.
TEST(LetterCase, WordsByteByByte) {
  auto capital = [](std::uint64_t byte) { return byte >= 'a' && byte <= 'z' ? byte - 0x20 : byte; };
  for (std::uint64_t around : {0x00, 0x40, 0x41, 0x5A, 0x60, 0x61, 0x7A, 0x7B, 0x7F, 0x80, 0xC1, 0xE1, 0xFA, 0xFF}) {
    for (int place = 0; place < 8; ++place) {
      for (std::uint64_t byte = 0; byte < 256; ++byte) {
        std::uint64_t word = 0;
        std::uint64_t expected = 0;
        for (int i = 0; i < 8; ++i) {
          const std::uint64_t b = i == place ? byte : around;
          word |= b << (8 * i);
          expected |= capital(b) << (8 * i);
        }
        const std::uint64_t got = capitalsOfWord(word);
        if (got != expected) {
          ADD_FAILURE() << std::hex << "capitals of " << word << ": " << got << ", want " << expected;
          return;
        }
      }
    }
  }
}

// A pattern's capitals, and that they match the capitals of a text in any
// case and not those of another: the letters of a bracket and of a range
// folded, the names of its character classes not, a ']' first in a bracket
// (after '!' or '^') one of its characters, an escaped '[' no bracket.
TEST(LetterCase, PatternsAsCapitals) {
  const struct {
    const char* pattern;
    const char* capitals;
    const char* matches;  // nullptr: the pattern is not a whole one
    const char* misses;
  } cases[] = {
      {"js", "JS", "jS", "jt"},
      {"j*", "J*", "Js", "s"},
      {"[a-c]?", "[A-C]?", "bX", "dx"},
      {"[!a]b", "[!A]B", "cb", "Ab"},
      {"[[:alpha:]]s", "[[:alpha:]]S", "js", "1s"},
      {"[[:alpha:][:digit:]]x", "[[:alpha:][:digit:]]X", "7x", "_x"},
      {"[a[:digit:]b]", "[A[:digit:]B]", "b", "c"},
      {"[[:space:]]*z", "[[:space:]]*Z", " az", "az"},
      {"[]a]*", "[]A]*", "]zz", "bzz"},
      {"[]_[:digit:]]z", "[]_[:digit:]]Z", "_z", "az"},
      {"[!]a[:digit:]]s", "[!]A[:digit:]]S", "js", "as"},
      {"[^]a[:digit:]]s", "[^]A[:digit:]]S", "js", "7s"},
      {"\\j?", "\\J?", "jx", "j"},
      {"\\[a]", "\\[A]", "[a]", "a"},
      // Outside a bracket "[:alpha:]" is a bracket of its letters.
      {"[:alpha:]", "[:ALPHA:]", "h", "b"},
      // Not a letter of a to z: as written.
      {"\xC3\xA4*", "\xC3\xA4*", "\xC3\xA4" "b", "\xC3\x84" "b"},
      {"[[:alpha", "[[:ALPHA", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    const std::string capitals = capitalsOfPattern(c.pattern);
    EXPECT_EQ(capitals, c.capitals);
    if (c.matches == nullptr) continue;
    EXPECT_EQ(::fnmatch(capitals.c_str(), capitalsOf(c.matches).c_str(), 0), 0) << c.matches;
    EXPECT_EQ(::fnmatch(capitals.c_str(), capitalsOf(c.misses).c_str(), 0), FNM_NOMATCH) << c.misses;
  }
}

}  // namespace
}  // namespace timelog::report
