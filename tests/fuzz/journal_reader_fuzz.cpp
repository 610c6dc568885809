// readJournal on any text: its findings hold together, and a journal it
// reads whole is written back by entryText as the same corrections.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "journal.h"

using namespace timelog;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const JournalRead read = readJournal(text);
  if (read.badLine && *read.badLine < 1) std::abort();
  if (read.torn && read.badLine) std::abort();
  for (std::size_t i = 0; i < read.corrections.size(); ++i) {
    if (read.corrections[i].number != static_cast<int>(i + 1)) std::abort();
  }
  // A journal read whole is written back as the same corrections: each
  // entry, with its mark after it when it was not installed. An entry cut
  // short and marked has no hunks to write back.
  const bool whole = std::none_of(read.corrections.begin(), read.corrections.end(),
                                  [](const Correction& c) { return !c.installed && c.hunks.empty(); });
  if (!read.badLine && !read.torn && whole) {
    std::string again;
    for (Correction correction : read.corrections) {
      const bool installed = correction.installed;
      correction.installed = true;
      if (journalRefusal(correction)) std::abort();
      again += entryText(correction);
      if (!installed) again += notInstalledText(correction.number);
    }
    const JournalRead reread = readJournal(again);
    if (reread.badLine || reread.torn || !(reread.corrections == read.corrections)) std::abort();
  }
  for (int number : inForce(read)) {
    if (number < 1 || number > static_cast<int>(read.corrections.size())) std::abort();
  }
  return 0;
}
