// The statement as a table for people: its head (the title, what it covers,
// the files it came from, its preparation), the anomalies and records
// listed, the group rows, the totals, the damaged lines, the anomalies
// counted, the windows and the statement's own line.
#include <algorithm>

#include "figures.h"
#include "name_text.h"
#include "shared_parts.h"
#include "writer.h"

namespace timelog::report {

namespace {

std::size_t displayWidth(const std::string& text) {
  std::size_t width = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  }
  return width;
}

std::string padded(const std::string& text, std::size_t width, bool right) {
  std::size_t have = displayWidth(text);
  if (have >= width) return text;
  std::string fill(width - have, ' ');
  return right ? fill + text : text + fill;
}

std::string trimmed(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string bar(std::int64_t tenths, std::size_t width, const OutputSetting& setting, bool colour) {
  std::int64_t clamped = std::clamp<std::int64_t>(tenths, 0, 1000);
  auto cells = static_cast<std::int64_t>(width);
  std::string out;
  if (setting.utf8) {
    std::int64_t eighths = (clamped * cells * 8 + 500) / 1000;
    for (std::int64_t i = 0; i < eighths / 8; ++i) out += "\u2588";
    static const char* const partial[] = {"", "\u258F", "\u258E", "\u258D", "\u258C", "\u258B", "\u258A", "\u2589"};
    out += partial[eighths % 8];
  } else {
    out.append(static_cast<std::size_t>((clamped * cells + 500) / 1000), '#');
  }
  if (colour && !out.empty()) out = "\x1b[32m" + out + "\x1b[0m";
  return out;
}

struct TextRow {
  std::vector<std::string> cells;
  std::optional<std::int64_t> share;
  bool group = false;
};

// The columns of the table: the keys, then the figures. A total's label
// runs over the key columns, which widen to hold it.
class Columns {
 public:
  Columns(const std::vector<std::string>& header, std::size_t keys, const std::vector<TextRow>& rows)
      : keys_(keys), widths_(header.size()) {
    for (std::size_t i = 0; i < header.size(); ++i) widths_[i] = displayWidth(header[i]);
    for (const TextRow& row : rows) {
      for (std::size_t i = row.group ? 0 : keys; i < row.cells.size(); ++i) {
        widths_[i] = std::max(widths_[i], displayWidth(row.cells[i]));
      }
    }
    for (std::size_t i = 0; i < keys; ++i) keyWidth_ += widths_[i] + 2;
    for (const TextRow& row : rows) {
      std::size_t label = row.group ? 0 : displayWidth(row.cells[0]) + 2;
      if (label > keyWidth_) {
        widths_[keys - 1] += label - keyWidth_;
        keyWidth_ = label;
      }
    }
  }

  // A row's line, its blanks at the end kept, so that its width shows.
  std::string line(const std::vector<std::string>& cells, bool group) const {
    std::string line = group ? "" : padded(cells[0], keyWidth_, false);
    for (std::size_t i = group ? 0 : keys_; i < cells.size(); ++i) {
      bool right = i >= keys_ && i < keys_ + 5;
      line += padded(cells[i], widths_[i], right);
      if (i + 1 < cells.size()) line += "  ";
    }
    return line;
  }

 private:
  std::size_t keys_;
  std::vector<std::size_t> widths_;
  std::size_t keyWidth_ = 0;
};

class TextWriter : public Writer {
 public:
  TextWriter(const WriterSettings& settings, const OutputSetting& setting, std::ostream& out)
      : settings_(settings), setting_(setting), out_(out), groups_(!settings.shape.records) {}

  // The records wait for the table's widths, which come from them all. They
  // keep their minutes, as a log holds them, whatever --units says.
  void record(const std::string& file, const ListedRecord& r) override {
    std::vector<std::string> cells = recordCells(file, r, Units::minutes);
    for (std::string& cell : cells) cell = shown(cell);
    records_.push_back(std::move(cells));
  }

  // The anomalies wait below the head, which comes from the whole logs.
  void anomaly(const std::string& file, std::int64_t line, const char* text) override {
    anomalies_ += shown(file) + ":" + std::to_string(line) + ": " + text + "\n";
  }

  void fileNote(const std::string& file, const std::string& text) override {
    anomalies_ += shown(file) + ": " + shown(text) + "\n";
  }

  void groupRow(const Group& group) override {
    if (!groups_) return;
    TextRow row;
    for (std::size_t i = 0; i < settings_.by().size(); ++i) {
      row.cells.push_back(shown(settings_.by()[i]->label(group.key[i], settings_.labels())));
    }
    auto figures = figureCells(group.sums, settings_.face.units);
    row.cells.insert(row.cells.end(), figures.begin(), figures.end());
    row.share = shareTenths(group.sums.business, group.sums.total());
    row.group = true;
    rows_.push_back(std::move(row));
  }

  // Its label runs over the key columns, as a total's does.
  void subtotalRow(const Group& group) override {
    if (groups_) totalRow("subtotal " + shown(settings_.by()[0]->label(group.key[0], settings_.labels())), group.sums);
  }

  void fileRow(const FileSummary& file) override {
    if (settings_.files.size() > 1 && !settings_.groupedByFile()) {
      totalRow("total " + shown(file.name), file.sums, file.error != 0);
    }
  }

  void total(const Statement& statement) override {
    for (const std::string& line : headLines(settings_, statement)) out_ << shown(line) << "\n";
    out_ << "\n";
    out_ << anomalies_;
    if (settings_.shape.check && anomalies_.empty()) out_ << "no anomalies\n";
    if (!records_.empty()) writeRecords();
    totalRow("total", statement.total);
    writeTable();
    out_ << "damaged lines: " << statement.damaged << "\n";
    out_ << anomaliesLine(statement.anomalies) << "\n";
    if (statement.correctedRecords) out_ << shown(correctedRecordsLine(statement)) << "\n";
    if (statement.windows) out_ << windowsLine(*statement.windows) << "\n";
    out_ << useLine(statement, settings_.face.units) << "\n";
  }

 private:
  // Colour when asked for, or by default on a terminal that shows it.
  bool colour() const {
    if (settings_.colour != ColourWhen::automatic) return settings_.colour == ColourWhen::always;
    return setting_.terminal && !setting_.dumbTerminal && !setting_.noColour;
  }

  std::string shown(const std::string& text) const { return terminalText(text, setting_.utf8); }

  // Each column as wide as its widest cell; the figures to the right, each
  // header where its column starts.
  void writeRecords() {
    const std::vector<std::string>& header = recordHeader();
    std::vector<std::size_t> widths(header.size());
    for (std::size_t i = 0; i < header.size(); ++i) widths[i] = displayWidth(header[i]);
    for (const auto& cells : records_) {
      for (std::size_t i = 0; i < cells.size(); ++i) widths[i] = std::max(widths[i], displayWidth(cells[i]));
    }
    auto write = [&](const std::vector<std::string>& cells, bool head) {
      std::string line;
      for (std::size_t i = 0; i < cells.size(); ++i) {
        line += padded(cells[i], widths[i], !head && i >= 6);
        if (i + 1 < cells.size()) line += "  ";
      }
      out_ << trimmed(line) << "\n";
    };
    write(header, true);
    for (const auto& cells : records_) write(cells, false);
    records_.clear();
  }

  // A file that could not be read has no figures, only dashes.
  void totalRow(const std::string& label, const Sums& sums, bool unread = false) {
    TextRow row;
    row.cells.push_back(label);
    for (std::size_t i = 1; i < settings_.by().size(); ++i) row.cells.emplace_back();
    auto figures = figureCells(sums, settings_.face.units);
    if (unread) std::fill(figures.begin(), figures.end(), "-");
    row.cells.insert(row.cells.end(), figures.begin(), figures.end());
    rows_.push_back(std::move(row));
  }

  std::vector<std::string> header() const {
    std::vector<std::string> header;
    for (GroupKey key : settings_.by()) header.push_back(groups_ ? key->name : "");
    header.insert(header.end(), figureHeader().begin(), figureHeader().end());
    return header;
  }

  // A chart's bars fill the width the rows leave, at least 10 cells.
  std::size_t barWidth(std::size_t rowWidth) const {
    auto columns = static_cast<std::size_t>(std::max(setting_.columns, 0));
    return columns > rowWidth + 2 ? std::max<std::size_t>(10, columns - rowWidth - 2) : 10;
  }

  void writeTable() {
    const std::vector<std::string> names = header();
    const Columns columns(names, settings_.by().size(), rows_);
    const std::string headLine = columns.line(names, true);
    out_ << trimmed(headLine) << "\n";
    const bool chart = settings_.chart || setting_.terminal;
    const std::size_t width = barWidth(displayWidth(headLine));
    for (const TextRow& row : rows_) {
      std::string line = columns.line(row.cells, row.group);
      if (chart && row.group && row.share) line += "  " + bar(*row.share, width, setting_, colour());
      out_ << trimmed(line) << "\n";
    }
  }

  const WriterSettings& settings_;
  const OutputSetting& setting_;
  std::ostream& out_;
  const bool groups_;  // a listing of records has no group rows
  std::string anomalies_;  // the lines of those listed
  std::vector<std::vector<std::string>> records_;  // the listed records' cells
  std::vector<TextRow> rows_;
};

}  // namespace

std::unique_ptr<Writer> makeTextWriter(const WriterSettings& settings, const OutputSetting& setting, std::ostream& out) {
  return std::make_unique<TextWriter>(settings, setting, out);
}

}  // namespace timelog::report
