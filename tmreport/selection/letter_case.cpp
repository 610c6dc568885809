#include "letter_case.h"

#include <algorithm>
#include <cstring>

namespace timelog::report {

std::string capitalsOf(std::string_view text) {
  std::string capitals(text);
  for (std::size_t i = 0; i < capitals.size(); i += 8) {
    const std::size_t length = std::min<std::size_t>(8, capitals.size() - i);
    std::uint64_t word = 0;
    std::memcpy(&word, capitals.data() + i, length);
    word = capitalsOfWord(word);
    std::memcpy(capitals.data() + i, &word, length);
  }
  return capitals;
}

std::string capitalsOfPattern(std::string_view pattern) {
  std::string capitals;
  bool inBracket = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (inBracket && c == '[' && next == ':') {
      const std::size_t end = pattern.find(":]", i + 2);
      if (end != std::string_view::npos) {
        capitals.append(pattern.substr(i, end + 2 - i));
        i = end + 1;
        continue;
      }
    }
    if (!inBracket && c == '\\' && i + 1 < pattern.size()) {
      // An escaped '[' opens no bracket expression.
      capitals += c;
      capitals += capitalsOf(pattern.substr(++i, 1));
      continue;
    }
    if (!inBracket && c == '[') {
      inBracket = true;
      // A ']' first in the bracket, after its '!' or '^' if any, is one of its characters.
      std::size_t first = next == '!' || next == '^' ? i + 2 : i + 1;
      if (first < pattern.size() && pattern[first] == ']') ++first;
      capitals.append(pattern.substr(i, first - i));
      i = first - 1;
      continue;
    }
    if (inBracket && c == ']') inBracket = false;
    capitals += capitalsOf(pattern.substr(i, 1));
  }
  return capitals;
}

}  // namespace timelog::report
