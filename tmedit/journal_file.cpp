#include "correcting.h"

#include <algorithm>
#include <cerrno>

#include "disk_text.h"
#include "failure.h"

namespace timelog::edit {

namespace {

// Whether the log is as it was before the correction: the records it
// removed stand where they were, and those it added do not stand where it
// put them. A correction that only removed records leaves the second test
// nothing to look at: the first decides. A log changed since in another way
// is taken to show the correction, so that the journal is never marked by a
// guess.
bool notLanded(const LogSnapshot& log, const Correction& correction) {
  const bool removedStand = !applyHunks(log.records, correction.hunks).refusedAt;
  const bool addedStand = !applyHunks(log.records, reversed(correction.hunks)).refusedAt;
  const bool addsNone = std::all_of(correction.hunks.begin(), correction.hunks.end(),
                                    [](const Hunk& hunk) { return hunk.added.empty(); });
  return removedStand && (!addedStand || addsNone);
}

}  // namespace

// The journal read, and a last entry the log does not show marked as not
// installed: an entry cut short by a crash, or one whose install did not
// land. Only the last can be such, as each run settles it before it writes.
JournalRead Correcting::settledJournal(const LogSnapshot& now) {
  std::string text;
  if (int error = readWholeFile(disk_, journal_, text); error != 0 && error != ENOENT) diskFailure(journal_, error);
  JournalRead journal = readJournal(text);
  if (journal.torn) {
    appendToJournal((journal.torn->lineEndFirst ? "\n" : "") + notInstalledText(journal.torn->number));
  } else if (journal.badLine) {
    throw EditEnd{1, journal_ + ":" + std::to_string(*journal.badLine) + ": " + journal.badReason + "; " + log_ +
                         " is untouched"};
  } else if (!journal.corrections.empty() && journal.corrections.back().installed &&
             notLanded(now, journal.corrections.back())) {
    appendToJournal(notInstalledText(journal.corrections.back().number));
  } else {
    return journal;
  }
  if (!journal.corrections.empty()) journal.corrections.back().installed = false;
  return journal;
}

// Appends at the journal's end and makes it durable; a journal made here is
// made durable in its directory too.
void Correcting::appendToJournal(const std::string& text) {
  OpenFile file(disk_);
  bool created = false;
  int error = disk_.openExisting(journal_, true, file.handle);
  if (error == ENOENT) {
    error = disk_.createNew(journal_, file.handle);
    created = error == 0;
  }
  std::int64_t length = 0;
  if (error == 0) error = disk_.fileSize(file.handle, length);
  std::size_t done = 0;
  if (error == 0) {
    error = disk_.writeAt(file.handle, length, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), done);
  }
  if (error == 0 && done != text.size()) error = ENOSPC;
  if (error == 0) error = disk_.sync(file.handle);
  if (error == 0 && created) error = disk_.syncDirectoryOf(journal_);
  if (error != 0) diskFailure(journal_, error);
}

}  // namespace timelog::edit
