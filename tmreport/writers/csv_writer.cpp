// The statement as CSV (RFC 4180, UTF-8, CR LF): a header of unique names,
// then a row per anomaly (with --check) or per record (with --records, in
// place of the groups), the statement's facts (rows "about": the name of
// each in the last but one column "fact", its value in the last, "value"),
// a row per group (with two keys each first key's subtotal after its
// groups), per file, the total and the windows' extremes, told apart by the
// column "row".
#include <algorithm>

#include "code_page.h"
#include "failure.h"
#include "figures.h"
#include "name_text.h"
#include "shared_parts.h"
#include "writer.h"

namespace timelog::report {

namespace {

std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// A name as a CSV field holds it: valid UTF-8, no control character.
std::string csvName(const std::string& name) { return utf8Text(name, true); }

void csvLine(std::ostream& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out << ',';
    out << csvField(fields[i]);
  }
  out << "\r\n";
}

std::string csvValue(const NamedFigure& figure) {
  if (!figure.value) return "";
  switch (figure.kind) {
    case NamedFigure::Kind::count: return std::to_string(*figure.value);
    case NamedFigure::Kind::hundredths: return hundredthsText(*figure.value);
    case NamedFigure::Kind::tenths: return shareText(figure.value);
    case NamedFigure::Kind::day: return isoDate(*figure.value);
  }
  return "";
}

class CsvWriter : public Writer {
 public:
  CsvWriter(const WriterSettings& settings, std::ostream& out) : settings_(settings), out_(out) {}

  // Made here, as whether a log has a journal is known by now.
  void begin() override {
    header_ = {"row", "file"};
    if (settings_.shape.records) {
      for (const char* name : {"line", "start", "stop", "name", "program", "comments"}) header_.emplace_back(name);
    }
    for (GroupKey key : settings_.by()) {
      if (!settings_.shape.records && key != groupKeyNamed("file")) header_.emplace_back(key->name);
    }
    for (const NamedFigure& figure : namedFigures(Sums{})) header_.emplace_back(figure.name);
    header_.emplace_back("damaged_lines");
    if (settings_.journals) header_.emplace_back("corrected_records");
    header_.emplace_back("error");
    if (settings_.shape.check) {
      header_.emplace_back("line");
      header_.emplace_back("anomaly");
    }
    header_.emplace_back("fact");
    header_.emplace_back("value");
    csvLine(out_, header_);
  }

  // The facts of the statement's face: each sentence as the text shows it,
  // and the figures it is made of, a file's with the file's name.
  void heading(const Statement& statement) override {
    const StatementFace& face = settings_.face;
    about("title", face.title);
    about("covers", coversLine(settings_.selection));
    for (const FileSummary& file : statement.files) {
      about("file", fileLine(file), file.name);
      if (file.error != 0) continue;
      about("file_bytes", std::to_string(file.bytes), file.name);
      about("file_records", std::to_string(file.fileRecords), file.name);
      about("file_sha256", file.sha256, file.name);
    }
    about("prepared", preparedLine(face.prepared, face.version));
    about("prepared_at", preparedTime(face.prepared));
    about("version", face.version);
    about("anomalies", anomaliesLine(statement.anomalies));
    for (const NamedCount& count : namedAnomalyCounts(statement.anomalies)) {
      about(std::string("anomalies_") + count.name, std::to_string(count.count));
    }
    if (noUse(statement)) about("no_use", noUseLine(statement));
    about("statement", useLine(statement, Units::hm));
  }

  void record(const std::string& file, const ListedRecord& r) override {
    Row row = rowOf("record", file);
    row.set("line", std::to_string(r.line));
    row.set("start", isoMinute(r.start()));
    row.set("stop", isoMinute(r.stop()));
    row.set("name", utf8OfCodePageText(r.userName));
    row.set("program", utf8OfCodePageText(r.programName));
    row.set("comments", utf8OfCodePageText(r.comments));
    row.set("total_minutes", decimalMinutes(r.total()));
    row.set("business_minutes", decimalMinutes(r.business));
    row.set("non_business_minutes", decimalMinutes(r.nonBusiness));
    csvLine(out_, row.fields);
  }

