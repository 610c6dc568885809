#include "statement.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "code_page.h"
#include "log_end.h"

namespace timelog::report {

void Sums::add(const LogRecord& record) {
  ++records;
  business += record.business;
  nonBusiness += record.nonBusiness;
  firstDay = std::min(firstDay, record.day);
  lastDay = std::max(lastDay, record.day);
}

void Sums::merge(const Sums& other) {
  records += other.records;
  business += other.business;
  nonBusiness += other.nonBusiness;
  firstDay = std::min(firstDay, other.firstDay);
  lastDay = std::max(lastDay, other.lastDay);
}

std::int64_t isoWeekKey(std::int64_t day) {
  std::int64_t weekday = ((day + 3) % 7 + 7) % 7;  // Monday 0; day 0 was a Thursday
  std::int64_t thursday = day - weekday + 3;       // the week's Thursday names its year
  int year = civilDay(thursday).year;
  return year * 100 + (thursday - dayNumber(year, 1, 1)) / 7 + 1;
}

std::int64_t yearKey(std::int64_t day, int startMonth, int startDay) {
  CivilDay date = civilDay(day);
  bool beforeStart = date.month < startMonth || (date.month == startMonth && date.day < startDay);
  return date.year - (beforeStart ? 1 : 0);
}

namespace {

constexpr std::int64_t noDay = std::numeric_limits<std::int64_t>::min();

constexpr const char* afterMarkText = "data after the end mark's block (possibly hidden records)";
constexpr const char* deadTailText = "unfinished append after the end mark (the next tmlog run cuts it)";

enum class AnomalyKind : std::uint8_t { negativeNonBusiness, earlierDate, sameStart, overlap };

const char* anomalyText(AnomalyKind kind) {
  switch (kind) {
    case AnomalyKind::negativeNonBusiness: return "negative non-business minutes";
    case AnomalyKind::earlierDate: return "date earlier than the previous record's";
    case AnomalyKind::sameStart: return "same start as the previous record (a start record used twice)";
    case AnomalyKind::overlap: return "job overlaps the previous one";
  }
  return "";
}

// What --check compares between a record and the one before it.
struct CheckPoint {
  std::int64_t line = 0;
  std::int64_t day = 0;
  FixedMinutes start = 0;  // minutes since day 0, fixed point
  FixedMinutes stop = 0;
};

CheckPoint checkPointOf(const LogRecord& record, std::int64_t line) {
  FixedMinutes start = static_cast<FixedMinutes>(record.day * 1440 + record.startMinute) * fixedPerMinute;
  return {line, record.day, start, start + record.total()};
}

void compare(const CheckPoint& previous, const CheckPoint& current,
             std::vector<std::pair<std::int64_t, AnomalyKind>>& out) {
  if (current.day < previous.day) {
    out.push_back({current.line, AnomalyKind::earlierDate});
  } else if (current.start == previous.start) {
    out.push_back({current.line, AnomalyKind::sameStart});
  } else if (current.start < previous.stop) {
    out.push_back({current.line, AnomalyKind::overlap});
  }
}

// One piece of work, in file order: a chunk of lines, the end of a file, or
// a file that could not be read.
struct Job {
  enum class Kind { chunk, fileEnd, fileError } kind = Kind::chunk;
  std::uint64_t seq = 0;
  std::size_t file = 0;
  int error = 0;
  LogTail afterMark = LogTail::none;  // what follows the end mark's block
};

struct ChunkResult {
  Job job;
  std::int64_t lines = 0;
  std::vector<std::pair<std::int64_t, LineDamage>> damages;
  std::optional<CheckPoint> first;
  std::optional<CheckPoint> last;
  std::vector<std::pair<std::int64_t, AnomalyKind>> anomalies;
  std::vector<ListedRecord> listed;
};

struct DayUse {
  FixedMinutes business = 0;
  FixedMinutes total = 0;
};

// Groups by their encoded key in one flat table: open addressing, the keys
// kept in one pool, no allocation per record.
class GroupTable {
 public:
  Sums& at(std::string_view key) {
    if ((entries_.size() + 1) * 2 > slots_.size()) grow();
    const std::uint64_t hash = hashOf(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.entry == 0) {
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

  template <typename Visit>
  void forEach(Visit visit) const {
    for (const Entry& entry : entries_) visit(std::string_view(pool_.data() + entry.offset, entry.length), entry.sums);
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t entry = 0;  // index + 1; 0 for a free slot
  };
  struct Entry {
    std::uint64_t hash;
    std::size_t offset;
    std::size_t length;
    Sums sums;
  };

  // Keys are whole 8-byte words.
  static std::uint64_t word(const char* at) {
    std::uint64_t value;
    std::memcpy(&value, at, 8);
    return value;
  }
  static bool sameWords(const char* a, const char* b, std::size_t length) {
    for (std::size_t i = 0; i < length; i += 8) {
      if (word(a + i) != word(b + i)) return false;
    }
    return true;
  }
  static std::uint64_t hashOf(std::string_view key) {
    std::uint64_t hash = key.size();
    for (std::size_t i = 0; i < key.size(); i += 8) {
      hash = (hash ^ word(key.data() + i)) * 0x9E3779B97F4A7C15ULL;
      hash ^= hash >> 29;
    }
    return hash;
  }

  void grow() {
    std::vector<Slot> slots(std::max<std::size_t>(64, slots_.size() * 2));
    const std::size_t mask = slots.size() - 1;
    for (std::size_t e = 0; e < entries_.size(); ++e) {
      std::size_t i = entries_[e].hash & mask;
      while (slots[i].entry != 0) i = (i + 1) & mask;
      slots[i] = {entries_[e].hash, e + 1};
    }
    slots_ = std::move(slots);
  }

  std::vector<Slot> slots_;
  std::vector<Entry> entries_;
  std::string pool_;
};

// One thread's tables, on cache lines of their own.
// Whether a text matched a pattern, looked up by the text as it stands in
// the read buffer, without a copy.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using MatchCache = std::unordered_map<std::string, bool, TextHash, std::equal_to<>>;

class alignas(64) Tables {
 public:
  Tables(const ReportOptions& options, std::size_t files) : options_(options), files_(files) {}

  void process(std::string_view chunk, ChunkResult& result) {
    std::size_t pos = 0;
    std::int64_t line = 0;
    std::optional<CheckPoint> previous;
    LogRecord record;
    while (pos < chunk.size()) {
      ++line;
      std::size_t length = options_.commonPath ? common_.readLine(chunk.substr(pos), record) : 0;
      if (length != 0) {
        pos += length;
      } else {
        ChunkLine current = chunkLine(chunk, pos);
        pos = current.next;
        LineDamage damage = readLogLine(current.content, current.ended, record);
        if (damage != LineDamage::none) {
          result.damages.push_back({line, damage});
          continue;
        }
      }
      if (options_.check) {
        CheckPoint point = checkPointOf(record, line);
        if (record.nonBusiness < 0) result.anomalies.push_back({line, AnomalyKind::negativeNonBusiness});
        if (previous) compare(*previous, point, result.anomalies);
        if (!result.first) result.first = point;
        previous = point;
      }
      if (!selected(record)) continue;
      add(record, result.job.file);
      if (options_.records) {
        result.listed.push_back({line, record.day, record.startMinute, std::string(record.userName),
                                 std::string(record.programName), std::string(record.comments), record.business,
                                 record.nonBusiness});
      }
    }
    result.last = previous;
    result.lines = line;
  }

  void mergeInto(std::unordered_map<std::string, Sums>& groups, std::vector<Sums>& files,
                 std::map<std::int64_t, DayUse>& days) const {
    groups_.forEach([&](std::string_view key, const Sums& sums) { groups[std::string(key)].merge(sums); });
    for (std::size_t i = 0; i < files.size(); ++i) files[i].merge(files_[i]);
    for (const auto& [day, use] : days_) {
      DayUse& into = days[day];
      into.business += use.business;
      into.total += use.total;
    }
  }

 private:
  bool matches(const std::optional<std::string>& pattern, std::string_view text,
               MatchCache& cache) {
    if (!pattern) return true;
    auto found = cache.find(text);
    if (found != cache.end()) return found->second;
    bool match = ::fnmatch(pattern->c_str(), utf8OfCodePageText(text).c_str(), FNM_CASEFOLD) == 0;
    if (cache.size() < 100000) cache.emplace(std::string(text), match);
    return match;
  }

  bool selected(const LogRecord& record) {
    if (options_.from && record.day < *options_.from) return false;
    if (options_.to && record.day > *options_.to) return false;
    return matches(options_.namePattern, record.userName, nameMatches_) &&
           matches(options_.programPattern, record.programName, programMatches_);
  }

  void add(const LogRecord& record, std::size_t file) {
    // The key's parts as 8-byte words: a number, or a text and a zero byte
    // (never inside a record's text) padded with zero bytes.
    std::size_t words = 0;
    for (GroupKey part : options_.by) {
      std::int64_t number = 0;
      switch (part) {
        case GroupKey::name:
        case GroupKey::program: {
          std::string_view text = part == GroupKey::name ? record.userName : record.programName;
          // Read word by word: a text of a whole line is followed by more
          // than 8 bytes of it, at least the quotes, commas and CR LF.
          for (std::size_t i = 0; i <= text.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            std::size_t have = text.size() - i;
            if (have < 8) word &= (std::uint64_t{1} << (8 * have)) - 1;
            key_[words++] = word;
          }
          continue;
        }
        case GroupKey::file: number = static_cast<std::int64_t>(file); break;
        default: number = dateKey(part, record.day); break;
      }
      std::memcpy(&key_[words++], &number, sizeof number);
    }
    const std::size_t length = words * 8;
    groups_.at({reinterpret_cast<const char*>(key_), length}).add(record);
    files_[file].add(record);
    if (options_.windows > 0) {
      DayUse& use = days_[record.day];
      use.business += record.business;
      use.total += record.total();
    }
  }

  // The key of a day, remembered for the last day seen: records come in
  // runs of one day.
  std::int64_t dateKey(GroupKey part, std::int64_t day) {
    if (part == GroupKey::day) return day;
    const auto slot = static_cast<std::size_t>(part);
    if (day != cachedDay_[slot]) {
      cachedDay_[slot] = day;
      std::int64_t& key = cachedKey_[slot];
      switch (part) {
        case GroupKey::week: key = isoWeekKey(day); break;
        case GroupKey::month:
        case GroupKey::quarter: {
          CivilDay date = civilDay(day);
          key = date.year * 12 + date.month - 1;
          if (part == GroupKey::quarter) key /= 3;
          break;
        }
        default: key = yearKey(day, options_.yearStartMonth, options_.yearStartDay); break;
      }
    }
    return cachedKey_[slot];
  }

  const ReportOptions& options_;
  CommonLineReader common_;
  GroupTable groups_;
  std::vector<Sums> files_;
  std::unordered_map<std::int64_t, DayUse> days_;
  MatchCache nameMatches_;
  MatchCache programMatches_;
  std::uint64_t key_[2 * (longestLine / 8 + 2)];
  // By GroupKey: the last day looked up and its key.
  std::int64_t cachedDay_[8] = {noDay, noDay, noDay, noDay, noDay, noDay, noDay, noDay};
  std::int64_t cachedKey_[8] = {};
};

// The files, read one after the other; each open regular file is held under
// a shared lock, so an append never shows half done.
class Reader {
 public:
  Reader(const ReportOptions& options, int input) : options_(options), input_(input) {}
  ~Reader() { closeFile(); }

  enum class Step { job, claim, wait, done };

  // The next step: a job ready to hand on (a chunk read in order, the end of
  // a file, a file that could not be read), a chunk claimed to be read by
  // position, a wait for claimed chunks to be finished before a file's end,
  // or the end of every file.
  Step take(Job& job, ChunkBuffer& chunk, LogChunks::Claim& claim) {
    while (true) {
      if (!chunks_) {
        if (nextFile_ == options_.files.size()) return Step::done;
        current_ = nextFile_++;
        int error = openFile(options_.files[current_]);
        if (error != 0) {
          job = {Job::Kind::fileError, seq_++, current_, error, LogTail::none};
          return Step::job;
        }
      }
      if (chunks_->positional()) {
        if (chunks_->claim(claim)) return Step::claim;
        if (chunks_->finished() < chunks_->claims()) return Step::wait;
        if (chunks_->failed()) {
          closeFile();  // its failure has been handed on
          continue;
        }
        job = {Job::Kind::fileEnd, seq_++, current_, 0, LogTail::none};
        if (options_.check) job.afterMark = tailAfterMark();
        closeFile();
        return Step::job;
      }
      int error = 0;
      if (chunks_->next(chunk, error)) {
        job = {Job::Kind::chunk, seq_++, current_, 0, LogTail::none};
        return Step::job;
      }
      job = {error != 0 ? Job::Kind::fileError : Job::Kind::fileEnd, seq_++, current_, error, LogTail::none};
      if (error == 0 && options_.check) job.afterMark = tailAfterMark();
      closeFile();
      return Step::job;
    }
  }

  const LogChunks& chunks() const { return *chunks_; }
  // Whether the claim is the next to be finished.
  bool turnOf(const LogChunks::Claim& claim) const { return chunks_->finished() == claim.number; }

  // Finishes a claim in its turn: false when it gives no job.
  bool finish(const LogChunks::Claim& claim, ChunkBuffer& chunk, std::size_t got, int error, Job& job) {
    int failure = 0;
    bool lines = chunks_->finish(claim, chunk, got, error, failure);
    if (failure != 0) {
      job = {Job::Kind::fileError, seq_++, current_, failure, LogTail::none};
      return true;
    }
    if (!lines) return false;
    job = {Job::Kind::chunk, seq_++, current_, 0, LogTail::none};
    return true;
  }

  // Jobs handed out or claimed and not yet finished.
  std::uint64_t inFlight() const { return seq_ + (chunks_ ? chunks_->claims() - chunks_->finished() : 0); }

  std::uint64_t nextSeq() const { return seq_; }

 private:
  int openFile(const std::string& name) {
    if (name == "-") {
      fd_ = input_;
      owned_ = false;
    } else {
      fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd_ < 0) return errno;
      owned_ = true;
    }
    // The lock comes before the length is taken: an append that grows the
    // file while this run waits for it is then read whole.
    while (::flock(fd_, LOCK_SH) != 0) {
      if (errno != EINTR) {
        int error = errno;
        closeFile();
        return error;
      }
    }
    struct stat status {};
    regular_ = ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
    std::optional<std::int64_t> length;
    if (regular_) length = status.st_size;
    chunks_ = std::make_unique<LogChunks>(fd_, options_.chunkSize, length);
    return 0;
  }

  // What follows the 128-byte block that holds the end-of-file mark, read
  // from a regular file as tmlog reads it; other input holds hidden data
  // when anything follows.
  LogTail tailAfterMark() {
    auto mark = chunks_->markOffset();
    if (!mark) return LogTail::none;
    std::int64_t blockEnd = (*mark / 128 + 1) * 128;
    if (regular_) {
      struct stat status {};
      if (::fstat(fd_, &status) != 0) return LogTail::hiddenData;
      std::int64_t length = status.st_size;
      if (length <= blockEnd) return LogTail::none;
      std::int64_t start = logEndWindowStart(length);
      if (*mark < start) return LogTail::hiddenData;
      std::vector<std::uint8_t> window(static_cast<std::size_t>(length - start));
      std::size_t got = 0;
      while (got < window.size()) {
        ssize_t done = ::pread(fd_, window.data() + got, window.size() - got, start + static_cast<off_t>(got));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) break;
        got += static_cast<std::size_t>(done);
      }
      LogEnd end = findLogEnd(length, window.data());
      return end.markFound && end.recordsEnd == *mark ? end.tail : LogTail::hiddenData;
    }
    std::int64_t length = chunks_->bytesTaken();
    char buffer[65536];
    while (length <= blockEnd) {
      ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      length += got;
    }
    return length > blockEnd ? LogTail::hiddenData : LogTail::none;
  }

