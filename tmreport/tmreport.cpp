/*
 * Turns the program's arguments into a report and an exit status. The options are parsed, the logs
 * are read into a statement, and the statement is written as text, CSV or JSON. Without a listing,
 * nothing is rendered until the reading is over. With one, a Listing object goes into the reading
 * and writes each record or anomaly as it comes; text and JSON then append the statement's totals,
 * while CSV keeps to the list. The three formats share the key labels, and each has its own
 * function that turns sums into figures.
 */
#include "tmreport.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "code_page.h"
#include "usage_log.h"
#include "figures.h"
#include "options.h"
#include "statement.h"

namespace timelog::report {

namespace {

using nlohmann::json;

// ---- shared pieces ------------------------------------------------------------

std::string keyLabel(GroupKey key, const KeyPart& part, const ReportOptions& options) {
  char text[64];
  switch (key) {
    case GroupKey::day: return isoDate(part.number);
    case GroupKey::week:
      // A week is held as year * 100 + week: 202405 gives 2024-W05.
      std::snprintf(text, sizeof text, "%04lld-W%02lld", static_cast<long long>(part.number / 100),
                    static_cast<long long>(part.number % 100));
      return text;
    case GroupKey::month:
      // A month is held as year * 12 + month counted from 0: 24290 is 2024 * 12 + 2 and gives
      // 2024-03.
      std::snprintf(text, sizeof text, "%04lld-%02lld", static_cast<long long>(part.number / 12),
                    static_cast<long long>(part.number % 12 + 1));
      return text;
    case GroupKey::quarter:
      // A quarter is held as year * 4 + quarter counted from 0: 8097 gives 2024-Q2.
      std::snprintf(text, sizeof text, "%04lld-Q%lld", static_cast<long long>(part.number / 4),
                    static_cast<long long>(part.number % 4 + 1));
      return text;
    case GroupKey::year: {
      auto year = static_cast<int>(part.number);
      if (options.yearStartMonth == 1 && options.yearStartDay == 1) {
        std::snprintf(text, sizeof text, "%04d", year);
        return text;
      }
      // A year that begins on another day is named by its first and last day.
      std::int64_t first = dayNumber(year, options.yearStartMonth, options.yearStartDay);
      // The last day is the day before the next year's start, which takes care of leap years. With
      // a start on 1 April, 2024 runs from 2024-04-01 to 2025-03-31.
      std::int64_t next = dayNumber(year + 1, options.yearStartMonth, options.yearStartDay);
      return isoDate(first) + "/" + isoDate(next - 1);
    }
    case GroupKey::name:
    case GroupKey::program: return utf8OfCodePageText(part.text);
    case GroupKey::file: return options.files[static_cast<std::size_t>(part.number)];
  }
  return "";
}

std::string periodText(const std::optional<std::int64_t>& day) { return day ? isoDate(*day) : "-"; }

// Works on the exact minutes, not on the rounded share, and exactly half is not more than half. A
// use of 5004 in 10000 is more than half, though a share in tenths of a percent may read 50.0.
bool moreThanHalf(const Sums& sums) { return sums.total() > 0 && sums.business * 2 > sums.total(); }

double jsonHundredths(std::int64_t hundredths) { return static_cast<double>(hundredths) / 100.0; }

// The statement's own line.
std::string businessUseLine(const Statement& statement) {
  const Sums& total = statement.total;
  return "business use " + shareText(shareTenths(total.business, total.total())) + " % of " +
         hoursAndMinutes(total.total()) + " over " + periodText(statement.periodFrom) + " to " +
         periodText(statement.periodTo) + (moreThanHalf(total) ? " (more than half)" : " (not more than half)");
}

std::string windowsLine(const WindowShares& windows) {
  std::string line = "windows of " + std::to_string(windows.days) + (windows.days == 1 ? " day: " : " days: ");
  // Tested first, because a period shorter than the window holds no full run, and "no use" would
  // then be the wrong reason.
  if (windows.periodDays < windows.days) {
    return line + "period has only " + std::to_string(windows.periodDays) + " days";
  }
  if (!windows.lowest) return line + "no use in any";
  auto extreme = [&](const WindowShares::Extreme& e) {
    // The last day is part of the window: 30 days from day 100 end on day 129.
    return shareText(shareTenths(e.business, e.total)) + " % (" + isoDate(e.firstDay) + " to " +
           isoDate(e.firstDay + windows.days - 1) + ")";
  };
  // Only lowest was tested above, so highest must be set whenever lowest is.
  return line + "lowest " + extreme(*windows.lowest) + ", highest " + extreme(*windows.highest);
}

// Totals by file are left out for a single file, where they would repeat the total, and when file
// is a group key, where the groups already tell them apart.
bool showFileTotals(const ReportOptions& options) {
  return options.files.size() > 1 && std::find(options.by.begin(), options.by.end(), GroupKey::file) == options.by.end();
}

// Text for the terminal's character set: UTF-8 as it is, otherwise ASCII
// with "?" for what it cannot show.
std::string forOutput(const std::string& utf8, const OutputSetting& setting) {
  if (setting.utf8) return utf8;
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else if ((byte & 0xC0) != 0x80) {
      // Only a character's first byte gives a "?"; the bytes that continue it are dropped. The two
      // bytes C3 A9 thus become one "?", and the text keeps its display width.
      out += '?';
    }
  }
  return out;
}

// Counts UTF-8 characters by skipping continuation bytes, so C3 A9 is one column. Wide and
// combining characters count as one each too.
std::size_t displayWidth(const std::string& text) {
  std::size_t width = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  }
  return width;
}

