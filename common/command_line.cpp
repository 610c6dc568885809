/*
 * Answers a lone --help or --version on standard output; any other arguments give an empty result
 * and print nothing.
 */
#include "command_line.h"

#include <cstdio>
#include <string>

#ifndef TIMELOG_VERSION
#define TIMELOG_VERSION "unknown"
#endif

namespace timelog {

std::optional<int> answerStandardOption(int argc, const char* const* argv, std::string_view usage) {
  if (argc != 2) return std::nullopt;
  std::string_view option = argv[1];
  std::string_view name = argv[0];
  // Only what follows the last slash is kept, so /usr/bin/tool prints as tool.
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string text;
  if (option == "--help") {
    text = std::string(usage);
  } else if (option == "--version") {
    text = std::string(name) + " " + TIMELOG_VERSION + "\n";
  } else {
    return std::nullopt;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Flushing here lets a failed write show in the exit status.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace timelog
