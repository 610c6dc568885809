/*
 * Puts a changed list of records into the log, for an edit or an undo. openLocked opens, locks and
 * reads the log; install then settles the journal, records the difference there and replaces the
 * log. The caller keeps its OpenFile until install is done, so the handle stays open through the
 * whole sequence. A failure is thrown as an EditEnd with the exit status and the message.
 */
#include "correcting.h"

#include <cerrno>

#include "failure.h"
#include "record_diff.h"
#include "replace_file.h"

namespace timelog::edit {

namespace {

constexpr int openAttempts = 3;
constexpr const char* waitingNotice = ": another run is writing it (Ctrl-C to quit)";

}  // namespace

// Opens the log, refusing what the logger refuses (a link, a file with other
// names, data after the end mark), and reads it under the lock. A log
// replaced while this run waited for the lock is opened again.
void Correcting::openLocked(OpenFile& file, LockKind kind, LogSnapshot& snapshot) {
  for (int attempt = 0; attempt < openAttempts; ++attempt) {
    int error = disk_.openExisting(log_, kind == LockKind::exclusive, file.handle);
    if (error == ELOOP) throw EditEnd{1, log_ + ": is a symbolic link; correct the file it names"};
    if (error != 0) diskFailure(log_, error);
    std::uint64_t links = 0;
    if ((error = disk_.linkCount(file.handle, links)) != 0) diskFailure(log_, error);
    if (links > 1) throw EditEnd{1, log_ + ": has other hard links; a corrected log would leave them behind"};
    PausedLockWait wait(pause_, [&] { err_ << "Waiting for " << log_ << waitingNotice << "\n" << std::flush; });
    error = waitForLock(disk_, file.handle, kind, &wait);
    if (error == ECANCELED) throw EditEnd{interruptedStatus, ""};
    bool linked = false;
    // A run that held the lock may have put a new file under this name; a lock on the old one
    // would then guard nothing.
    if (error == 0) error = disk_.stillLinked(file.handle, log_, Links::refused, linked);
    if (error != 0) diskFailure(log_, error);
    if (!linked) {
      file.close();
      continue;
    }
    error = readSnapshot(disk_, file.handle, snapshot);
    if (error == EDATA_AFTER_MARK) {
      throw EditEnd{1, log_ + ": data after the end mark at byte " + std::to_string(snapshot.end.hiddenAt) +
                           " (run tmreport --check)"};
    }
    if (error != 0) diskFailure(log_, error);
    return;
  }
  // Each of the three attempts found the log replaced.
  diskFailure(log_, EAGAIN);
}

// Under the log's lock: the journal first, fsynced, then the log replaced
// whole. An entry whose install fails is marked at once, or else by the
// next run.
void Correcting::install(int handle, const std::vector<std::string>& records, const LogSnapshot& now,
                         std::optional<int> undoes, const std::string& keptCopy) {
  const JournalRead journal = settledJournal(now);
  Correction correction;
  // Numbers count from 1 and entries not installed keep theirs, so number n is at index n - 1, as
  // undo relies on; after four entries comes 5.
  correction.number = static_cast<int>(journal.corrections.size()) + 1;
  correction.log = log_;
  correction.date = host_.localTime();
  correction.user = host_.userName();
  correction.undoes = undoes;
  // Taken against the log as just read under the lock, not as first copied, so the entry describes
  // what this install changes.
  correction.hunks = differences(now.records, records);
  if (auto refusal = journalRefusal(correction)) {
    throw EditEnd{1, journal_ + ": " + *refusal + "; " + log_ + " is untouched" +
                         (keptCopy.empty() ? "" : "; your copy is kept in " + keptCopy)};
  }
  // Comes before the journal entry: if it fails, no entry has to be marked.
  if (int error = removeLeftovers(disk_, log_)) diskFailure(log_, error, keptCopy);
  appendToJournal(entryText(correction));
  const Replacement replaced = replaceFile(disk_, log_, handle, logBytes(records));
  if (!replaced.installed) {
    appendToJournal(notInstalledText(correction.number));
    diskFailure(log_, replaced.error, keptCopy);
  }
  // The new log is in place by now, so an error is only a warning and the run still succeeds.
  if (replaced.error != 0) {
    err_ << "tmedit: warning: " << log_ << ": " << errorText(replaced.error)
         << " after the install (a power cut may still take it back)\n";
  }
  err_ << "tmedit: " << log_ << ": correction " << correction.number << " installed, recorded in " << journal_
       << "\n";
}

void Correcting::undo() {
  LogSnapshot now;
  OpenFile file(disk_);
  openLocked(file, LockKind::exclusive, now);
  const JournalRead journal = settledJournal(now);
  const std::optional<int> last = lastInForce(journal);
  if (!last) throw EditEnd{1, journal_ + ": no correction to undo"};
  const Correction& undone = journal.corrections[static_cast<std::size_t>(*last - 1)];
  // The reversed hunks are applied to the log as it is now; refusedAt is set where it no longer
  // fits them.
  const Applied back = applyHunks(now.records, reversed(undone.hunks));
  if (back.refusedAt) {
    throw EditEnd{1, log_ + ": correction " + std::to_string(*last) + " cannot be undone: line " +
                         std::to_string(*back.refusedAt) + " is no longer as it wrote it"};
  }
  // An undo is a correction of its own: undoing 3, the newest of three, writes entry 4 with undoes
  // set to 3. There is no edited copy to name.
  install(file.handle, back.records, now, *last, {});
}

// Does not return, so callers go on only when there was no error.
[[noreturn]] void Correcting::diskFailure(const std::string& name, int error, const std::string& keptCopy) {
  throw EditEnd{1, name + ": " + errorText(error) + "; " + log_ + " is untouched" +
                       (keptCopy.empty() ? "" : "; your copy is kept in " + keptCopy)};
}

}  // namespace timelog::edit
