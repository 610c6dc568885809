/*
 * Answers the help and version options for a program and turns down other arguments. An empty
 * result tells the caller to run normally; a number is the exit status to end with.
 */
#include "command_line.h"

#include <cstdio>
#include <string>

#ifndef TIMELOG_VERSION
#define TIMELOG_VERSION "unknown"
#endif

namespace timelog {

std::string versionLine(std::string_view name) { return std::string(name) + " " + TIMELOG_VERSION + "\n"; }

std::optional<int> answerCommandLine(int argc, const char* const* argv, std::string_view name,
                                     std::string_view usage) {
  if (argc <= 1) return std::nullopt;
  std::string_view option = argv[1];
  std::string text;
  if (argc == 2 && (option == "--help" || option == "-h")) {
    text = std::string(usage);
  } else if (argc == 2 && (option == "--version" || option == "-V")) {
    text = versionLine(name);
  } else {
    // Reached also when a valid option has something after it: "--help x" is refused, and the
    // message names "--help".
    std::string message = std::string(name) + ": unexpected argument '" + std::string(option) + "'\n" +
                          "usage: " + std::string(name) + " [--help | --version]\n";
    std::fwrite(message.data(), 1, message.size(), stderr);
    return exitUsage;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Output is buffered, so a failed write, as on a full disk, may show only at the flush.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace timelog