  void anomaly(const std::string& file, std::int64_t line, const char* text) override {
    Row row = rowOf("anomaly", file);
    row.set("line", std::to_string(line));
    row.set("anomaly", text);
    csvLine(out_, row.fields);
  }

  void fileNote(const std::string& file, const std::string& text) override {
    Row row = rowOf("anomaly", file);
    row.set("anomaly", csvName(text));
    csvLine(out_, row.fields);
  }

  void groupRow(const Group& group) override { keyedRow("group", group); }

  // The second key's column is left empty.
  void subtotalRow(const Group& group) override { keyedRow("subtotal", group); }

  void fileRow(const FileSummary& file) override {
    Row row = rowOf("file", file.name);
    if (file.error != 0) {
      row.set("error", errorText(file.error));
    } else {
      row.figures(file.sums);
      row.set("damaged_lines", std::to_string(file.damaged));
    }
    if (file.corrections) corrected(row, file.corrections->records);
    csvLine(out_, row.fields);
  }

  void total(const Statement& statement) override {
    Row row = rowOf("total", "");
    row.figures(statement.total);
    row.set("damaged_lines", std::to_string(statement.damaged));
    if (statement.correctedRecords) corrected(row, *statement.correctedRecords);
    csvLine(out_, row.fields);
    if (!statement.windows) return;
    const WindowShares& windows = *statement.windows;
    for (const auto& [kind, extreme] : {std::pair{"window_lowest", windows.lowest}, {"window_highest", windows.highest}}) {
      Row window = rowOf(kind, "");
      if (extreme) {
        window.set("business_share", shareText(shareTenths(extreme->business, extreme->total)));
        window.set("first_day", isoDate(extreme->firstDay));
        window.set("last_day", isoDate(extreme->firstDay + windows.days - 1));
      }
      csvLine(out_, window.fields);
    }
  }

 private:
  // A row of the table, its fields set by their column's name.
  struct Row {
    const std::vector<std::string>& header;
    std::vector<std::string> fields;
    void set(std::string_view column, std::string value) {
      fields[static_cast<std::size_t>(std::find(header.begin(), header.end(), column) - header.begin())] =
          std::move(value);
    }
    void figures(const Sums& sums) {
      for (const NamedFigure& figure : namedFigures(sums)) set(figure.name, csvValue(figure));
    }
  };

  // A journal found only once the header was written has no column.
  void corrected(Row& row, std::int64_t records) const {
    if (settings_.journals) row.set("corrected_records", std::to_string(records));
  }

  // A row of a group's figures, its key's columns set by the parts it has.
  void keyedRow(const char* kind, const Group& group) {
    if (settings_.shape.records) return;
    Row row = rowOf(kind, "");
    for (std::size_t i = 0; i < group.key.size(); ++i) {
      const std::string label = csvName(settings_.by()[i]->label(group.key[i], settings_.labels()));
      row.set(settings_.by()[i] == groupKeyNamed("file") ? "file" : settings_.by()[i]->name, label);
    }
    row.figures(group.sums);
    csvLine(out_, row.fields);
  }

  void about(const std::string& fact, const std::string& value, const std::string& file = "") {
    Row row = rowOf("about", file);
    row.set("fact", fact);
    row.set("value", csvName(value));
    csvLine(out_, row.fields);
  }

  Row rowOf(const char* kind, const std::string& file) const {
    Row row{header_, std::vector<std::string>(header_.size())};
    row.set("row", kind);
    row.set("file", csvName(file));
    return row;
  }

  const WriterSettings& settings_;
  std::ostream& out_;
  std::vector<std::string> header_;  // of the statement's table: each name once
};

}  // namespace

std::unique_ptr<Writer> makeCsvWriter(const WriterSettings& settings, const OutputSetting&, std::ostream& out) {
  return std::make_unique<CsvWriter>(settings, out);
}

}  // namespace timelog::report
