/*
 * Adds up the records of one thread's chunks by group, by file and, when windows are wanted, by
 * day. Each line is read, checked and tested against the selection before its figures are added.
 * Groups live in an open-addressing hash table over encoded keys. Once the threads have ended,
 * each tally is merged into the common sums.
 */
#include "tally.h"

#include <algorithm>
#include <cstring>

#include "start_record.h"

namespace timelog::report {

namespace {

// Keys are whole 8-byte words.
std::uint64_t word(const char* at) {
  std::uint64_t value;
  std::memcpy(&value, at, 8);
  return value;
}

// The length must be a multiple of 8, as whole words are read from both sides.
bool sameWords(const char* a, const char* b, std::size_t length) {
  for (std::size_t i = 0; i < length; i += 8) {
    if (word(a + i) != word(b + i)) return false;
  }
  return true;
}

std::uint64_t hashOf(std::string_view key) {
  std::uint64_t hash = key.size();
  for (std::size_t i = 0; i < key.size(); i += 8) {
    // The multiplication carries differences upwards and the shift below brings them back down,
    // because the slot index uses only the low bits.
    hash = (hash ^ word(key.data() + i)) * 0x9E3779B97F4A7C15ULL;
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

// The first line of a chunk, without its line end.
std::string_view firstLine(std::string_view chunk) {
  // Without a line feed, find gives npos and substr takes the whole chunk.
  std::string_view line = chunk.substr(0, chunk.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

[[gnu::always_inline]] inline Sums& GroupTable::at(std::string_view key) {
  // Keeps at least half the slots empty, so the probe below always meets an empty one: 64 slots
  // take 32 entries, and the next call grows the table.
  if ((entries_.size() + 1) * 2 > slots_.size()) grow();
  const std::uint64_t hash = hashOf(key);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    // A slot holds the entry's index plus one, so that 0 can mean empty.
    if (slot.entry == 0) {
      entries_.push_back({hash, pool_.size(), key.size(), Sums{}});
      pool_.append(key);
      slot = {hash, entries_.size()};
      return entries_.back().sums;
    }
    if (slot.hash == hash) {
      Entry& entry = entries_[slot.entry - 1];
      // The lengths must agree first, since sameWords reads that many bytes from both keys.
      if (entry.length == key.size() && sameWords(pool_.data() + entry.offset, key.data(), key.size())) {
        return entry.sums;
      }
    }
  }
}

// Doubling from 64 keeps the size a power of two, which the mask needs. Entries stay in place and
// their stored hashes are reused; being distinct, they need no key comparison.
void GroupTable::grow() {
  std::vector<Slot> slots(std::max<std::size_t>(64, slots_.size() * 2));
  const std::size_t mask = slots.size() - 1;
  for (std::size_t e = 0; e < entries_.size(); ++e) {
    std::size_t i = entries_[e].hash & mask;
    while (slots[i].entry != 0) i = (i + 1) & mask;
    slots[i] = {entries_[e].hash, e + 1};
  }
  slots_ = std::move(slots);
}

Tally::Tally(const Selection& selection, const StatementShape& shape, bool commonPath, std::size_t files)
    : shape_(shape),
      selection_(selection),
      lineReader_(commonPath),
      keys_(shape.by, shape.yearStart.month, shape.yearStart.day),
      files_(files) {}

[[gnu::always_inline]] inline void Tally::add(const LogRecord& record, std::size_t file) {
  groups_.at(keys_.encode(record, file)).add(record);
  files_[file].add(record);
  if (shape_.windows > 0) {
    DayUse& use = days_[record.day];
    use.business += record.business;
    use.total += record.total();
  }
}

void Tally::tallyChunk(std::string_view chunk, std::size_t file, ChunkFindings& findings) {
  ChunkCheck check(findings.checks);
  std::size_t pos = 0;
  LogRecord record;
  while (pos < chunk.size()) {
    LineDamage damage = LineDamage::none;
    bool lfOnly = false;
    pos = lineReader_.readLine(chunk, pos, record, damage, lfOnly);
    if (!check.line(damage, lfOnly, record)) continue;
    // Counted before the selection, because the sequencer takes any record, selected or not, as
    // proof that the file is a log.
    ++findings.records;
    if (!selection_.selected(record)) continue;
    add(record, file);
    // The line number counts within the chunk; the sequencer adds the file's base when it hands
    // the chunk on.
    if (shape_.records) findings.listed.push_back(listedOf(record, check.lineNumber()));
  }
  check.end();
  const auto& damages = findings.checks.damages;
  // Only a damaged first line in a chunk without records can be a start-time record standing in
  // for a log.
  if (findings.records == 0 && !damages.empty() && damages.front().first == 1) {
    findings.startRecordFirst = isStartRecordLine(firstLine(chunk));
  }
}

void Tally::mergeInto(TallySums& sums) const {
  groups_.forEach([&](std::string_view key, const Sums& group) { sums.groups[std::string(key)].merge(group); });
  // The caller sizes sums.files beforehand, one per requested file like files_.
  for (std::size_t i = 0; i < sums.files.size(); ++i) sums.files[i].merge(files_[i]);
  for (const auto& [day, use] : days_) {
    DayUse& into = sums.days[day];
    into.business += use.business;
    into.total += use.total;
  }
}

}  // namespace timelog::report