std::string padded(const std::string& text, std::size_t width, bool right) {
  std::size_t have = displayWidth(text);
  // A longer text is returned uncut; the test also keeps the unsigned subtraction below from
  // wrapping round.
  if (have >= width) return text;
  std::string fill(width - have, ' ');
  return right ? fill + text : text + fill;
}

// ---- text -----------------------------------------------------------------------

struct TextRow {
  std::vector<std::string> cells;
  // In tenths of a percent; empty for total rows, which get no bar, and for groups without a
  // share.
  std::optional<std::int64_t> share;
  // False for a total row, whose first cell is a label that runs over all key columns.
  bool group = false;
};

std::vector<std::string> figureCells(const Sums& sums) {
  auto tenths = shareTenths(sums.business, sums.total());
  // With no records the first and last day still hold the extreme values they start from, which
  // are no dates to print.
  bool any = sums.records > 0;
  return {std::to_string(sums.records),
          hoursAndMinutes(sums.total()),
          hoursAndMinutes(sums.business),
          hoursAndMinutes(sums.nonBusiness),
          tenths ? shareText(tenths) + " %" : "-",
          any ? isoDate(sums.firstDay) : "-",
          any ? isoDate(sums.lastDay) : "-"};
}

// Draws a share of 0 to 1000 tenths of a percent, rounded to the nearest step. For 333 in 10
// cells, UTF-8 gives (26640 + 500) / 1000 = 27 eighths, so 3 full blocks and one of three eighths;
// ASCII gives 3830 / 1000 = 3 signs.
std::string bar(std::int64_t tenths, std::size_t width, const OutputSetting& setting) {
  std::int64_t clamped = std::clamp<std::int64_t>(tenths, 0, 1000);
  auto cells = static_cast<std::int64_t>(width);
  std::string out;
  if (setting.utf8) {
    std::int64_t eighths = (clamped * cells * 8 + 500) / 1000;
    for (std::int64_t i = 0; i < eighths / 8; ++i) out += "\u2588";
    // Ordered from nothing to seven eighths, so that the remainder is the index.
    static const char* const partial[] = {"", "\u258F", "\u258E", "\u258D", "\u258C", "\u258B", "\u258A", "\u2589"};
    out += partial[eighths % 8];
  } else {
    out.append(static_cast<std::size_t>((clamped * cells + 500) / 1000), '#');
  }
  // The colour codes take no room on the screen but would be counted by displayWidth, so they are
  // added last, to a bar that is never measured.
  if (setting.terminal && !setting.noColour && !out.empty()) out = "\x1b[32m" + out + "\x1b[0m";
  return out;
}

