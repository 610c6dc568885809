// One run of tmedit: the log read, the copy edited until it checks, and the
// correction installed; or the last correction undone. Whatever ends the
// run early is thrown as an EditEnd where it happens, and runTmedit reports
// it; every file is closed on the way out.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "disk.h"
#include "editor_host.h"
#include "file_lock.h"
#include "journal.h"
#include "log_copy.h"

namespace timelog::edit {

inline constexpr int interruptedStatus = 130;

struct EditEnd {
  int status = 1;
  std::string message;  // after "tmedit: "; none for nothing to say
};

// A handle closed when it goes.
class OpenFile {
 public:
  explicit OpenFile(Disk& disk) : disk_(disk) {}
  ~OpenFile() { close(); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  void close() {
    if (handle >= 0) disk_.close(handle);
    handle = -1;
  }
  int handle = -1;

 private:
  Disk& disk_;
};

class Correcting {
 public:
  Correcting(const std::string& log, Disk& disk, EditorHost& host, LockPause& pause, std::ostream& out,
             std::ostream& err);
  void edit();
  void undo();

 private:
  // editing.cpp
  std::string writeCopy(const std::vector<std::string>& records);
  std::vector<std::string> editUntilItChecks(const std::string& copy, const std::string& written);
  std::string editorCommand();
  std::string readText(const std::string& name);
  bool reportCheck(const std::string& copy, const std::vector<std::string>& lines);
  // installing.cpp
  void installEdit(const LogSnapshot& copied, const std::vector<std::string>& edited, const std::string& copy);
  void openLocked(OpenFile& file, LockKind kind, LogSnapshot& snapshot);
  void install(int handle, const std::vector<std::string>& records, const LogSnapshot& now,
               std::optional<int> undoes, const std::string& keptCopy);
  JournalRead settledJournal(const LogSnapshot& now);
  void appendToJournal(const std::string& text);
  [[noreturn]] void diskFailure(const std::string& name, int error, const std::string& keptCopy = {});

  const std::string log_;
  const std::string journal_;
  Disk& disk_;
  EditorHost& host_;
  LockPause& pause_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace timelog::edit
