// Which records a statement counts: the selected days, and shell patterns
// of the names and programs matched in any case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "period.h"
#include "usage_log_reader.h"

namespace timelog::report {

struct Selection {
  DayRange days;  // both ends inclusive; an open end is none
  std::optional<std::string> namePattern;
  std::optional<std::string> programPattern;
};

// Whether a text matched a pattern, looked up by the text as it stands in
// the read buffer, without a copy.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using MatchCache = std::unordered_map<std::string, bool, TextHash, std::equal_to<>>;

// The test of a selection, one per thread: each name and program is matched
// once, and the answer kept.
class SelectionTest {
 public:
  explicit SelectionTest(const Selection& selection);

  [[gnu::always_inline]] bool selected(const LogRecord& record) {
    if (days_.first && record.day < *days_.first) return false;
    if (days_.last && record.day > *days_.last) return false;
    return matches(namePattern_, record.userName, nameMatches_) &&
           matches(programPattern_, record.programName, programMatches_);
  }

 private:
  [[gnu::always_inline]] bool matches(const std::optional<std::string>& pattern, std::string_view text,
                                      MatchCache& cache) {
    if (!pattern) return true;
    auto found = cache.find(text);
    if (found != cache.end()) return found->second;
    return match(*pattern, text, cache);
  }
  static bool match(const std::string& pattern, std::string_view text, MatchCache& cache);

  const DayRange days_;
  std::optional<std::string> namePattern_;  // in capitals, as the texts are matched
  std::optional<std::string> programPattern_;
  MatchCache nameMatches_;
  MatchCache programMatches_;
};

}  // namespace timelog::report
