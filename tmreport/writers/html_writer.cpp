// The statement as one self-contained HTML5 page (UTF-8, inline CSS and
// SVG, no script, nothing fetched), to print and to hand over:
//   the heading (with --title, whom it is for), the business use as a
//   sentence, and the head's lines as every format words them: what the
//   records are, each file read, when and by what the page was made, the
//   anomalies counted;
//   the unit of every duration on the page, one for all (--units);
//   the groups' table, each header naming its unit, each group row ending
//   with a bar of its own 100 % (business filled, non-business hatched, a
//   line at 50 %), subtotals, the files' totals and the total;
//   the damaged lines, the corrected records (with a journal);
//   how the figures are worked out, and the windows (with --windows);
//   the anomalies (with --check) and the records as an appendix with their
//   total (with --records);
//   a block to sign by hand, unless --no-signature.
// The rows are written as they are handed over. What --records and --check
// list comes while the logs are read, before the heading is known, and waits
// for the end as it does in text.
#include <algorithm>

#include "failure.h"
#include "figures.h"
#include "name_text.h"
#include "shared_parts.h"
#include "writer.h"

namespace timelog::report {

namespace {

// Printed on A4 or Letter within the margins, in black and white: the
// header of a table repeats on each page, a row is never split, a name or a
// file's name (td.t) breaks anywhere rather than run past the edge, and the
// block to sign stays whole on one page.
constexpr const char* styleSheet = R"(@page { margin: 14mm 12mm; }
body { font: 10pt/1.35 "DejaVu Sans", Arial, Helvetica, sans-serif; color: #000; background: #fff; margin: 16px; }
@media print { body { font-size: 8pt; margin: 0; } }
header p { margin: 0; }
h1 { font-size: 1.4em; margin: .3em 0 .7em; }
h2 { font-size: 1.15em; margin: 1.2em 0 .4em; break-after: avoid; }
p { margin: .3em 0; }
table { border-collapse: collapse; margin: .4em 0; }
thead { display: table-header-group; }
tr { break-inside: avoid; }
th, td { padding: .1em .3em; text-align: left; vertical-align: middle; }
.t { overflow-wrap: anywhere; min-width: 4em; }
thead th { border-bottom: 1.5px solid #000; vertical-align: bottom; }
thead th.f { width: 1px; }  /* a figure's column as narrow as its words let it be */
thead th.share { width: 6.5em; }
td.n { text-align: right; }
.n, .d { white-space: nowrap; }
tr.subtotal > * { font-weight: bold; }
tbody.totals > tr:first-child > * { border-top: 1.5px solid #000; }
tbody.totals > tr > * { font-weight: bold; }
td.bar { padding-top: 0; padding-bottom: 0; }
th.bar { width: 100px; }
svg.bar { display: block; }
.legend svg { vertical-align: middle; }
table.records { font-size: .9em; }
p.headline { font-size: 1.15em; font-weight: bold; margin: .5em 0; }
section.method { max-width: 50em; }
section.signature { break-inside: avoid; page-break-inside: avoid; margin-top: 2em; }
table.signature th { font-weight: normal; padding: 1.2em 1em 0 0; vertical-align: bottom; }
table.signature td { border-bottom: 1px solid #000; width: 70mm; padding-top: 1.2em; }
)";

// The bar's size in pixels, the filled part's height and its top.
constexpr int barWidth = 100;
constexpr int barHeight = 12;

// The hatch of non-business use, defined once for every bar.
constexpr const char* patterns =
    "<svg width=\"0\" height=\"0\" style=\"position:absolute\" aria-hidden=\"true\"><defs>"
    "<pattern id=\"non-business\" width=\"4\" height=\"4\" patternUnits=\"userSpaceOnUse\" "
    "patternTransform=\"rotate(45)\"><rect width=\"4\" height=\"4\" fill=\"#fff\"/>"
    "<line x1=\"1\" y1=\"0\" x2=\"1\" y2=\"4\" stroke=\"#000\" stroke-width=\"1.2\"/></pattern></defs></svg>\n";

// Tenths of a percent of the bar's width, in pixels with two decimals.
std::string barPixels(std::int64_t tenths) {
  std::int64_t hundredths = tenths * barWidth / 10;
  return std::to_string(hundredths / 100) + "." + std::to_string(hundredths / 10 % 10) +
         std::to_string(hundredths % 10);
}

// A bar of the business share: business filled grey from the left, the rest
// hatched, the outline, and a dashed line at 50 %. A share beyond 0-100 %
// (negative non-business minutes) fills the bar or leaves it empty; a row of
// no use has only the outline. Its text equivalent is its <title>.
std::string barSvg(const std::string& label, const Sums& sums) {
  const auto business = shareTenths(sums.business, sums.total());
  std::string title = label + ": ";
  if (business) {
    title += "business " + shareText(business) + " %, non-business " +
             shareText(shareTenths(sums.nonBusiness, sums.total())) + " %";
  } else {
    title += sums.records == 0 ? "no use" : "no share";
  }
  const std::string height = std::to_string(barHeight);
  std::string svg = "<svg class=\"bar\" role=\"img\" width=\"" + std::to_string(barWidth) + "\" height=\"" +
                    std::to_string(barHeight + 4) + "\"><title>" + title + "</title>";
  if (business) {
    const std::int64_t filled = std::clamp<std::int64_t>(*business, 0, 1000);
    svg += "<rect x=\"0\" y=\"2\" width=\"" + barPixels(filled) + "\" height=\"" + height + "\" fill=\"#999\"/>";
    svg += "<rect x=\"" + barPixels(filled) + "\" y=\"2\" width=\"" + barPixels(1000 - filled) + "\" height=\"" +
           height + "\" fill=\"url(#non-business)\"/>";
  }
  svg += "<rect x=\"0.5\" y=\"2.5\" width=\"" + std::to_string(barWidth - 1) + "\" height=\"" +
         std::to_string(barHeight - 1) + "\" fill=\"none\" stroke=\"#000\"/>";
  const std::string half = std::to_string(barWidth / 2);
  svg += "<line x1=\"" + half + "\" y1=\"0\" x2=\"" + half + "\" y2=\"" + std::to_string(barHeight + 4) +
         "\" stroke=\"#000\" stroke-width=\"1.5\" stroke-dasharray=\"3 2\"/></svg>";
  return svg;
}

std::string legend() {
  auto swatch = [](const char* fill) {
    return std::string("<svg width=\"24\" height=\"12\" aria-hidden=\"true\"><rect x=\"0.5\" y=\"0.5\" width=\"23\" "
                       "height=\"11\" fill=\"") +
           fill + "\" stroke=\"#000\"/></svg>";
  };
  return "<p class=\"legend\">Bars: " + swatch("#999") + " business use, " + swatch("url(#non-business)") +
         " non-business use, dashed line at 50 %.</p>\n";
}

// The cells of a sum after its label, the first five figures to the right.
std::string figureTds(const std::vector<std::string>& figures) {
  std::string cells;
  for (std::size_t i = 0; i < figures.size(); ++i) {
    cells += (i < 5 ? "<td class=\"n\">" : "<td class=\"d\">") + figures[i] + "</td>";
  }
  return cells;
}

// The groups' columns after the keys, each naming its unit.
std::vector<std::string> figureNames(Units units) {
  const std::string unit = std::string(" (") + unitName(units) + ")";
  return {"records", "total" + unit, "business" + unit, "non-business" + unit, "share of total use (%)",
          "first day", "last day"};
}

// "Durations in hours and minutes (h:min)."
std::string unitSentence(Units units) {
  const char* words = units == Units::hours     ? "hours, with two decimals"
                      : units == Units::minutes ? "minutes, with two decimals"
                                                : "hours and minutes";
  return std::string("Durations in ") + words + " (" + unitName(units) + ").";
}

// "Business use: 73.1 % of 267 h 37 min, 2024-01-01 to 2024-12-31, more than
// half", or "Business use: no use recorded from 2024-01-01 to 2024-12-31"; a
// total below none has no share, and says so. A day not known is left out.
std::string headline(const Statement& statement, Units units) {
  if (noUse(statement)) return "Business use: " + noUseLine(statement);
  const Sums& total = statement.total;
  const auto share = shareTenths(total.business, total.total());
  const std::string period = statement.period.first || statement.period.last ? ", " + periodText(statement) : "";
  if (!share) return "Business use: no share of a total use of " + durationWords(total.total(), units) + period;
  return "Business use: " + shareText(share) + " % of " + durationWords(total.total(), units) + period +
         (moreThanHalf(total) ? ", more than half" : ", not more than half");
}

// How the figures are worked out, and what the windows are for.
std::string method(const Statement& statement) {
  std::string text =
      "<section class=\"method\">\n<h2>Method</h2>\n<p>Each record of a log holds the minutes of one job, its business "
      "and its non-business use. The total use is the time logged; business use is the time logged less the "
      "non-business time. The share is business use \u00f7 total use \u00d7 100, to one decimal. Business use is "
      "more than half when its exact minutes are more than half the exact total, not by the share as rounded: a "
      "share shown as 50.0 % can be more than half. Each figure is rounded half away from zero from its exact "
      "sum.</p>\n";
  if (statement.windows) {
    const std::int64_t days = statement.windows->days;
    text += "<p>To show whether a part of the period stands for the whole, the share is also worked out over every "
            "run of " + std::to_string(days) + (days == 1 ? " day" : " consecutive days") +
            " of the period; of the runs with any use, the lowest share and the highest are given.</p>\n<p>" +
            windowsLine(*statement.windows) + "</p>\n";
  }
  return text + "</section>\n";
}

// Printed and left blank, to fill in by hand.
constexpr const char* signatureBlock =
    "<section class=\"signature\" aria-label=\"To sign\">\n<table class=\"signature\">\n<tbody>\n"
    "<tr><th scope=\"row\">Prepared by</th><td></td></tr>\n"
    "<tr><th scope=\"row\">Date</th><td></td></tr>\n"
    "<tr><th scope=\"row\">Signature</th><td></td></tr>\n"
    "</tbody>\n</table>\n</section>\n";

class HtmlWriter : public Writer {
 public:
  HtmlWriter(const WriterSettings& settings, std::ostream& out) : settings_(settings), out_(out) {}

  void record(const std::string& file, const ListedRecord& r) override {
    std::vector<std::string> cells = recordCells(file, r, units());
    for (std::string& cell : cells) cell = htmlText(cell);
    records_.push_back(std::move(cells));
    ++recordSums_.records;
    recordSums_.business += r.business;
    recordSums_.nonBusiness += r.nonBusiness;
  }

  void anomaly(const std::string& file, std::int64_t line, const char* text) override {
    anomalies_.push_back(htmlText(file) + ":" + std::to_string(line) + ": " + htmlText(text));
  }

  void fileNote(const std::string& file, const std::string& text) override {
    anomalies_.push_back(htmlText(file) + ": " + htmlText(text));
  }

  void heading(const Statement& statement) override {
    std::string files;
    for (const std::string& file : settings_.files) files += (files.empty() ? "" : ", ") + htmlText(file);
    const std::string period = periodText(statement);
    const std::string title =
        "Business-use statement" + (face().title.empty() ? "" : " for " + htmlText(face().title));
    out_ << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         << "<title>" << title << ": " << files << ", " << period << "</title>\n"
         << "<style>\n" << styleSheet << "</style>\n</head>\n<body>\n"
         << patterns << "<header>\n<h1>" << title << "</h1>\n<p class=\"headline\">"
         << htmlText(headline(statement, units())) << "</p>\n<p>" << htmlText(coversLine(settings_.selection))
         << "</p>\n";
    for (const FileSummary& file : statement.files) out_ << "<p class=\"file\">" << htmlText(fileLine(file)) << "</p>\n";
    out_ << "<p>" << htmlText(preparedLine(face().prepared, face().version)) << "</p>\n<p>"
         << htmlText(anomaliesLine(statement.anomalies)) << "</p>\n</header>\n"
         << "<p class=\"units\">" << unitSentence(units()) << "</p>\n"
         << legend() << "<table class=\"groups\">\n<thead><tr>";
    for (GroupKey key : settings_.by()) out_ << "<th scope=\"col\">" << key->name << "</th>";
    const std::vector<std::string> names = figureNames(units());
    for (std::size_t i = 0; i < names.size(); ++i) {
      out_ << (i == 4 ? "<th class=\"f share\" scope=\"col\">" : "<th class=\"f\" scope=\"col\">") << names[i]
           << "</th>";
    }
    out_ << "<th class=\"bar\" scope=\"col\">business / non-business (bar of 100\u00a0%)</th></tr></thead>\n<tbody>\n";
  }

  void groupRow(const Group& group) override {
    std::string keys;
    std::string label;
    for (std::size_t i = 0; i < settings_.by().size(); ++i) {
      const std::string text = htmlText(settings_.by()[i]->label(group.key[i], settings_.labels()));
      keys += (settings_.by()[i]->dateKey() ? "<td class=\"d\">" : "<td class=\"t\">") + text + "</td>";
      label += (i == 0 ? "" : " ") + text;
    }
    out_ << "<tr>" << keys << figureTds(figureCells(group.sums, units())) << "<td class=\"bar\">"
         << barSvg(label, group.sums) << "</td></tr>\n";
  }

  // Its label runs over the key columns, as a total's does.
  void subtotalRow(const Group& group) override {
    out_ << "<tr class=\"subtotal\"><th class=\"" << (settings_.by()[0]->dateKey() ? "d" : "t")
         << "\" scope=\"row\" colspan=\"" << settings_.by().size() << "\">subtotal "
         << htmlText(settings_.by()[0]->label(group.key[0], settings_.labels())) << "</th>"
         << figureTds(figureCells(group.sums, units())) << "<td></td></tr>\n";
  }

  // As in text: a total of each file when there are several and the groups
  // are not the files; one that could not be read says why, with no figures.
  void fileRow(const FileSummary& file) override {
    if (settings_.files.size() < 2 || settings_.groupedByFile()) return;
    std::string label = "total " + htmlText(file.name);
    std::vector<std::string> figures = figureCells(file.sums, units());
    if (file.error != 0) {
      label += " (" + htmlText(errorText(file.error)) + ")";
      std::fill(figures.begin(), figures.end(), "-");
    }
    totalRow(label, figures);
  }

  void total(const Statement& statement) override {
    totalRow("total", figureCells(statement.total, units()));
    out_ << "</tbody>\n</table>\n<p>damaged lines: " << statement.damaged << "</p>\n";
    if (statement.correctedRecords) out_ << "<p>" << htmlText(correctedRecordsLine(statement)) << "</p>\n";
    out_ << method(statement);
    if (settings_.shape.check) writeAnomalies();
    if (settings_.shape.records) writeRecords();
    if (face().signature) out_ << signatureBlock;
    out_ << "</body>\n</html>\n";
  }

 private:
  const StatementFace& face() const { return settings_.face; }
  Units units() const { return settings_.face.units; }

  // The totals' rows follow the groups in a body of their own; the label
  // runs over the key columns.
  void totalRow(const std::string& label, const std::vector<std::string>& figures) {
    if (!totalsOpen_) out_ << "</tbody>\n<tbody class=\"totals\">\n";
    totalsOpen_ = true;
    out_ << "<tr><th class=\"t\" scope=\"row\" colspan=\"" << settings_.by().size() << "\">" << label << "</th>" << figureTds(figures)
         << "<td></td></tr>\n";
  }

  void writeAnomalies() {
    out_ << "<h2>Anomalies</h2>\n";
    if (anomalies_.empty()) out_ << "<p>no anomalies</p>\n";
    if (anomalies_.empty()) return;
    out_ << "<ul class=\"anomalies\">\n";
    for (const std::string& anomaly : anomalies_) out_ << "<li>" << anomaly << "</li>\n";
    out_ << "</ul>\n";
  }

  // The listed records and, after them, their sums.
  void writeRecords() {
    const std::string unit = std::string(" (") + unitName(units()) + ")";
    std::vector<std::string> names = recordHeader();
    for (std::size_t i = 6; i < names.size(); ++i) names[i] += unit;
    out_ << "<h2>Records</h2>\n<table class=\"records\">\n<thead><tr>";
    for (std::size_t i = 0; i < names.size(); ++i) {
      out_ << (i >= 6 ? "<th class=\"f\" scope=\"col\">" : "<th scope=\"col\">") << names[i] << "</th>";
    }
    out_ << "</tr></thead>\n<tbody>\n";
    for (const auto& cells : records_) {
      out_ << "<tr>";
      for (std::size_t i = 0; i < cells.size(); ++i) {
        out_ << (i >= 6 ? "<td class=\"n\">" : i == 1 || i == 2 ? "<td class=\"d\">" : "<td class=\"t\">") << cells[i]
             << "</td>";
      }
      out_ << "</tr>\n";
    }
    out_ << "</tbody>\n<tbody class=\"totals\">\n<tr><th class=\"t\" scope=\"row\" colspan=\"6\">total ("
         << recordSums_.records << (recordSums_.records == 1 ? " record" : " records") << ")</th>";
    for (FixedMinutes minutes : {recordSums_.total(), recordSums_.business, recordSums_.nonBusiness}) {
      out_ << "<td class=\"n\">" << durationCell(minutes, units()) << "</td>";
    }
    out_ << "</tr>\n</tbody>\n</table>\n";
  }

  const WriterSettings& settings_;
  std::ostream& out_;
  bool totalsOpen_ = false;
  std::vector<std::vector<std::string>> records_;  // the listed records' cells, as the page holds them
  std::vector<std::string> anomalies_;             // the listed anomalies' lines, likewise
  Sums recordSums_;                                // the listed records' sums, for the appendix's total
};

}  // namespace

std::unique_ptr<Writer> makeHtmlWriter(const WriterSettings& settings, const OutputSetting&, std::ostream& out) {
  return std::make_unique<HtmlWriter>(settings, out);
}

}  // namespace timelog::report
