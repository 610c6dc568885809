#include "group_rows.h"

#include <algorithm>
#include <optional>


namespace timelog::report {

namespace {

bool samePart(const KeyPart& a, const KeyPart& b) { return a.number == b.number && a.text == b.text; }

struct DaySpan {
  std::int64_t first;
  std::int64_t last;
};

// The periods of a date key whose values rise with the days, over a range
// of days, in order: each value with its first and last day in the range.
// A period's end is found by doubling steps and then halving, so a range of
// centuries by year costs a few calls per year, not one per day.
class Periods {
 public:
  Periods(GroupKey key, YearStart start, DaySpan range) : key_(key), start_(start), end_(range.last) {
    load(range.first);
  }

  bool done() const { return first > end_; }
  void next() { load(last + 1); }

  std::int64_t value = 0;
  std::int64_t first = 0;
  std::int64_t last = 0;

 private:
  std::int64_t of(std::int64_t day) const { return key_->ofDay(day, start_.month, start_.day); }

  void load(std::int64_t day) {
    first = day;
    if (day > end_) return;
    value = of(day);
    std::int64_t known = day;  // a day of this value
    std::int64_t step = 1;
    while (known + step <= end_ && of(known + step) == value) {
      known += step;
      step *= 2;
    }
    std::int64_t beyond = std::min(known + step, end_ + 1);  // past the range or of another value
    while (beyond - known > 1) {
      std::int64_t middle = known + (beyond - known) / 2;
      (of(middle) == value ? known : beyond) = middle;
    }
    last = known;
  }

  GroupKey key_;
  YearStart start_;
  std::int64_t end_;
};

class Walk {
 public:
  Walk(const StatementShape& shape, const Statement& statement, GroupRowSink& sink)
      : shape_(shape), groups_(statement.groups), sink_(sink) {
    if (shape.fill && statement.period.first && statement.period.last) {
      range_ = DaySpan{*statement.period.first, *statement.period.last};
    }
  }

  void run() {
    if (shape_.by.size() == 1) {
      rows(0, groups_.size(), {}, filled(0) ? range_ : std::nullopt);
    } else {
      nested();
    }
  }

 private:
  bool filled(std::size_t key) const { return range_ && shape_.by[key]->periodKey(); }

  // The groups [from, to), whose keys before the last are `prefix`, with the
  // periods of the last key over `days` that they lack as rows of zeros.
  bool rows(std::size_t from, std::size_t to, const std::vector<KeyPart>& prefix, std::optional<DaySpan> days,
            Sums* sum = nullptr) {
    const std::size_t part = prefix.size();
    std::size_t i = from;
    auto group = [&]() {
      if (sum != nullptr) sum->merge(groups_[i].sums);
      return sink_.row(groups_[i++]);
    };
    if (days) {
      for (Periods period(shape_.by[part], shape_.yearStart, *days); !period.done(); period.next()) {
        while (i < to && groups_[i].key[part].number < period.value) {
          if (!group()) return false;
        }
        if (i < to && groups_[i].key[part].number == period.value) {
          if (!group()) return false;
          continue;
        }
        Group zero{prefix, {}};
        zero.key.push_back({period.value, {}});
        if (!sink_.row(zero)) return false;
      }
    }
    while (i < to) {
      if (!group()) return false;
    }
    return true;
  }

  // Each value of the first key: the periods of the first key with no use
  // among them when it is filled, each with its rows and its subtotal.
  void nested() {
    std::optional<Periods> firsts;
    if (filled(0)) firsts.emplace(shape_.by[0], shape_.yearStart, *range_);
    std::size_t i = 0;
    while (i < groups_.size() || (firsts && !firsts->done())) {
      const bool fromPeriod =
          firsts && !firsts->done() && (i == groups_.size() || firsts->value <= groups_[i].key[0].number);
      const KeyPart value = fromPeriod ? KeyPart{firsts->value, {}} : groups_[i].key[0];
      std::size_t end = i;
      while (end < groups_.size() && samePart(groups_[end].key[0], value)) ++end;
      // The second key's periods within the first key's period, or over the
      // whole range when the first key is no period.
      std::optional<DaySpan> days;
      if (filled(1) && fromPeriod) {
        days = DaySpan{firsts->first, firsts->last};
      } else if (filled(1) && !filled(0)) {
        days = range_;
      }
      Group subtotal{{value}, {}};
      if (!rows(i, end, subtotal.key, days, &subtotal.sums) || !sink_.subtotal(subtotal)) return;
      i = end;
      if (fromPeriod) firsts->next();
    }
  }

  const StatementShape& shape_;
  const std::vector<Group>& groups_;
  GroupRowSink& sink_;
  std::optional<DaySpan> range_;  // the days to fill, with --fill
};

// Counts the rows of zeros, and stops one past the limit.
class ZeroRows : public GroupRowSink {
 public:
  bool row(const Group& group) override { return count(group); }
  bool subtotal(const Group& group) override { return count(group); }
  std::int64_t rows = 0;

 private:
  bool count(const Group& group) {
    if (group.sums.records == 0) ++rows;
    return rows <= fillLimit;
  }
};

}  // namespace

void walkGroupRows(const StatementShape& shape, const Statement& statement, GroupRowSink& sink) {
  Walk(shape, statement, sink).run();
}

std::int64_t filledRows(const StatementShape& shape, const Statement& statement) {
  if (!shape.fill) return 0;
  ZeroRows zeros;
  walkGroupRows(shape, statement, zeros);
  return zeros.rows;
}

}  // namespace timelog::report