// Collects all rows before writing any, because the column widths depend on every cell. Without
// groups the key columns stay, with empty headings, to carry the totals' labels. options.by must
// hold at least one key, as the label takes the first key cell and the last key column is the one
// widened.
void writeText(const Statement& statement, const ReportOptions& options, const OutputSetting& setting,
               std::ostream& out, bool groups) {
  std::vector<std::string> header;
  for (GroupKey key : options.by) header.push_back(groups ? groupKeyName(key) : "");
  const std::size_t keys = header.size();
  for (const char* name : {"records", "total", "business", "non-business", "share", "first", "last"}) {
    header.push_back(name);
  }
  std::vector<TextRow> rows;
  if (groups) {
    for (const Group& group : statement.groups) {
      TextRow row;
      for (std::size_t i = 0; i < keys; ++i) row.cells.push_back(forOutput(terminalSafe(keyLabel(options.by[i], group.key[i], options)), setting));
      auto figures = figureCells(group.sums);
      row.cells.insert(row.cells.end(), figures.begin(), figures.end());
      row.share = shareTenths(group.sums.business, group.sums.total());
      row.group = true;
      rows.push_back(std::move(row));
    }
  }
  auto totalRow = [&](const std::string& label, const Sums& sums) {
    TextRow row;
    row.cells.push_back(label);
    // Empty cells for the other keys keep the figures at the same index as in a group's row.
    for (std::size_t i = 1; i < keys; ++i) row.cells.emplace_back();
    auto figures = figureCells(sums);
    row.cells.insert(row.cells.end(), figures.begin(), figures.end());
    rows.push_back(std::move(row));
  };
  if (showFileTotals(options)) {
    for (const FileSummary& file : statement.files) totalRow("total " + forOutput(terminalSafe(file.name), setting), file.sums);
  }
  totalRow("total", statement.total);

  std::vector<std::size_t> widths(header.size());
  for (std::size_t i = 0; i < header.size(); ++i) widths[i] = displayWidth(header[i]);
  for (const TextRow& row : rows) {
    // A total's label may run over the key columns.
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
      // Skips a total's label, which would otherwise widen the first key column to its own length
      // even where the key columns together have room.
      if (!row.group && i < keys) continue;
      widths[i] = std::max(widths[i], displayWidth(row.cells[i]));
    }
  }
  // A total's label runs over the key columns, which widen to hold it.
  std::size_t keyWidth = 0;
  for (std::size_t i = 0; i < keys; ++i) keyWidth += widths[i] + 2;
  for (const TextRow& row : rows) {
    std::size_t label = row.group ? 0 : displayWidth(row.cells[0]) + 2;
    if (label > keyWidth) {
      // The last key column takes up what is lacking. With one key column of 10, keyWidth is 12;
      // the label "total usage.log" needs 15 + 2 = 17, so the column grows by 5 to 15.
      widths[keys - 1] += label - keyWidth;
      keyWidth = label;
    }
  }
  auto lineOf = [&](const std::vector<std::string>& cells, bool group) {
    std::string line;
    if (!group) {
      // keyWidth already counts the gap after each key column, so no separator is added here.
      line = padded(cells[0], keyWidth, false);
    }
    for (std::size_t i = group ? 0 : keys; i < cells.size(); ++i) {
      // The five columns from records to share are right-aligned, so that their digits line up;
      // keys and dates are left-aligned.
      bool right = i >= keys && i < keys + 5;
      line += padded(cells[i], widths[i], right);
      if (i + 1 < cells.size()) line += "  ";
    }
    return line;
  };
  std::size_t rowWidth = displayWidth(lineOf(header, true));
  auto trimmed = [](std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
  };
  out << trimmed(lineOf(header, true)) << "\n";
  bool chart = options.chart || setting.terminal;
  // The bar gets what the row and a gap of two leave, but at least 10 cells: 100 columns and a row
  // of 78 leave 20. The sizes are compared before they are subtracted because they are unsigned;
  // an unknown or negative width counts as 0 and gives 10.
  std::size_t barWidth = std::max<std::size_t>(10, static_cast<std::size_t>(std::max(setting.columns, 0)) > rowWidth + 2
                                                       ? static_cast<std::size_t>(setting.columns) - rowWidth - 2
                                                       : 10);
  for (const TextRow& row : rows) {
    std::string line = lineOf(row.cells, row.group);
    // The bar is added before trimming, while the line still has its full width, so that all bars
    // start in the same column.
    if (chart && row.group && row.share) line += "  " + bar(*row.share, barWidth, setting);
    out << trimmed(line) << "\n";
  }
  out << "damaged lines: " << statement.damaged << "\n";
  if (statement.windows) out << windowsLine(*statement.windows) << "\n";
  out << businessUseLine(statement) << "\n";
}

