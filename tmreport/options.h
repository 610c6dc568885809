// The command line of tmreport.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "clock.h"
#include "group_key.h"

namespace timelog::report {

struct WriterFormat;

enum class ColourWhen { automatic, always, never };

struct ReportOptions {
  std::vector<std::string> files;  // "-" is standard input
  std::optional<std::int64_t> from;  // day numbers, both inclusive
  std::optional<std::int64_t> to;
  std::optional<std::string> namePattern;
  std::optional<std::string> programPattern;
  std::vector<GroupKey> by{groupKeyNamed("month")};
  int yearStartMonth = 1;
  int yearStartDay = 1;
  const WriterFormat* format = nullptr;  // set by parseArguments: text unless another is asked for
  bool records = false;
  bool check = false;
  bool chart = false;
  bool fill = false;  // the periods of a date key with no use as rows of zeros
  ColourWhen colour = ColourWhen::automatic;
  bool strict = false;
  int windows = 0;
  unsigned threads = 0;    // 0: by the logs' size
  bool commonPath = true;  // take the fast reader for lines in the common form
  std::size_t chunkSize = std::size_t{1} << 20;  // bytes a thread reads at a time
  bool utf8 = false;       // the locale's character set is UTF-8: how names are shown on stderr

  LabelContext labelContext() const { return {yearStartMonth, yearStartDay, files}; }
  // Whether the groups are files, so that no file has a total of its own.
  bool groupedByFile() const;
};

// The options from the arguments (without the program's name), or the exit status when the run ends here: 0 after --help or
// --version (printed on `out`), 2 after a usage error (reported on `err`). The clock gives today, for the periods
// named from it.
std::variant<ReportOptions, int> parseArguments(const std::vector<std::string>& args, Clock& clock, std::ostream& out,
                                                std::ostream& err);

}  // namespace timelog::report
