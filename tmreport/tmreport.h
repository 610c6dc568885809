// tmreport: the business-use statement of one or more usage logs.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace timelog::report {

// What the program knows of where its output goes.
struct OutputSetting {
  bool terminal = false;  // standard output is a terminal: chart and colour
  bool utf8 = false;      // the locale's character set is UTF-8
  int columns = 80;       // the width to fit a chart to
  bool noColour = false;  // NO_COLOR is set and not empty
};

// How the logs are read, which never changes a result: the fast reader for
// lines in the common form, and the bytes a thread takes at a time.
struct ReadingSetting {
  bool commonPath = true;
  std::size_t chunkSize = std::size_t{1} << 20;
};

// Runs tmreport with its arguments (without the program name); "-" reads
// `input`. Returns the exit status.
int runTmreport(const std::vector<std::string>& args, int input, std::ostream& out, std::ostream& err,
                const OutputSetting& setting, const ReadingSetting& reading = {});

}  // namespace timelog::report