  void closeFile() {
    chunks_.reset();
    if (owned_ && fd_ >= 0) ::close(fd_);  // also gives up the lock
    fd_ = -1;
    owned_ = false;
  }

  const ReportOptions& options_;
  int input_;
  std::size_t nextFile_ = 0;
  std::size_t current_ = 0;
  int fd_ = -1;
  bool owned_ = false;
  bool regular_ = false;
  std::unique_ptr<LogChunks> chunks_;
  std::uint64_t seq_ = 0;
};

// Hands on the order-dependent parts of each job, in file order.
class Sequencer {
 public:
  Sequencer(const ReportOptions& options, std::ostream& err, Listing* listing, Statement& statement)
      : options_(options), err_(err), listing_(listing), statement_(statement), lineBase_(options.files.size()),
        previous_(options.files.size()) {}

  void put(ChunkResult result) {
    pending_.emplace(result.job.seq, std::move(result));
    while (!pending_.empty() && pending_.begin()->first == emitted_) {
      emit(pending_.begin()->second);
      pending_.erase(pending_.begin());
      ++emitted_;
    }
  }

  std::uint64_t emitted() const { return emitted_; }

 private:
  void emit(ChunkResult& result) {
    const std::size_t file = result.job.file;
    const std::string& name = options_.files[file];
    FileSummary& summary = statement_.files[file];
    switch (result.job.kind) {
      case Job::Kind::fileError:
        err_ << "tmreport: " << terminalSafe(name) << ": " << std::strerror(result.job.error) << "\n";
        statement_.unreadable = true;
        return;
      case Job::Kind::fileEnd:
        if (listing_ != nullptr && result.job.afterMark == LogTail::hiddenData) {
          listing_->anomaly(name, lineBase_[file] + 1, afterMarkText);
        } else if (listing_ != nullptr && result.job.afterMark == LogTail::deadTail) {
          listing_->anomaly(name, lineBase_[file] + 1, deadTailText);
        }
        return;
      case Job::Kind::chunk: break;
    }
    const std::int64_t base = lineBase_[file];
    for (const auto& [line, damage] : result.damages) {
      err_ << terminalSafe(name) << ":" << base + line << ": " << lineDamageText(damage) << "\n";
    }
    summary.damaged += static_cast<std::int64_t>(result.damages.size());
    if (options_.check) {
      if (result.first && previous_[file]) compare(*previous_[file], *result.first, result.anomalies);
      if (result.last) previous_[file] = CheckPoint{*result.last};
      std::stable_sort(result.anomalies.begin(), result.anomalies.end());
      if (listing_ != nullptr) {
        for (const auto& [line, kind] : result.anomalies) listing_->anomaly(name, base + line, anomalyText(kind));
      }
    }
    if (listing_ != nullptr) {
      for (ListedRecord& record : result.listed) {
        record.line += base;
        listing_->record(name, record);
      }
    }
    lineBase_[file] += result.lines;
  }