// Writes each row as soon as it is read, so the widths cannot depend on later rows. It keeps
// references to the stream and the setting, which must outlive it.
class TextListing : public Listing {
 public:
  TextListing(std::ostream& out, const OutputSetting& setting) : out_(out), setting_(setting) {}
  void record(const std::string& file, const ListedRecord& r) override {
    // Minutes since day 0, so a stop past midnight needs no special case: day 2 at minute 1380 is
    // 4260, and 120 minutes later is 4380, minute 60 of day 3.
    std::int64_t start = r.day * 1440 + r.startMinute;
    FixedMinutes total = r.business + r.nonBusiness;
    // Columns as wide as the logger's fields; a longer text widens its row.
    auto row = [&](const std::string& where, const std::string& from, const std::string& to, const std::string& name,
                   const std::string& program, const std::string& comments, const std::string& t,
                   const std::string& b, const std::string& n) {
      std::string line = where + "  " + padded(from, 16, false) + "  " + padded(to, 16, false) + "  " +
                         padded(name, userNameLimit, false) + "  " + padded(program, programNameLimit, false) + "  " +
                         padded(comments, commentsLimit, false) + "  " + padded(t, 9, true) + "  " +
                         padded(b, 9, true) + "  " + padded(n, 12, true);
      out_ << line << "\n";
    };
    // The heading waits for the first record; a listing of anomalies alone, or of nothing, has
    // none.
    if (!headed_) {
      row("file:line", "start", "stop", "name", "program", "comments", "total", "business", "non-business");
      headed_ = true;
    }
    row(forOutput(terminalSafe(file), setting_) + ":" + std::to_string(r.line), isoMinute(start),
        isoMinute(start + wholeMinutes(total)), forOutput(utf8OfCodePageText(r.userName), setting_),
        forOutput(utf8OfCodePageText(r.programName), setting_), forOutput(utf8OfCodePageText(r.comments), setting_),
        decimalMinutes(total), decimalMinutes(r.business), decimalMinutes(r.nonBusiness));
  }
  void anomaly(const std::string& file, std::int64_t line, const char* text) override {
    out_ << forOutput(terminalSafe(file), setting_) << ":" << line << ": " << text << "\n";
  }

 private:
  std::ostream& out_;
  const OutputSetting& setting_;
  bool headed_ = false;
};

// ---- CSV --------------------------------------------------------------------------

