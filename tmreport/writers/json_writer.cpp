// The statement as one JSON document, written as it becomes known: a
// listing's list element by element as the logs are read, then the groups
// one by one, then the totals:
// {"anomalies": [...], "about": {...}, "by": [...], "groups": [...], ...the
// totals}, with two keys "subtotals": [...] after the groups, with --records
// the records' list in place of the groups. "about" is the statement's face:
// its title, what it covers, its files, its preparation and its anomalies
// counted.
#include <nlohmann/json.hpp>

#include <vector>

#include "code_page.h"
#include "failure.h"
#include "figures.h"
#include "name_text.h"
#include "shared_parts.h"
#include "writer.h"

namespace timelog::report {

namespace {

using nlohmann::json;

// A name as a JSON string holds it: valid UTF-8, escaped by the library.
std::string jsonName(const std::string& name) { return utf8Text(name, false); }

// 1605 becomes 16.05. The value stays a floating-point number even when whole, so 1600 is written
// as 16.0.
double jsonHundredths(std::int64_t hundredths) { return static_cast<double>(hundredths) / 100.0; }

// A figure without a value becomes null, so its key is still present. A count stays an integer,
// tenths are divided by 10 (731 gives 73.1) and a day becomes an ISO date string.
json jsonValue(const NamedFigure& figure) {
  if (!figure.value) return nullptr;
  switch (figure.kind) {
    case NamedFigure::Kind::count: return *figure.value;
    case NamedFigure::Kind::hundredths: return jsonHundredths(*figure.value);
    case NamedFigure::Kind::tenths: return static_cast<double>(*figure.value) / 10.0;
    case NamedFigure::Kind::day: return isoDate(*figure.value);
  }
  return nullptr;
}

// The library's default object sorts its keys, so the figures come out in alphabetical order, not
// in that of namedFigures.
json jsonFigures(const Sums& sums) {
  json figures = json::object();
  for (const NamedFigure& figure : namedFigures(sums)) figures[figure.name] = jsonValue(figure);
  return figures;
}

json jsonPeriod(const std::optional<std::int64_t>& day) { return day ? json(isoDate(*day)) : json(nullptr); }

json jsonWindows(const WindowShares& windows) {
  // The return type is spelled out because nullptr and a braced list give nothing to deduce it
  // from.
  auto extreme = [&](const std::optional<WindowShares::Extreme>& e) -> json {
    if (!e) return nullptr;
    auto tenths = shareTenths(e->business, e->total);
    return {{"business_share", static_cast<double>(*tenths) / 10.0},
            {"from", isoDate(e->firstDay)},
            {"to", isoDate(e->firstDay + windows.days - 1)}};
  };
  // A braced list of pairs that each start with a string becomes an object. Both ends of an
  // extreme are inclusive: 30 days from day 100 run to day 129, hence the - 1 above.
  return {{"days", windows.days},
          {"period_days", windows.periodDays ? json(*windows.periodDays) : json(nullptr)},
          {"lowest", extreme(windows.lowest)},
          {"highest", extreme(windows.highest)}};
}

json jsonTotals(const Statement& statement) {
  json files = json::array();
  for (const FileSummary& file : statement.files) {
    // A file that could not be read starts empty, so it shows its error and no figures that could
    // pass for zeros.
    json entry = file.error != 0 ? json::object() : jsonFigures(file.sums);
    entry["file"] = jsonName(file.name);
    if (file.error != 0) {
      entry["error"] = errorText(file.error);
    } else {
      entry["damaged_lines"] = file.damaged;
      entry["bytes"] = file.bytes;
      entry["records_in_file"] = file.fileRecords;
      entry["sha256"] = file.sha256;
    }
    // Outside the test for an error, so a file that failed still names its journal when it has
    // corrections.
    if (file.corrections) {
      entry["journal"] = jsonName(file.journal);
      entry["corrected_records"] = file.corrections->records;
    }
    files.push_back(entry);
  }
  json total = jsonFigures(statement.total);
  total["damaged_lines"] = statement.damaged;
  if (statement.correctedRecords) total["corrected_records"] = *statement.correctedRecords;
  // Each key here becomes a member of the document itself, as total() writes them out singly. The
  // sentence is fixed to hours and minutes, whatever units the face asks for.
  json document = {
      {"files", files},
      {"total", total},
      {"period", {{"from", jsonPeriod(statement.period.first)}, {"to", jsonPeriod(statement.period.last)}}},
      {"more_than_half", moreThanHalf(statement.total)},
      {"statement", useLine(statement, Units::hm)},
  };
  // Left out when there is use, so the key's presence is itself the sign.
  if (noUse(statement)) document["no_use"] = noUseLine(statement);
  if (statement.windows) document["windows"] = jsonWindows(*statement.windows);
  return document;
}

json jsonAbout(const WriterSettings& settings, const Statement& statement) {
  const StatementFace& face = settings.face;
  json files = json::array();
  for (const FileSummary& file : statement.files) {
    json entry = {{"file", jsonName(file.name)}};
    if (file.error != 0) {
      entry["error"] = errorText(file.error);
    } else {
      entry["bytes"] = file.bytes;
      entry["records"] = file.fileRecords;
      entry["sha256"] = file.sha256;
    }
    entry["line"] = jsonName(fileLine(file));
    files.push_back(entry);
  }
  // A pattern not given is null, which keeps it apart from one given as an empty string.
  auto optionalText = [](const std::optional<std::string>& text) { return text ? json(jsonName(*text)) : json(nullptr); };
  // Stands in when there is no selection, so "selection" keeps its four keys either way.
  const Selection none;
  const Selection& selection = settings.selection ? *settings.selection : none;
  // The sentence and the counts share one object, so no count may be named "line": it would
  // replace the sentence.
  json anomalies = {{"line", anomaliesLine(statement.anomalies)}};
  for (const NamedCount& count : namedAnomalyCounts(statement.anomalies)) anomalies[count.name] = count.count;
  return {
      {"title", face.title.empty() ? json(nullptr) : json(jsonName(face.title))},
      {"covers", jsonName(coversLine(settings.selection))},
      {"selection",
       {{"from", jsonPeriod(selection.days.first)},
        {"to", jsonPeriod(selection.days.last)},
        {"name", optionalText(selection.namePattern)},
        {"program", optionalText(selection.programPattern)}}},
      {"files", files},
      {"prepared", preparedLine(face.prepared, face.version)},
      {"prepared_at", preparedTime(face.prepared)},
      {"version", face.version},
      {"anomalies", anomalies},
  };
}

// The record's own texts are converted from the log's code page, while the file's name goes
// through jsonName.
json recordElement(const std::string& file, const ListedRecord& r) {
  return {{"file", jsonName(file)},
          {"line", r.line},
          {"start", isoMinute(r.start())},
          {"stop", isoMinute(r.stop())},
          {"name", utf8OfCodePageText(r.userName)},
          {"program", utf8OfCodePageText(r.programName)},
          {"comments", utf8OfCodePageText(r.comments)},
          {"total_minutes", jsonHundredths(hundredthsOfMinutes(r.total()))},
          {"business_minutes", jsonHundredths(hundredthsOfMinutes(r.business))},
          {"non_business_minutes", jsonHundredths(hundredthsOfMinutes(r.nonBusiness))}};
}

// Expects begin(), then the listed records or anomalies, heading(), the groups with their
// subtotals, and total() last. Elements are written out at once, so memory does not grow with the
// listing; only subtotals wait. One list is open at a time, and element() writes into it without
// checking that there is one.
class JsonWriter : public Writer {
 public:
  JsonWriter(const WriterSettings& settings, std::ostream& out)
      : settings_(settings), out_(out), listing_(settings.shape.records || settings.shape.check) {}

