// What correcting a log needs of the machine beside its disk: the person's
// editor, a question asked on the terminal, the environment, who the person
// is and the time. The real machine and the test machine both implement it.
#pragma once

#include <optional>
#include <string>

namespace timelog {

class EditorHost {
 public:
  virtual ~EditorHost() = default;
  // Runs `command` through the shell with the file's name as its argument,
  // and waits for it: its exit status, or -1 when it could not be run.
  virtual int runEditor(const std::string& command, const std::string& file) = 0;
  // Whether a command of that name is found on the PATH.
  virtual bool commandExists(const std::string& name) = 0;
  // Whether a person answers on standard input (it is a terminal).
  virtual bool askable() = 0;
  // Writes the question and reads one line of answer; nothing at the end of
  // the input or after Ctrl-C.
  virtual std::optional<std::string> ask(const std::string& question) = 0;
  // Whether Ctrl-C ended the last question or wait.
  virtual bool interrupted() = 0;
  // An environment variable, set and not empty.
  virtual std::optional<std::string> variable(const std::string& name) = 0;
  // The person's login name.
  virtual std::string userName() = 0;
  // Now in local time with its offset from UTC: "2027-01-04 10:12:03 +0100".
  virtual std::string localTime() = 0;
  // A text that makes a temporary file's name unique to this run.
  virtual std::string uniqueToken() = 0;
};

}  // namespace timelog