std::string csvField(const std::string& text) {
  // Quotes are added only where a comma, quote or line break would split the field. A quote inside
  // is doubled: a"b is written as "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

void csvLine(std::ostream& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out << ',';
    out << csvField(fields[i]);
  }
  out << "\r\n";
}

// The order must match figureNames, which heads these columns. What has no value is left empty,
// not shown as "-", so that a column holds values of one kind.
std::vector<std::string> csvFigures(const Sums& sums) {
  bool any = sums.records > 0;
  auto tenths = shareTenths(sums.business, sums.total());
  return {std::to_string(sums.records),       decimalMinutes(sums.total()),
          decimalHours(sums.total()),         decimalMinutes(sums.business),
          decimalHours(sums.business),        decimalMinutes(sums.nonBusiness),
          decimalHours(sums.nonBusiness),     tenths ? shareText(tenths) : "",
          any ? isoDate(sums.firstDay) : "", any ? isoDate(sums.lastDay) : ""};
}

const std::vector<std::string> figureNames = {
    "records",          "total_minutes",        "total_hours",        "business_minutes",
    "business_hours",   "non_business_minutes", "non_business_hours", "business_share",
    "first_day",        "last_day"};

// Puts groups, files and the total in one table, told apart by the first column. Each row has the
// same number of fields, so a column that does not apply is filled with an empty one.
void writeCsvGroups(const Statement& statement, const ReportOptions& options, std::ostream& out) {
  std::vector<std::string> header{"row", "file"};
  for (GroupKey key : options.by) header.push_back(groupKeyName(key));
  header.insert(header.end(), figureNames.begin(), figureNames.end());
  header.push_back("damaged_lines");
  csvLine(out, header);
  for (const Group& group : statement.groups) {
    std::vector<std::string> fields{"group", ""};
    for (std::size_t i = 0; i < options.by.size(); ++i) fields.push_back(keyLabel(options.by[i], group.key[i], options));
    auto figures = csvFigures(group.sums);
    fields.insert(fields.end(), figures.begin(), figures.end());
    // A damaged line yields no record and so belongs to no group; its column stays empty here.
    fields.emplace_back();
    csvLine(out, fields);
  }
  auto totalLine = [&](const char* kind, const std::string& file, const Sums& sums, std::int64_t damaged) {
    std::vector<std::string> fields{kind, file};
    // Grows the two fields by an empty one for each key, so that the figures land under their
    // headings.
    fields.resize(2 + options.by.size());
    auto figures = csvFigures(sums);
    fields.insert(fields.end(), figures.begin(), figures.end());
    fields.push_back(std::to_string(damaged));
    csvLine(out, fields);
  };
  // Unlike in the text, a row is written for each file even if there is just one, since the damage
  // by file is shown nowhere else in the table.
  for (const FileSummary& file : statement.files) totalLine("file", file.name, file.sums, file.damaged);
  totalLine("total", "", statement.total, statement.damaged);
}

class CsvListing : public Listing {
 public:
  // The heading is written at once, so that a listing without any rows still names its columns.
  CsvListing(std::ostream& out, bool records) : out_(out) {
    if (records) {
      csvLine(out_, {"file", "line", "start", "stop", "name", "program", "comments", "total_minutes",
                     "business_minutes", "non_business_minutes"});
    } else {
      csvLine(out_, {"file", "line", "anomaly"});
    }
  }
  void record(const std::string& file, const ListedRecord& r) override {
    std::int64_t start = r.day * 1440 + r.startMinute;
    FixedMinutes total = r.business + r.nonBusiness;
    csvLine(out_, {file, std::to_string(r.line), isoMinute(start), isoMinute(start + wholeMinutes(total)),
                   utf8OfCodePageText(r.userName), utf8OfCodePageText(r.programName), utf8OfCodePageText(r.comments),
                   decimalMinutes(total), decimalMinutes(r.business), decimalMinutes(r.nonBusiness)});
  }
  void anomaly(const std::string& file, std::int64_t line, const char* text) override {
    csvLine(out_, {file, std::to_string(line), text});
  }

