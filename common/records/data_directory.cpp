#include "data_directory.h"

#include "name_text.h"

namespace timelog {

std::string dataFilePath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::optional<std::string> dataDirectoryProblem(Disk& disk, std::string_view program, const std::string& directory) {
  if (directory.empty()) return std::nullopt;
  const int error = disk.searchDirectory(directory);
  if (error == 0) return std::nullopt;
  // A control character or an invalid byte of the value shows as '?'.
  return std::string(program) + ": " + dataDirectoryVariable + " '" + terminalText(directory, true) +
         "': " + errorText(error);
}

}  // namespace timelog