  void begin() override {
    out_ << "{";
    if (listing_) openList(settings_.shape.records ? "records" : "anomalies");
  }

  void record(const std::string& file, const ListedRecord& r) override { element(recordElement(file, r)); }

  void anomaly(const std::string& file, std::int64_t line, const char* text) override {
    element({{"file", jsonName(file)}, {"line", line}, {"anomaly", text}});
  }

  // Concerns the file as a whole, so the element has no "line".
  void fileNote(const std::string& file, const std::string& text) override {
    element({{"file", jsonName(file)}, {"anomaly", jsonName(text)}});
  }

  // The face once the logs are read, after what they listed.
  void heading(const Statement& statement) override {
    // Must come before the member, which would otherwise land inside the listing's array. Does
    // nothing when no listing was opened.
    closeList();
    member("about", jsonAbout(settings_, statement));
  }

  void groupRow(const Group& group) override {
    if (settings_.shape.records) return;
    openGroups();
    element(keyedEntry(group));
  }

  // Kept until the groups' list is closed: there is one for each value of
  // the first key, not one for each group.
  void subtotalRow(const Group& group) override {
    if (!settings_.shape.records) subtotals_.push_back(keyedEntry(group));
  }

  void total(const Statement& statement) override {
    // With no group at all the list has not been opened yet; this still gives "by" and an empty
    // "groups".
    if (!settings_.shape.records) openGroups();
    closeList();
    if (!settings_.shape.records && settings_.by().size() == 2) {
      openList("subtotals");
      for (const json& entry : subtotals_) element(entry);
      closeList();
    }
    // Held in a named variable because items() only refers to the object, which has to outlive the
    // loop.
    const json totals = jsonTotals(statement);
    for (const auto& [key, value] : totals.items()) member(key, value);
    out_ << "\n}\n";
  }