 private:
  std::ostream& out_;
};

// ---- JSON -------------------------------------------------------------------------

json jsonFigures(const Sums& sums) {
  bool any = sums.records > 0;
  auto tenths = shareTenths(sums.business, sums.total());
  json figures = {
      {"records", sums.records},
      {"total_minutes", jsonHundredths(hundredthsOfMinutes(sums.total()))},
      {"total_hours", jsonHundredths(hundredthsOfHours(sums.total()))},
      {"business_minutes", jsonHundredths(hundredthsOfMinutes(sums.business))},
      {"business_hours", jsonHundredths(hundredthsOfHours(sums.business))},
      {"non_business_minutes", jsonHundredths(hundredthsOfMinutes(sums.nonBusiness))},
      {"non_business_hours", jsonHundredths(hundredthsOfHours(sums.nonBusiness))},
      {"business_share", tenths ? json(static_cast<double>(*tenths) / 10.0) : json(nullptr)},
      {"first_day", any ? json(isoDate(sums.firstDay)) : json(nullptr)},
      {"last_day", any ? json(isoDate(sums.lastDay)) : json(nullptr)},
  };
  return figures;
}

json jsonPeriod(const std::optional<std::int64_t>& day) { return day ? json(isoDate(*day)) : json(nullptr); }

// The part common to the grouped report and the end of a listing; both add members of their own
// beside these, so the names must not clash.
json jsonTotals(const Statement& statement) {
  json files = json::array();
  for (const FileSummary& file : statement.files) {
    json entry = jsonFigures(file.sums);
    entry["file"] = file.name;
    entry["damaged_lines"] = file.damaged;
    files.push_back(entry);
  }
  json total = jsonFigures(statement.total);
  total["damaged_lines"] = statement.damaged;
  const Sums& sums = statement.total;
  // nlohmann's json type sorts an object's members by name, so the order here is not the order of
  // the output.
  json document = {
      {"files", files},
      {"total", total},
      {"period", {{"from", jsonPeriod(statement.periodFrom)}, {"to", jsonPeriod(statement.periodTo)}}},
      {"more_than_half", moreThanHalf(sums)},
      {"statement", businessUseLine(statement)},
  };
  if (statement.windows) {
    const WindowShares& windows = *statement.windows;
    // The return type is spelled out because one branch returns null and the other an object.
    auto extreme = [&](const std::optional<WindowShares::Extreme>& e) -> json {
      if (!e) return nullptr;
      auto tenths = shareTenths(e->business, e->total);
      // The share is read without a test, so a window kept as an extreme must have a total above
      // zero.
      return {{"business_share", static_cast<double>(*tenths) / 10.0},
              {"from", isoDate(e->firstDay)},
              {"to", isoDate(e->firstDay + windows.days - 1)}};
    };
    document["windows"] = {{"days", windows.days},
                           {"period_days", windows.periodDays},
                           {"lowest", extreme(windows.lowest)},
                           {"highest", extreme(windows.highest)}};
  }
  return document;
}

void writeJsonGroups(const Statement& statement, const ReportOptions& options, std::ostream& out) {
  json document = jsonTotals(statement);
  json by = json::array();
  for (GroupKey key : options.by) by.push_back(groupKeyName(key));
  json groups = json::array();
  for (const Group& group : statement.groups) {
    json entry = jsonFigures(group.sums);
    for (std::size_t i = 0; i < options.by.size(); ++i) {
      entry[groupKeyName(options.by[i])] = keyLabel(options.by[i], group.key[i], options);
    }
    groups.push_back(entry);
  }
  document["by"] = by;
  document["groups"] = groups;
  out << document.dump(2) << "\n";
}

