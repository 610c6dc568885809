/*
 * Runs the edit: the records are read under a shared lock, written to a private copy, and edited
 * until the check refuses no line. The result is installed under an exclusive lock, after a fresh
 * read of the log. The copy's name is handed from step to step, since an end after a real edit
 * must leave that file and name it, while an unchanged or given-up copy is removed.
 */
#include "correcting.h"

#include "disk_text.h"
#include "edit_check.h"
#include "failure.h"
#include "journal.h"
#include "name_text.h"

namespace timelog::edit {

Correcting::Correcting(const std::string& log, Disk& disk, EditorHost& host, LockPause& pause, std::ostream& out,
                       std::ostream& err)
    : log_(log), journal_(journalNameFor(log)), disk_(disk), host_(host), pause_(pause), out_(out), err_(err) {}

// The records are copied without the log's lock: the person edits with no
// run of the logger waiting. The install finds out what changed meanwhile.
void Correcting::edit() {
  LogSnapshot copied;
  {
    OpenFile file(disk_);
    openLocked(file, LockKind::shared, copied);
  }
  // Kept to tell, when the editor fails, whether the person changed the copy.
  const std::string written = copyText(copied.records);
  const std::string copy = writeCopy(copied.records);
  const std::vector<std::string> edited = editUntilItChecks(copy, written);
  // Records are compared, not bytes, so an editor that only changes the line ends to CR LF has
  // made no change.
  if (edited == copied.records) {
    disk_.removeFile(copy);
    throw EditEnd{0, log_ + ": no changes"};
  }
  try {
    installEdit(copied, edited, copy);
  } catch (EditEnd& end) {
    // Whatever ends the run once the copy is edited keeps the edit.
    if (end.message.find(copy) == std::string::npos) {
      // A lock wait that is cancelled brings an empty message, and openLocked knows of no copy;
      // the name is added here, and the rethrow passes on the changed object.
      end.message = (end.message.empty() ? log_ + " is untouched" : end.message) + "; your copy is kept in " + copy;
    }
    throw;
  }
  disk_.removeFile(copy);
}

void Correcting::installEdit(const LogSnapshot& copied, const std::vector<std::string>& edited,
                             const std::string& copy) {
  LogSnapshot now;
  OpenFile file(disk_);
  openLocked(file, LockKind::exclusive, now);
  // A log that is now shorter gives a shorter prefix and is refused too.
  if (now.recordBytes().substr(0, copied.recordBytes().size()) != copied.recordBytes()) {
    throw EditEnd{1, log_ + ": changed by another correction while you edited; your copy is kept in " + copy};
  }
  // Records the logger appended while the copy was edited follow the edit.
  std::vector<std::string> records = edited;
  // With 10 records copied and 12 there now, the last two are added; the equal prefix ensures that
  // now has at least the copied ones.
  records.insert(records.end(), now.records.begin() + static_cast<std::ptrdiff_t>(copied.records.size()),
                 now.records.end());
  install(file.handle, records, now, std::nullopt, copy);
}

// A private file in the temporary directory, named after the log.
std::string Correcting::writeCopy(const std::vector<std::string>& records) {
  const std::string directory = host_.variable("TMPDIR").value_or("/tmp");
  // Without a slash rfind gives npos, and npos + 1 is 0: the whole name.
  const std::string base = log_.substr(log_.rfind('/') + 1);
  std::string name;
  OpenFile file(disk_);
  // Starts as EEXIST to enter the loop; a name already taken gets a new token, up to ten tries,
  // and another error ends the loop.
  int error = EEXIST;
  for (int attempt = 0; attempt < 10 && error == EEXIST; ++attempt) {
    name = directory + "/tmedit-" + host_.uniqueToken() + "-" + base + ".txt";
    error = disk_.createNew(name, file.handle);
  }
  // The mode is set before any record is written to the file.
  if (error == 0) error = disk_.setFileMode(file.handle, 0600);
  const std::string text = copyText(records);
  std::size_t done = 0;
  if (error == 0) {
    error = disk_.writeAt(file.handle, 0, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), done);
  }
  // A short write without an error is reported as a full disk.
  if (error == 0 && done != text.size()) error = ENOSPC;
  if (error != 0) {
    if (file.handle >= 0) disk_.removeFile(name);
    diskFailure(name, error);
  }
  return name;
}

// $VISUAL, else $EDITOR, else editor where there is one, else vi.
std::string Correcting::editorCommand() {
  if (auto visual = host_.variable("VISUAL")) return *visual;
  if (auto editor = host_.variable("EDITOR")) return *editor;
  return host_.commandExists("editor") ? "editor" : "vi";
}

std::vector<std::string> Correcting::editUntilItChecks(const std::string& copy, const std::string& written) {
  while (true) {
    const int status = host_.runEditor(editorCommand(), copy);
    // Read before the status is looked at, as a failed editor may still have saved changes.
    const std::string text = readText(copy);
    if (status != 0) {
      const bool edited = text != written;
      if (!edited) disk_.removeFile(copy);
      throw EditEnd{1, "the editor " + (status < 0 ? std::string("could not be run") :
                                                      "ended with status " + std::to_string(status)) +
                           "; " + log_ + " is untouched" + (edited ? "; your copy is kept in " + copy : "")};
    }
    const std::vector<std::string> lines = editedLines(text);
    if (reportCheck(copy, lines)) return lines;
    if (!host_.askable()) throw EditEnd{1, log_ + " is untouched; your copy is kept in " + copy};
    // Asks until the answer is e or x; e leaves only this loop, so the editor opens the same copy
    // again.
    while (true) {
      std::optional<std::string> answer = host_.ask("What now? (e)dit again, e(x)it without saving ");
      if (!answer) {
        throw EditEnd{host_.interrupted() ? interruptedStatus : 1,
                      log_ + " is untouched; your copy is kept in " + copy};
      }
      if (*answer == "x") {
        disk_.removeFile(copy);
        throw EditEnd{1, log_ + " is untouched"};
      }
      if (*answer == "e") break;
    }
  }
}

// Lists what the check found: the lines that are no record, then the
// anomalies as warnings. Returns whether the copy can be installed.
bool Correcting::reportCheck(const std::string& copy, const std::vector<std::string>& lines) {
  const EditCheck check = checkEdit(lines);
  const std::string shown = terminalText(copy, true);
  for (const LineFinding& finding : check.refused) err_ << shown << ":" << finding.line << ": " << finding.text << "\n";
  // Warnings are shown only when no line is refused, and they do not stop the install.
  if (!check.refused.empty()) return false;
  for (const LineFinding& finding : check.warnings) {
    err_ << "tmedit: warning: " << shown << ":" << finding.line << ": " << finding.text << "\n";
  }
  return true;
}

std::string Correcting::readText(const std::string& name) {
  std::string text;
  if (int error = readWholeFile(disk_, name, text)) diskFailure(name, error, name);
  return text;
}

}  // namespace timelog::edit