 private:
  // A group's figures and the labels of the key's parts it has.
  json keyedEntry(const Group& group) const {
    json entry = jsonFigures(group.sums);
    // Runs over the group's own key, not over by(): a subtotal's shorter key gives only the first
    // label.
    for (std::size_t i = 0; i < group.key.size(); ++i) {
      entry[settings_.by()[i]->name] = jsonName(settings_.by()[i]->label(group.key[i], settings_.labels()));
    }
    return entry;
  }

  // The groups' list, after the key names, opened at the first group.
  void openGroups() {
    if (groupsOpen_) return;
    // Never reset, so a call after the first neither repeats "by" nor opens a second list.
    groupsOpen_ = true;
    closeList();
    json by = json::array();
    for (GroupKey key : settings_.by()) by.push_back(key->name);
    member("by", by);
    openList("groups");
  }

  void member(const std::string& key, const json& value) {
    // The comma goes before each member but the first, so none trails whichever member turns out
    // last. dump() throws on invalid UTF-8, so names are converted before they get here.
    out_ << (members_++ == 0 ? "\n  " : ",\n  ") << json(key).dump() << ": " << value.dump();
  }

  void openList(const char* key) {
    // Counts as a member too, sharing the comma rule. It does not close a list still open; the
    // caller does that first.
    out_ << (members_++ == 0 ? "\n  " : ",\n  ") << json(key).dump() << ": [";
    listOpen_ = true;
    first_ = true;
  }

  void closeList() {
    if (!listOpen_) return;
    // An empty list closes on the same line, as [].
    out_ << (first_ ? "]" : "\n  ]");
    listOpen_ = false;
  }

  void element(const json& value) {
    out_ << (first_ ? "\n    " : ",\n    ") << value.dump();
    first_ = false;
  }

  // Both references are kept, so the settings and the stream must outlive the writer.
  const WriterSettings& settings_;
  std::ostream& out_;
  const bool listing_;  // records or anomalies first
  int members_ = 0;     // of the document, written so far
  bool listOpen_ = false;
  bool groupsOpen_ = false;
  bool first_ = true;  // no element yet in the open list
  std::vector<json> subtotals_;
};

}  // namespace

// The output setting goes unnamed because terminal, width and colour have no bearing on the JSON.
std::unique_ptr<Writer> makeJsonWriter(const WriterSettings& settings, const OutputSetting&, std::ostream& out) {
  return std::make_unique<JsonWriter>(settings, out);
}

}  // namespace timelog::report