// A listing is one JSON document whose list is written element by element as
// it is read: {"records": [...], ...the totals}.
class JsonListing : public Listing {
 public:
  // Opens the document and its list straight away. The output is not valid JSON until finish has
  // closed both.
  JsonListing(std::ostream& out, const char* list) : out_(out) { out_ << "{\n  " << json(list).dump() << ": ["; }
  void record(const std::string& file, const ListedRecord& r) override {
    std::int64_t start = r.day * 1440 + r.startMinute;
    FixedMinutes total = r.business + r.nonBusiness;
    element({{"file", file},
             {"line", r.line},
             {"start", isoMinute(start)},
             {"stop", isoMinute(start + wholeMinutes(total))},
             {"name", utf8OfCodePageText(r.userName)},
             {"program", utf8OfCodePageText(r.programName)},
             {"comments", utf8OfCodePageText(r.comments)},
             {"total_minutes", jsonHundredths(hundredthsOfMinutes(total))},
             {"business_minutes", jsonHundredths(hundredthsOfMinutes(r.business))},
             {"non_business_minutes", jsonHundredths(hundredthsOfMinutes(r.nonBusiness))}});
  }
  void anomaly(const std::string& file, std::int64_t line, const char* text) override {
    element({{"file", file}, {"line", line}, {"anomaly", text}});
  }
  void finish(const Statement& statement) {
    // An empty list closes as [] on its line; otherwise the bracket gets a line of its own.
    out_ << (first_ ? "]" : "\n  ]");
    json totals = jsonTotals(statement);
    // The totals become members of the document that is already open. Each is led by a comma,
    // which is right even for the first, because the list always stands before it.
    for (const auto& [key, value] : totals.items()) {
      out_ << ",\n  " << json(key).dump() << ": " << value.dump();
    }
    out_ << "\n}\n";
  }

 private:
  // The comma goes before each element but the first, since it is not known while reading which
  // one will be the last.
  void element(const json& value) {
    out_ << (first_ ? "\n    " : ",\n    ") << value.dump();
    first_ = false;
  }
  std::ostream& out_;
  bool first_ = true;
};

}  // namespace

int runTmreport(const std::vector<std::string>& args, int input, std::ostream& out, std::ostream& err,
                const OutputSetting& setting, const ReadingSetting& reading) {
  auto parsed = parseArguments(args, out, err);
  // A plain number instead of options means that the run ends here with that status, and no log is
  // read.
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  ReportOptions& options = std::get<ReportOptions>(parsed);
  // Set before any reading, as readStatement receives these settings only through the options.
  options.commonPath = reading.commonPath;
  options.chunkSize = reading.chunkSize;
  const bool listing = options.records || options.check;

  Statement statement;
  if (!listing) {
    statement = readStatement(options, input, err, nullptr);
    switch (options.format) {
      case Format::text: writeText(statement, options, setting, out, true); break;
      case Format::csv: writeCsvGroups(statement, options, out); break;
      case Format::json: writeJsonGroups(statement, options, out); break;
    }
  } else if (options.format == Format::text) {
    // The list writes to the same stream during the reading, so its rows stand ahead of the
    // statement written below.
    TextListing list(out, setting);
    statement = readStatement(options, input, err, &list);
    // With --check the anomalies come first, then the whole statement.
    writeText(statement, options, setting, out, options.check);
  } else if (options.format == Format::csv) {
    CsvListing list(out, options.records);
    // The totals are not written, as their columns would not fit the list's; the statement serves
    // only for the exit status.
    statement = readStatement(options, input, err, &list);
  } else {
    JsonListing list(out, options.records ? "records" : "anomalies");
    statement = readStatement(options, input, err, &list);
    list.finish(statement);
  }
  // The report has been written by now, so a status of 1 can come with full output. Damaged lines
  // alone lead to it only under the strict option.
  if (statement.unreadable) return 1;
  if (options.strict && statement.damaged > 0) return 1;
  return 0;
}

}  // namespace timelog::report
