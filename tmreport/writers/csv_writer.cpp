// The statement as CSV (RFC 4180, UTF-8, CR LF): a header, then a row per
// group, per file and the total, told apart by the column "row"; or the
// records or anomalies listed, one row each.
#include "code_page.h"
#include "figures.h"
#include "name_text.h"
#include "options.h"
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

void appendFigures(std::vector<std::string>& fields, const Sums& sums) {
  for (const NamedFigure& figure : namedFigures(sums)) fields.push_back(csvValue(figure));
}

class CsvWriter : public Writer {
 public:
  CsvWriter(const ReportOptions& options, std::ostream& out)
      : options_(options), out_(out), listing_(options.records || options.check) {}

  void begin() override {
    if (options_.records) {
      csvLine(out_, {"file", "line", "start", "stop", "name", "program", "comments", "total_minutes",
                     "business_minutes", "non_business_minutes"});
    } else if (options_.check) {
      csvLine(out_, {"file", "line", "anomaly"});
    } else {
      std::vector<std::string> header{"row", "file"};
      for (GroupKey key : options_.by) header.emplace_back(key->name);
      for (const NamedFigure& figure : namedFigures(Sums{})) header.emplace_back(figure.name);
      header.emplace_back("damaged_lines");
      csvLine(out_, header);
    }
  }

  void record(const std::string& file, const ListedRecord& r) override {
    csvLine(out_, {csvName(file), std::to_string(r.line), isoMinute(r.start()), isoMinute(r.stop()),
                   utf8OfCodePageText(r.userName), utf8OfCodePageText(r.programName), utf8OfCodePageText(r.comments),
                   decimalMinutes(r.total()), decimalMinutes(r.business), decimalMinutes(r.nonBusiness)});
  }

  void anomaly(const std::string& file, std::int64_t line, const char* text) override {
    csvLine(out_, {csvName(file), std::to_string(line), text});
  }

  void groupRow(const Group& group) override {
    if (listing_) return;
    std::vector<std::string> fields{"group", ""};
    for (std::size_t i = 0; i < options_.by.size(); ++i) {
      fields.push_back(csvName(options_.by[i]->label(group.key[i], options_.labelContext())));
    }
    appendFigures(fields, group.sums);
    fields.emplace_back();
    csvLine(out_, fields);
  }

  void fileRow(const FileSummary& file) override {
    if (!listing_) totalLine("file", file.name, file.sums, file.damaged);
  }

  void total(const Statement& statement) override {
    if (!listing_) totalLine("total", "", statement.total, statement.damaged);
  }

 private:
  void totalLine(const char* kind, const std::string& file, const Sums& sums, std::int64_t damaged) {
    std::vector<std::string> fields{kind, csvName(file)};
    fields.resize(2 + options_.by.size());
    appendFigures(fields, sums);
    fields.push_back(std::to_string(damaged));
    csvLine(out_, fields);
  }

  const ReportOptions& options_;
  std::ostream& out_;
  const bool listing_;  // records or anomalies only
};

}  // namespace

std::unique_ptr<Writer> makeCsvWriter(const ReportOptions& options, const OutputSetting&, std::ostream& out) {
  return std::make_unique<CsvWriter>(options, out);
}

}  // namespace timelog::report
