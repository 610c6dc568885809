#include "selection.h"

#include <fnmatch.h>

#include "code_page.h"
#include "letter_case.h"

namespace timelog::report {

SelectionTest::SelectionTest(const Selection& selection) : days_(selection.days) {
  if (selection.namePattern) namePattern_ = capitalsOfPattern(*selection.namePattern);
  if (selection.programPattern) programPattern_ = capitalsOfPattern(*selection.programPattern);
}

bool SelectionTest::match(const std::string& pattern, std::string_view text, MatchCache& cache) {
  // The pattern's letters are capitals already.
  bool match = ::fnmatch(pattern.c_str(), capitalsOf(utf8OfCodePageText(text)).c_str(), 0) == 0;
  if (cache.size() < 100000) cache.emplace(std::string(text), match);
  return match;
}

}  // namespace timelog::report
