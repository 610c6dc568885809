// tmreport and the journal of a log's corrections: the --check line and the
// statement's line in every format, corrections undone, cut short or not
// installed, a journal that cannot be read, several logs with journals, and
// the journal read under the log's lock. Each statement is the one of the
// same log without its journal, with only the lines the journal adds.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_disk.h"
#include "tmreport_fixture.h"

namespace timelog::report {
namespace {

const std::string r1 = record("01-02-2024", "09:00", "JS", "LEDGER", "", "60", "0");
const std::string r2 = record("01-02-2024", "11:00", "JS", "WP", "", "30", "30");
const std::string r3 = record("01-03-2024", "09:00", "JS", "CAD", "", "45", "15");
const std::string r4 = record("01-04-2024", "09:00", "JS", "CAD", "", "60", "0");
const std::string old1 = record("01-02-2024", "08:00", "JS", "LEDGER", "", "30", "0");
const std::string old2 = record("01-02-2024", "08:30", "JS", "LEDGER", "", "30", "0");
const std::string old3 = record("01-03-2024", "09:00", "JS", "CAD", "", "5", "0");

// A record as the journal holds it: without its CR LF, after its sign.
std::string line(char sign, const std::string& record) { return sign + record.substr(0, record.size() - 2) + "\n"; }

std::string entry(int number, const std::string& log, const std::string& date, const std::string& user,
                  const std::string& rest) {
  return "correction " + std::to_string(number) + " of " + log + "\ndate: " + date + "\nuser: " + user + "\n" + rest +
         "end of correction " + std::to_string(number) + "\n";
}

// Two records made one (2 records corrected), then one made three (3):
// old1 old2 old3, r1 old3, r1 r2 r3 r4.
std::string firstCorrection(const std::string& log = "PRGTIM.DTA") {
  return entry(1, log, "2027-01-03 09:00:41 +0100", "mk",
               "@@ -1,2 +1 @@\n" + line('-', old1) + line('-', old2) + line('+', r1));
}
std::string secondCorrection(const std::string& log = "PRGTIM.DTA", const std::string& user = "js") {
  return entry(2, log, "2027-01-04 10:12:03 +0100", user,
               "@@ -2 +2,3 @@\n" + line('-', old3) + line('+', r2) + line('+', r3) + line('+', r4));
}
std::string undo(int number, int undone, const std::string& hunks) {
  return entry(number, "PRGTIM.DTA", "2027-01-05 16:45:00 +0100", "js", "undoes: " + std::to_string(undone) + "\n" + hunks);
}
const std::string undoOfFirst = "@@ -1 +1,2 @@\n" + line('-', r1) + line('+', old1) + line('+', old2);

const std::string twoNote = "PRGTIM.DTA: 2 corrections in PRGTIM.JNL, the last on 2027-01-04 10:12 by js";
const std::string firstNote = "PRGTIM.DTA: 1 correction in PRGTIM.JNL, the last on 2027-01-03 09:00 by mk";

// The text with its one `from` replaced by `to`.
std::string replaced(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from << " in\n" << text;
  EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from << " twice in\n" << text;
  if (at == std::string::npos) return text;
  return text.substr(0, at) + to + text.substr(at + from.size());
}

// A text statement with a line after its anomalies' count, where the
// corrected records' line goes.
std::string afterAnomalies(const std::string& text, const std::string& line) {
  const std::size_t at = text.find("\nanomalies: ");
  EXPECT_NE(at, std::string::npos) << text;
  if (at == std::string::npos) return text;
  const std::size_t end = text.find('\n', at + 1) + 1;
  return text.substr(0, end) + line + "\n" + text.substr(end);
}

// A CSV given the column corrected_records after damaged_lines: 5 in the
// file and total rows, then with --check the note row after the header.
std::string withCorrectedColumn(const std::string& csv, bool check) {
  auto field = [](const std::string& text) {
    if (text.find_first_of(",\"") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
  };
  std::string out;
  std::size_t column = 0;
  for (std::vector<std::string> fields : csvLines(csv)) {
    if (out.empty()) column = std::find(fields.begin(), fields.end(), "damaged_lines") - fields.begin() + 1;
    const std::string value = out.empty() ? "corrected_records" : fields[0] == "file" || fields[0] == "total" ? "5" : "";
    fields.insert(fields.begin() + static_cast<std::ptrdiff_t>(column), value);
    const bool header = out.empty();
    for (std::size_t i = 0; i < fields.size(); ++i) out += (i == 0 ? "" : ",") + field(fields[i]);
    out += "\r\n";
    if (header && check) {
      out += "anomaly,PRGTIM.DTA" + std::string(fields.size() - 4, ',') + "\"" + twoNote.substr(12) + "\",,\r\n";
    }
  }
  return out;
}

class TmreportJournal : public Tmreport {
 protected:
  void SetUp() override {
    Tmreport::SetUp();
    file("PRGTIM.DTA", logOf(r1 + r2 + r3 + r4));
  }
  // The run on the log without its journal, then with `journal`.
  std::pair<Outcome, Outcome> runs(const std::vector<std::string>& args, const std::string& journal) {
    std::filesystem::remove("PRGTIM.JNL");
    Outcome plain = run(args);
    file("PRGTIM.JNL", journal);
    return {plain, run(args)};
  }
};

TEST_F(TmreportJournal, TwoCorrectionsInEveryFormat) {
  const std::string journal = firstCorrection() + secondCorrection();
  const std::string corrected = "corrected records: 5 (2 corrections in PRGTIM.JNL)";
  for (const bool check : {false, true}) {
    SCOPED_TRACE(check ? "--check" : "the statement");
    std::vector<std::string> args = {"--by", "day"};
    if (check) args.push_back("--check");
    auto [plain, text] = runs(args, journal);
    std::string expected = afterAnomalies(plain.out, corrected);
    if (check) expected = replaced(expected, "no anomalies\n", twoNote + "\n");
    EXPECT_EQ(text.out, expected);
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(text.status, 0);

    args.insert(args.end(), {"--format", "csv"});
    auto [plainCsv, csv] = runs(args, journal);
    EXPECT_EQ(csv.out, withCorrectedColumn(plainCsv.out, check));

    args.back() = "json";
    auto [plainJson, json] = runs(args, journal);
    nlohmann::json document = nlohmann::json::parse(json.out);
    nlohmann::json expectedJson = nlohmann::json::parse(plainJson.out);
    expectedJson["files"][0]["journal"] = "PRGTIM.JNL";
    expectedJson["files"][0]["corrected_records"] = 5;
    expectedJson["total"]["corrected_records"] = 5;
    if (check) {
      expectedJson["anomalies"].push_back(nlohmann::json{
          {"file", "PRGTIM.DTA"}, {"anomaly", "2 corrections in PRGTIM.JNL, the last on 2027-01-04 10:12 by js"}});
    }
    EXPECT_EQ(document, expectedJson);

    args.back() = "html";
    auto [plainHtml, html] = runs(args, journal);
    expected = replaced(plainHtml.out, "<p>damaged lines: 0</p>\n",
                        "<p>damaged lines: 0</p>\n<p>" + corrected + "</p>\n");
    if (check) {
      expected = replaced(expected, "<p>no anomalies</p>\n", "<ul class=\"anomalies\">\n<li>" + twoNote + "</li>\n</ul>\n");
    }
    EXPECT_EQ(html.out, expected);
  }
}

// Only corrections in force count; an undo only takes another back. An
// entry cut short by a crash, or marked as not installed, changed nothing
// and is no warning.
TEST_F(TmreportJournal, CorrectionsUndoneCutShortOrNotInstalled) {
  const std::string second = secondCorrection();
  const struct {
    const char* name;
    std::string journal;
    std::string note;  // "" for none
    std::string corrected;
  } cases[] = {
      {"the first undone", firstCorrection() + undo(2, 1, undoOfFirst), "",
       "corrected records: 0 (0 corrections in PRGTIM.JNL)"},
      {"that undo undone", firstCorrection() + undo(2, 1, undoOfFirst) + undo(3, 2, "@@ -1,2 +1 @@\n" + line('-', old1) +
                                                                                    line('-', old2) + line('+', r1)),
       firstNote, "corrected records: 2 (1 correction in PRGTIM.JNL)"},
      {"the second cut short", firstCorrection() + second.substr(0, second.size() - 10), firstNote,
       "corrected records: 2 (1 correction in PRGTIM.JNL)"},
      {"the second not installed", firstCorrection() + second + "not installed: correction 2\n", firstNote,
       "corrected records: 2 (1 correction in PRGTIM.JNL)"},
      {"both in force", firstCorrection() + second, twoNote, "corrected records: 5 (2 corrections in PRGTIM.JNL)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [plain, text] = runs({"--check"}, c.journal);
    std::string expected = afterAnomalies(plain.out, c.corrected);
    if (!c.note.empty()) expected = replaced(expected, "no anomalies\n", c.note + "\n");
    EXPECT_EQ(text.out, expected);
    EXPECT_EQ(text.err, "");
  }
}

// A journal that cannot be read, or not cleanly, is warned of after the
// log's damaged lines; the log's figures and the exit status stay as they
// are. The entries before a line out of place count.
TEST_F(TmreportJournal, AJournalThatCannotBeRead) {
  file("PRGTIM.DTA", logOf(r1 + r2 + "broken\r\n" + r3 + r4));
  const std::string damaged = "PRGTIM.DTA:3: not 7 fields\n";
  for (const char* strict : {"--by=month", "--strict"}) {
    SCOPED_TRACE(strict);
    auto [plain, bad] = runs({"--check", strict}, firstCorrection() + "hello\n" + secondCorrection());
    EXPECT_EQ(bad.out, replaced(afterAnomalies(plain.out, "corrected records: 2 (1 correction in PRGTIM.JNL)"),
                                "no anomalies\n", firstNote + "\n"));
    EXPECT_EQ(bad.err, damaged + "tmreport: PRGTIM.JNL:9: not the start of correction 2\n");
    EXPECT_EQ(bad.status, plain.status);
  }
  std::filesystem::remove("PRGTIM.JNL");
  const Outcome plain = run({"--check"});
  std::filesystem::create_directory("PRGTIM.JNL");
  Outcome r = run({"--check"});
  EXPECT_EQ(r.out, plain.out);
  EXPECT_EQ(r.err, damaged + "tmreport: PRGTIM.JNL: Is a directory\n");
  EXPECT_EQ(r.status, 0);
  std::filesystem::remove("PRGTIM.JNL");
  // A FIFO is not waited on.
  ASSERT_EQ(::mkfifo("PRGTIM.JNL", 0600), 0);
  r = run({"--check"});
  EXPECT_EQ(r.out, plain.out);
  EXPECT_EQ(r.err, damaged + "tmreport: PRGTIM.JNL: Not a regular file\n");
}

// Standard input has no journal, even when a file is named "-.JNL"; a
// second name of a log does not count its journal again.
TEST_F(TmreportJournal, StandardInputAndASecondName) {
  file("-.JNL", firstCorrection("-"));
  const int input = ::open("PRGTIM.DTA", O_RDONLY);
  ASSERT_GE(input, 0);
  const std::string plain = run({"PRGTIM.DTA"}).out;
  Outcome r = run({"-"}, {}, {}, input);
  ::close(input);
  EXPECT_EQ(belowHead(r.out), belowHead(plain));
  EXPECT_EQ(r.err, "");
  const std::string twice = run({"PRGTIM.DTA", "./PRGTIM.DTA"}).out;
  file("PRGTIM.JNL", firstCorrection() + secondCorrection());
  r = run({"PRGTIM.DTA", "./PRGTIM.DTA"});
  EXPECT_EQ(r.out, afterAnomalies(twice, "corrected records: 5 (2 corrections in PRGTIM.JNL)"));
}

// Several logs, the first without a journal: the journals' corrections
// summed and their names listed in the statement's line; each note after
// its log's anomalies; in CSV the column from the header on, though the
// first anomaly is listed before the journals are read; in JSON the keys in
// the entries of the logs with a journal only. A user's name is shown as a
// file's name is.
TEST_F(TmreportJournal, SeveralLogsWithJournals) {
  file("C.DTA", logOf(record("01-05-2024", "09:00", "JS", "CAD", "", "10", "-5")));
  file("A.DTA", logOf(r1));
  file("A.JNL", entry(1, "A.DTA", "2027-01-03 09:00:41 +0100", "mk", "@@ -1 +1 @@\n" + line('-', old1) + line('+', r1)));
  std::filesystem::create_directory("books");
  file("books/B.DTA", logOf(r1 + r2 + r3 + r4));
  file("books/B.JNL", firstCorrection("books/B.DTA") + secondCorrection("books/B.DTA", "M\x81LLER"));
  std::vector<std::string> args = {"--check", "C.DTA", "A.DTA", "books/B.DTA"};
  Outcome text = run(args);
  const std::string notes = "C.DTA:1: negative non-business minutes\n"
                            "A.DTA: 1 correction in A.JNL, the last on 2027-01-03 09:00 by mk\n"
                            "books/B.DTA: 2 corrections in books/B.JNL, the last on 2027-01-04 10:12 by M?LLER\n";
  EXPECT_EQ(belowHead(text.out).substr(0, notes.size()), notes);
  EXPECT_NE(text.out.find("\ncorrected records: 6 (3 corrections in A.JNL, books/B.JNL)\nbusiness use "),
            std::string::npos)
      << text.out;

  args.insert(args.begin(), {"--format", "csv"});
  Outcome csv = run(args);
  EXPECT_NE(csv.out.find(",\"2 corrections in books/B.JNL, the last on 2027-01-04 10:12 by M\uFFFDLLER\",,\r\n"),
            std::string::npos)
      << csv.out;
  std::map<std::string, std::string> corrected;
  for (auto& row : csvTable(csv.out)) {
    if (row["row"] == "file" || row["row"] == "total") corrected[row["file"]] = row["corrected_records"];
  }
  EXPECT_EQ(corrected, (std::map<std::string, std::string>{{"C.DTA", ""}, {"A.DTA", "1"}, {"books/B.DTA", "5"}, {"", "6"}}));

  args[1] = "json";
  nlohmann::json document = nlohmann::json::parse(run(args).out);
  EXPECT_FALSE(document["files"][0].contains("journal"));
  EXPECT_FALSE(document["files"][0].contains("corrected_records"));
  EXPECT_EQ(document["files"][1]["journal"], "A.JNL");
  EXPECT_EQ(document["files"][1]["corrected_records"], 1);
  EXPECT_EQ(document["files"][2]["journal"], "books/B.JNL");
  EXPECT_EQ(document["files"][2]["corrected_records"], 5);
  EXPECT_EQ(document["total"]["corrected_records"], 6);
  EXPECT_EQ(document["anomalies"][2]["anomaly"], "2 corrections in books/B.JNL, the last on 2027-01-04 10:12 by M\uFFFDLLER");
  EXPECT_FALSE(document["anomalies"][2].contains("line"));
}

// tmedit installs a corrected log and its journal's entry under the log's
// lock; a read that waits for the lock sees both, as the journal is read
// under the lock of the log read. Here the correction lands as the shared
// lock is asked for: the log's name then stands for the new file, which is
// opened and locked again.
TEST(TmreportJournalOnAFakeDisk, TheJournalOfTheLogRead) {
  testing::FakeDisk disk;
  disk.put("PRGTIM.DTA", testing::bytesOf(logOf(r1 + old3)));
  disk.put("PRGTIM.JNL", testing::bytesOf(firstCorrection()));
  bool installed = false;
  disk.beforeOperation = [&](const std::string& operation) {
    if (installed || operation != "lockshared PRGTIM.DTA") return;
    installed = true;
    disk.put("PRGTIM.DTA", testing::bytesOf(logOf(r1 + r2 + r3 + r4)));
    disk.put("PRGTIM.JNL", testing::bytesOf(firstCorrection() + secondCorrection()));
  };
  std::ostringstream out;
  std::ostringstream err;
  SetClock clock;
  EXPECT_EQ(runTmreport({"--check"}, disk, clock, -1, out, err, {}), 0);
  EXPECT_EQ(belowHead(out.str()).substr(0, twoNote.size() + 1), twoNote + "\n");
  EXPECT_NE(out.str().find("\ncorrected records: 5 (2 corrections in PRGTIM.JNL)\n"
                           "business use 81.3 % of 4:00 over 2024-01-02 to 2024-01-04 (more than half)\n"),
            std::string::npos)
      << out.str();
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace timelog::report