  const ReportOptions& options_;
  std::ostream& err_;
  Listing* listing_;
  Statement& statement_;
  std::vector<std::int64_t> lineBase_;
  std::vector<std::optional<CheckPoint>> previous_;
  std::map<std::uint64_t, ChunkResult> pending_;
  std::uint64_t emitted_ = 0;
};

std::vector<KeyPart> decodeKey(const std::string& key, const std::vector<GroupKey>& by) {
  std::vector<KeyPart> parts;
  std::size_t pos = 0;
  for (GroupKey part : by) {
    KeyPart value;
    if (part == GroupKey::name || part == GroupKey::program) {
      std::size_t end = key.find('\0', pos);
      value.text = key.substr(pos, end - pos);
      pos = (end / 8 + 1) * 8;
    } else {
      std::memcpy(&value.number, key.data() + pos, sizeof value.number);
      pos += sizeof value.number;
    }
    parts.push_back(std::move(value));
  }
  return parts;
}

bool keyLess(const Group& a, const Group& b) {
  for (std::size_t i = 0; i < a.key.size(); ++i) {
    if (a.key[i].number != b.key[i].number) return a.key[i].number < b.key[i].number;
    if (a.key[i].text != b.key[i].text) {
      return std::lexicographical_compare(a.key[i].text.begin(), a.key[i].text.end(), b.key[i].text.begin(),
                                          b.key[i].text.end(), [](char x, char y) {
                                            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
                                          });
    }
  }
  return false;
}

// Lowest and highest share of the runs of `days` days from `from` to `to`.
WindowShares windowShares(int days, std::int64_t from, std::int64_t to, const std::map<std::int64_t, DayUse>& use) {
  WindowShares shares;
  shares.days = days;
  shares.periodDays = to - from + 1;
  // Also catches a period whose end lies before its start, before its length is used as a size.
  if (shares.periodDays < days) return shares;
  std::vector<DayUse> daily(static_cast<std::size_t>(shares.periodDays));
  // Days without use stay zero, so windows run over calendar days.
  for (auto it = use.lower_bound(from); it != use.end() && it->first <= to; ++it) {
    daily[static_cast<std::size_t>(it->first - from)] = it->second;
  }
  auto share = [](const WindowShares::Extreme& e) {
    return static_cast<long double>(e.business) / static_cast<long double>(e.total);
  };
  auto less = [&](const WindowShares::Extreme& a, const WindowShares::Extreme& b) { return share(a) < share(b); };
  DayUse window;
  for (std::int64_t i = 0; i < shares.periodDays; ++i) {
    window.business += daily[static_cast<std::size_t>(i)].business;
    window.total += daily[static_cast<std::size_t>(i)].total;
    if (i >= days) {
      window.business -= daily[static_cast<std::size_t>(i - days)].business;
      window.total -= daily[static_cast<std::size_t>(i - days)].total;
    }
    // With 7 days from day 100, the first full window is at i = 6 and begins on 100 + 6 + 1 - 7 =
    // 100. A window without use has no share and would divide by zero.
    if (i + 1 < days || window.total <= 0) continue;
    WindowShares::Extreme current{window.business, window.total, from + i + 1 - days};
    // Strict comparisons keep the earliest of equal windows.
    if (!shares.lowest || less(current, *shares.lowest)) shares.lowest = current;
    if (!shares.highest || less(*shares.highest, current)) shares.highest = current;
  }
  return shares;
}

}  // namespace

Statement readStatement(const ReportOptions& options, int input, std::ostream& err, Listing* listing) {
  Statement statement;
  for (const std::string& name : options.files) statement.files.push_back({name, {}, 0});
  Reader reader(options, input);
  Sequencer sequencer(options, err, listing, statement);
  unsigned threads = options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::unique_ptr<Tables>> tables;
  for (unsigned i = 0; i < threads; ++i) tables.push_back(std::make_unique<Tables>(options, options.files.size()));

  std::mutex mutex;
  std::condition_variable progress;
  // Chunks read ahead of the oldest one not yet handed on: bounds memory.
  const std::uint64_t window = 2 * threads + 2;
  auto work = [&](Tables& own) {
    ChunkBuffer chunk;
    std::unique_lock<std::mutex> lock(mutex);
    while (true) {
      progress.wait(lock, [&] { return reader.inFlight() < sequencer.emitted() + window; });
      ChunkResult result;
      LogChunks::Claim claim;
      Reader::Step step = reader.take(result.job, chunk, claim);
      if (step == Reader::Step::done) break;
      if (step == Reader::Step::wait) {
        progress.wait(lock);
        continue;
      }
      if (step == Reader::Step::claim) {
        // Read while other threads read and work; join in claim order.
        const LogChunks& chunks = reader.chunks();
        lock.unlock();
        std::size_t got = 0;
        int error = chunks.readClaim(claim, chunk, got);
        lock.lock();
        progress.wait(lock, [&] { return reader.turnOf(claim); });
        bool job = reader.finish(claim, chunk, got, error, result.job);
        progress.notify_all();
        if (!job) continue;
      }
      if (result.job.kind == Job::Kind::chunk) {
        lock.unlock();
        own.process(chunk.view(), result);
        lock.lock();
      }
      sequencer.put(std::move(result));
      progress.notify_all();
    }
    progress.notify_all();
  };
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < threads; ++i) helpers.emplace_back(work, std::ref(*tables[i]));
  work(*tables[0]);
  for (std::thread& helper : helpers) helper.join();

  std::unordered_map<std::string, Sums> groups;
  std::vector<Sums> files(options.files.size());
  std::map<std::int64_t, DayUse> days;
  for (const auto& own : tables) own->mergeInto(groups, files, days);
  for (auto& [key, sums] : groups) statement.groups.push_back({decodeKey(key, options.by), sums});
  std::sort(statement.groups.begin(), statement.groups.end(), keyLess);
  for (std::size_t i = 0; i < files.size(); ++i) {
    statement.files[i].sums = files[i];
    statement.total.merge(files[i]);
    statement.damaged += statement.files[i].damaged;
  }
  statement.periodFrom = options.from;
  statement.periodTo = options.to;
  if (statement.total.records > 0) {
    if (!statement.periodFrom) statement.periodFrom = statement.total.firstDay;
    if (!statement.periodTo) statement.periodTo = statement.total.lastDay;
  }
  if (options.windows > 0 && statement.periodFrom && statement.periodTo) {
    statement.windows = windowShares(options.windows, *statement.periodFrom, *statement.periodTo, days);
  }
  return statement;
}

}  // namespace timelog::report
