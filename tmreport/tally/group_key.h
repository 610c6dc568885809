// The keys a statement can be grouped by, one table row each: a key's name
// on the command line and in the output, where its value comes from in a
// record, and the label its value is shown by. A new key is a new row.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "letter_case.h"
#include "usage_log_reader.h"

namespace timelog::report {

// One part of a group's key: a number (a day, a week, a month... or the
// file's index) or a text (a name or a program, code page 437).
struct KeyPart {
  std::int64_t number = 0;
  std::string text;
};

// What a label may need beyond the key's value.
struct LabelContext {
  int yearStartMonth = 1;
  int yearStartDay = 1;
  const std::vector<std::string>& files;
};

struct GroupKeyRow {
  enum class Source { day, text, file };
  const char* name;
  Source source;
  // A date key's number of a day; a text key's text of a record.
  std::int64_t (*ofDay)(std::int64_t day, int yearStartMonth, int yearStartDay);
  std::string_view LogRecord::*text;
  std::string (*label)(const KeyPart& part, const LabelContext& context);

  bool dateKey() const { return source == Source::day; }
  // Whether its values are runs of days that follow each other in order,
  // which --fill can list: a date key but the weekday.
  bool periodKey() const;
};

// A key is its row of the table.
using GroupKey = const GroupKeyRow*;

std::span<const GroupKeyRow> groupKeyTable();
// The row of that name, or nullptr.
GroupKey groupKeyNamed(std::string_view name);
// Whether the groups are files, so that no file has a total of its own.
bool groupsByFile(const std::vector<GroupKey>& by);

// A record's value of the keys asked for, as whole 8-byte words: per key a
// number, or a text and a zero byte (never inside a record's text) padded
// with zero bytes.
class KeyEncoder {
 public:
  KeyEncoder(const std::vector<GroupKey>& by, int yearStartMonth, int yearStartDay)
      : by_(by), yearStartMonth_(yearStartMonth), yearStartDay_(yearStartDay), cache_(by.size()) {}

  // Valid until the next call.
  std::string_view encode(const LogRecord& record, std::size_t file) {
    std::size_t words = 0;
    for (std::size_t i = 0; i < by_.size(); ++i) {
      const GroupKeyRow& key = *by_[i];
      std::int64_t number = static_cast<std::int64_t>(file);
      if (key.source == GroupKeyRow::Source::text) {
        words = putText(record.*key.text, words);
        continue;
      }
      if (key.source == GroupKeyRow::Source::day) number = dateKey(i, key, record.day);
      std::memcpy(&words_[words++], &number, sizeof number);
    }
    return {reinterpret_cast<const char*>(words_), words * 8};
  }

 private:
  // Read word by word: a text of a whole line is followed by more than 8
  // bytes of it, at least the quotes, commas and CR LF. Names and programs
  // are grouped by their capitals.
  std::size_t putText(std::string_view text, std::size_t words) {
    for (std::size_t i = 0; i <= text.size(); i += 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      std::size_t have = text.size() - i;
      if (have < 8) word &= (std::uint64_t{1} << (8 * have)) - 1;
      words_[words++] = capitalsOfWord(word);
    }
    return words;
  }

  // The key of a day, remembered for the last day seen: records come in
  // runs of one day.
  std::int64_t dateKey(std::size_t index, const GroupKeyRow& key, std::int64_t day) {
    DateCache& cache = cache_[index];
    if (day != cache.day) {
      cache.day = day;
      cache.key = key.ofDay(day, yearStartMonth_, yearStartDay_);
    }
    return cache.key;
  }

  struct DateCache {
    std::int64_t day = std::numeric_limits<std::int64_t>::min();
    std::int64_t key = 0;
  };
  const std::vector<GroupKey>& by_;
  int yearStartMonth_;
  int yearStartDay_;
  std::vector<DateCache> cache_;  // one per key asked for
  std::uint64_t words_[2 * (longestLine / 8 + 2)];
};

// The parts of an encoded key.
std::vector<KeyPart> decodeKey(std::string_view key, const std::vector<GroupKey>& by);

}  // namespace timelog::report
