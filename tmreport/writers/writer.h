// The output formats of a statement. A writer is made before the logs are
// read, is given what --records and --check list as the logs are read, and
// then the statement: its heading, its group rows (with two keys each first
// key's subtotal after its rows; a period --fill adds is a group of no
// records, or only a subtotal of none for a first key over a second that is
// no date), its file rows and its total, each once. A format writes of these
// what it shows.
#pragma once

#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"
#include "selection.h"
#include "shape.h"
#include "statement.h"

namespace timelog::report {

enum class ColourWhen { automatic, always, never };

// How text and the page show durations: H:MM, hours or minutes.
enum class Units { hm, hours, minutes };

// What a statement says of itself beside its figures: whom it is for, when
// and by what it was made, its unit, and whether the page ends with a block
// to sign.
struct StatementFace {
  std::string title;       // --title; empty for none
  ClockReading prepared;   // local, with its UTC offset
  std::string version;     // as --version prints it, without the line end
  Units units = Units::hm;
  bool signature = true;
};

// What a writer shows: the statement's shape (its keys, year start, and
// whether it lists records or anomalies), the logs' names, and the chart.
struct WriterSettings {
  const StatementShape& shape;
  const std::vector<std::string>& files;
  bool chart = false;  // each group row ends with a bar of its share
  ColourWhen colour = ColourWhen::automatic;
  // Whether a log has a journal, so that CSV has a column of corrected
  // records: known before begin().
  bool journals = false;
  // Which records count (the selected days, the name and program patterns),
  // and what the statement says of itself.
  const Selection* selection = nullptr;
  StatementFace face;

  const std::vector<GroupKey>& by() const { return shape.by; }
  LabelContext labels() const { return {shape.yearStart.month, shape.yearStart.day, files}; }
  // Whether the groups are files, so that no file has a total of its own.
  bool groupedByFile() const { return groupsByFile(shape.by); }
};

// What the program knows of where its output goes.
struct OutputSetting {
  bool terminal = false;  // standard output is a terminal: chart and colour
  bool utf8 = false;      // the locale's character set is UTF-8
  int columns = 80;       // the width to fit a chart to
  bool noColour = false;  // NO_COLOR is set and not empty
  bool dumbTerminal = false;  // TERM is unset, empty or "dumb"
};

class Writer : public Listing {
 public:
  // Before the first record or anomaly, else once the logs are read; never
  // when no log could be read.
  virtual void begin() {}
  void record(const std::string&, const ListedRecord&) override {}
  void anomaly(const std::string&, std::int64_t, const char*) override {}
  void fileNote(const std::string&, const std::string&) override {}
  // Once the statement is computed, before its first group row.
  virtual void heading(const Statement&) {}
  virtual void groupRow(const Group&) {}
  // After the rows of each value of the first of two group keys: their sums, the key holding that
  // first part only.
  virtual void subtotalRow(const Group&) {}
  virtual void fileRow(const FileSummary&) {}
  // The statement's total, after its groups and files; the end of the output.
  virtual void total(const Statement& statement) = 0;
};

struct WriterFormat {
  const char* name;
  std::unique_ptr<Writer> (*make)(const WriterSettings& settings, const OutputSetting& setting, std::ostream& out);
};

std::span<const WriterFormat> writerFormats();
// The format of that name, or nullptr.
const WriterFormat* writerFormatNamed(std::string_view name);

std::unique_ptr<Writer> makeTextWriter(const WriterSettings& settings, const OutputSetting& setting, std::ostream& out);
std::unique_ptr<Writer> makeCsvWriter(const WriterSettings& settings, const OutputSetting& setting, std::ostream& out);
std::unique_ptr<Writer> makeJsonWriter(const WriterSettings& settings, const OutputSetting& setting, std::ostream& out);
std::unique_ptr<Writer> makeHtmlWriter(const WriterSettings& settings, const OutputSetting& setting, std::ostream& out);

}  // namespace timelog::report
