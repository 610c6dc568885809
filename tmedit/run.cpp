/*
 * Reads the command line, finds the log and runs one undo or edit on it. Arguments are handled in
 * order, so help, version or an unknown option ends the run before later arguments are looked at.
 * With no log named, the data directory from the environment supplies it. An early end arrives as
 * an EditEnd, which is turned here into a message and the exit status.
 */
#include "run.h"

#include "command_line.h"
#include "correcting.h"
#include "data_directory.h"
#include "name_text.h"
#include "usage_log.h"

namespace timelog::edit {

namespace {

constexpr const char* usageText =
    "Usage: tmedit [--undo] [LOG]\n"
    "Corrects the usage log (default PRGTIM.DTA) in your editor: its records are\n"
    "copied to a private file, one a line, $VISUAL or $EDITOR (else editor, else\n"
    "vi) edits them, the copy is checked as tmreport --check checks a log, and the\n"
    "corrected log is installed under the log's lock, with every record appended\n"
    "meanwhile kept. Each correction is first recorded in the journal beside the\n"
    "log (PRGTIM.JNL).\n"
    "\n"
    "  --undo         take back the last correction still in force\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Exit status: 0 installed or no change, 1 refused or failed with the log\n"
    "untouched, 2 a usage error, 130 after Ctrl-C. See tmedit(1).\n";

int usageError(std::ostream& err, const std::string& message) {
  err << "tmedit: " << message << "\nTry 'tmedit --help' for more information.\n";
  return exitUsage;
}

}  // namespace

int runTmedit(const std::vector<std::string>& args, Disk& disk, EditorHost& host, LockPause& pause, std::ostream& out,
              std::ostream& err) {
  bool undo = false;
  bool optionsEnded = false;
  std::vector<std::string> logs;
  for (const std::string& arg : args) {
    // An empty argument and a lone - count as names, and after -- everything does.
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      logs.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      // Help that cannot be written is a failure: the flush is part of the test.
      return out << usageText && out.flush() ? 0 : 1;
    } else if (arg == "-V" || arg == "--version") {
      return out << versionLine("tmedit") && out.flush() ? 0 : 1;
    } else if (arg == "--undo") {
      undo = true;
    } else {
      return usageError(err, "unknown option '" + terminalText(arg, true) + "'");
    }
  }
  if (logs.size() > 1) return usageError(err, "one log at a time");
  // No log named: the usage log in TIMELOG_DIR, or in the current directory.
  const std::string directory = logs.empty() ? host.variable(dataDirectoryVariable).value_or("") : "";
  if (auto problem = dataDirectoryProblem(disk, "tmedit", directory)) {
    err << *problem << "\n";
    return dataDirectoryStatus;
  }
  const std::string log = logs.empty() ? dataFilePath(directory, usageLogFileName) : logs[0];
  // The option loop lets - through as a name; it is refused here.
  if (log == "-") return usageError(err, "a log to correct must be a file, not standard input");
  try {
    Correcting correcting(log, disk, host, pause, out, err);
    if (undo) {
      correcting.undo();
    } else {
      correcting.edit();
    }
    // Reached after an install; an edit without changes comes through the catch with status 0.
    return 0;
  } catch (const EditEnd& end) {
    // No message is set when undo's wait for the lock is cancelled: only the status tells.
    if (!end.message.empty()) err << "tmedit: " << terminalText(end.message, true) << "\n";
    return end.status;
  }
}

}  // namespace timelog::edit
