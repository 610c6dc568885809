/*
 * Turns chunks of log lines into sums by group, file and day, each thread adding into a Tally of
 * its own, so adding takes no lock. tallyChunk reads a line, checks it if asked, filters it by day
 * and by the name and program patterns, and adds what remains, while findings tied to line order
 * go into the chunk's ChunkFindings. The sums pile up over all chunks a Tally is given, and
 * mergeInto adds them to the common totals after its last chunk.
 */
#include "tally.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstring>

#include "code_page.h"
#include "letter_case.h"

namespace timelog::report {

namespace {

// Keys are whole 8-byte words.
std::uint64_t word(const char* at) {
  std::uint64_t value;
  // The copy works at any alignment but takes all 8 bytes, so a key whose length is not a multiple
  // of 8 would be read past its end.
  std::memcpy(&value, at, 8);
  return value;
}

bool sameWords(const char* a, const char* b, std::size_t length) {
  for (std::size_t i = 0; i < length; i += 8) {
    if (word(a + i) != word(b + i)) return false;
  }
  return true;
}

std::uint64_t hashOf(std::string_view key) {
  std::uint64_t hash = key.size();
  for (std::size_t i = 0; i < key.size(); i += 8) {
    hash = (hash ^ word(key.data() + i)) * 0x9E3779B97F4A7C15ULL;
    // The low bits of a product depend only on the low bits of its factors, and the table's mask
    // picks low bits, so the high ones are folded down here.
    hash ^= hash >> 29;
  }
  return hash;
}

ListedRecord listedOf(const LogRecord& record, std::int64_t line) {
  return {line,
          record.day,
          record.startMinute,
          std::string(record.userName),
          std::string(record.programName),
          std::string(record.comments),
          record.business,
          record.nonBusiness};
}

}  // namespace

// Finds the key's sums by linear probing, or adds empty ones. The reference holds only until the
// next call, which may move the entries.
[[gnu::always_inline]] inline Sums& GroupTable::at(std::string_view key) {
  // Keeps at least half the slots free, so the probe below always meets a free one and ends. With
  // 64 slots, a call that finds 32 entries grows the table first, as 33 * 2 > 64.
  if ((entries_.size() + 1) * 2 > slots_.size()) grow();
  const std::uint64_t hash = hashOf(key);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.entry == 0) {
      // The pool's size is the key's offset only before the append, and the entry count is index +
      // 1 only after the push.
      entries_.push_back({hash, pool_.size(), key.size(), Sums{}});
      pool_.append(key);
      slot = {hash, entries_.size()};
      return entries_.back().sums;
    }
    if (slot.hash == hash) {
      Entry& entry = entries_[slot.entry - 1];
      if (entry.length == key.size() && sameWords(pool_.data() + entry.offset, key.data(), key.size())) {
        return entry.sums;
      }
    }
  }
}

void GroupTable::grow() {
  // Sizes run 64, 128, 256 and so on; a power of two is what lets size - 1 serve as the mask.
  std::vector<Slot> slots(std::max<std::size_t>(64, slots_.size() * 2));
  const std::size_t mask = slots.size() - 1;
  for (std::size_t e = 0; e < entries_.size(); ++e) {
    std::size_t i = entries_[e].hash & mask;
    while (slots[i].entry != 0) i = (i + 1) & mask;
    slots[i] = {entries_[e].hash, e + 1};
  }
  slots_ = std::move(slots);
}

Tally::Tally(const ReportOptions& options, std::size_t files)
    : options_(options),
      lineReader_(options.commonPath),
      keys_(options.by, options.yearStartMonth, options.yearStartDay),
      files_(files) {
  if (options.namePattern) namePattern_ = capitalsOfPattern(*options.namePattern);
  if (options.programPattern) programPattern_ = capitalsOfPattern(*options.programPattern);
}

[[gnu::always_inline]] inline bool Tally::matches(const std::optional<std::string>& pattern, std::string_view text,
                                                  MatchCache& cache) {
  if (!pattern) return true;
  auto found = cache.find(text);
  if (found != cache.end()) return found->second;
  // The pattern's letters are capitals already.
  bool match = ::fnmatch(pattern->c_str(), capitalsOf(utf8OfCodePageText(text)).c_str(), 0) == 0;
  // Once the cache is full, a new text is still matched, but again each time it comes up.
  if (cache.size() < 100000) cache.emplace(std::string(text), match);
  return match;
}

[[gnu::always_inline]] inline bool Tally::selected(const LogRecord& record) {
  if (options_.from && record.day < *options_.from) return false;
  if (options_.to && record.day > *options_.to) return false;
  return matches(namePattern_, record.userName, nameMatches_) &&
         matches(programPattern_, record.programName, programMatches_);
}

[[gnu::always_inline]] inline void Tally::add(const LogRecord& record, std::size_t file) {
  groups_.at(keys_.encode(record, file)).add(record);
  files_[file].add(record);
  if (options_.windows > 0) {
    DayUse& use = days_[record.day];
    use.business += record.business;
    use.total += record.total();
  }
}

void Tally::tallyChunk(std::string_view chunk, std::size_t file, ChunkFindings& findings) {
  std::size_t pos = 0;
  // Counts from 1 within the chunk, lines without data included, so that a line's place in the
  // file can be worked out from the chunks before it.
  std::int64_t line = 0;
  std::optional<CheckPoint> previous;
  LogRecord record;
  while (pos < chunk.size()) {
    ++line;
    LineDamage damage = LineDamage::none;
    bool lfOnly = false;
    const std::size_t lineStart = pos;
    pos = lineReader_.readLine(chunk, pos, record, damage, lfOnly);
    if (damage == LineDamage::noData) continue;
    if (lfOnly && findings.lfOnlyLines++ == 0) findings.firstLfOnly = line;
    if (damage != LineDamage::none) {
      findings.damages.push_back({line, damage});
      continue;
    }
    // Checked before the selection, so anomalies are also found in records that the filters leave
    // out.
    if (options_.check) check(record, chunkLine(chunk, lineStart).content, line, previous, findings);
    if (!selected(record)) continue;
    add(record, file);
    if (options_.records) findings.listed.push_back(listedOf(record, line));
  }
  findings.last = previous;
  findings.lines = line;
}

void Tally::mergeInto(TallySums& sums) const {
  groups_.forEach([&](std::string_view key, const Sums& group) { sums.groups[std::string(key)].merge(group); });
  for (std::size_t i = 0; i < sums.files.size(); ++i) sums.files[i].merge(files_[i]);
  for (const auto& [day, use] : days_) {
    DayUse& into = sums.days[day];
    into.business += use.business;
    into.total += use.total;
  }
}

void Tally::check(const LogRecord& record, std::string_view content, std::int64_t line,
                  std::optional<CheckPoint>& previous, ChunkFindings& findings) const {
  CheckPoint point = checkPointOf(record, line);
  checkRecord(record, content, line, findings.anomalies);
  if (previous) compare(*previous, point, findings.anomalies);
  // The first and last points stay with the chunk because a pair of records that straddles two
  // chunks is not compared here.
  if (!findings.first) findings.first = point;
  previous = point;
}

}  // namespace timelog::report
