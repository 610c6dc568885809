// The command line of tmreport: what it asks for, as plain values.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "clock.h"
#include "reading.h"
#include "writer.h"

namespace timelog::report {

struct ReportOptions {
  StatementRequest request;     // the logs, which records count, and the statement's shape
  std::string format = "text";  // the name of one of writerFormats()
  bool chart = false;
  ColourWhen colour = ColourWhen::automatic;
  bool strict = false;
  unsigned threads = 0;  // 0: by the logs' size
  StatementFace face;    // its preparation read from the clock as the options are
  bool defaultLog = false;  // no log named: the usage log of TIMELOG_DIR (or the current directory)
};

// The options from the arguments (without the program's name), or the exit status when the run ends here: 0 after --help or
// --version (printed on `out`), 2 after a usage error (reported on `err`). The clock gives today, for the periods
// named from it.
std::variant<ReportOptions, int> parseArguments(const std::vector<std::string>& args, Clock& clock, std::ostream& out,
                                                std::ostream& err);

}  // namespace timelog::report
