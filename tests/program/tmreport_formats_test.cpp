// tmreport's formats: text, CSV, JSON and HTML telling the same facts, file
// names of any bytes in each, the chart and its colour, the records' columns,
// the units of text and of the page, and the page as a statement.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_line.h"
#include "name_text.h"
#include "options.h"
#include "tmreport_fixture.h"

namespace timelog::report {
namespace {

// CSV, JSON and HTML write each group as it is handed over, so that a
// statement of a million groups is never held a second time as output.
TEST_F(Tmreport, CsvJsonAndHtmlWriteEachGroupAsItComes) {
  for (const char* format : {"csv", "json", "html"}) {
    SCOPED_TRACE(format);
    std::ostringstream out;
    std::ostringstream err;
    auto parsed = parseArguments({"--by", "name", "--format", format, "X"}, clock_, out, err);
    ASSERT_TRUE(std::holds_alternative<ReportOptions>(parsed));
    const ReportOptions& options = std::get<ReportOptions>(parsed);
    const WriterSettings shown{options.request.shape, options.request.files, false, ColourWhen::automatic, false, &options.request.selection, options.face};
    std::unique_ptr<Writer> writer = writerFormatNamed(options.format)->make(shown, {}, out);
    writer->begin();
    writer->heading(Statement{});
    for (const char* name : {"FIRSTNAME", "SECONDNAME"}) {
      Group group{{KeyPart{0, name}}, {}};
      group.sums.records = 1;
      group.sums.firstDay = group.sums.lastDay = 0;
      writer->groupRow(group);
      EXPECT_NE(out.str().find(name), std::string::npos) << "not written when handed over: " << name;
    }
  }
}

// A file name of any bytes. On the terminal and stderr, what the character
// set cannot show is '?': one per character for C0, DEL and C1, one per byte
// of an invalid sequence. CSV and JSON get valid UTF-8 with U+FFFD for an
// invalid byte, CSV also for a control character; JSON escapes the rest.
// HTML is as CSV but keeps a line feed, and also has U+FFFD for DEL and a
// noncharacter, which a page may not hold, and its markup characters as
// references.
TEST_F(Tmreport, FileNamesOfAnyBytes) {
  const std::string lines = record("01-02-2024", "10:00", "A", "P", "", "60", "-1") + "\"bad\"\r\n";
  const std::string fffd = "\uFFFD";
  // The noncharacters U+FDEF, U+1FFFE and U+10FFFF, then U+FDCF and U+FDF0,
  // the characters just outside U+FDD0 to U+FDEF.
  const std::string edges = "\xef\xb7\xaf\xf0\x9f\xbf\xbe\xf4\x8f\xbf\xbf\xef\xb7\x8f\xef\xb7\xb0";
  const struct {
    std::string name;
    std::string utf8Terminal;
    std::string asciiTerminal;
    std::string csv;
    std::string json;
    std::string html;
  } cases[] = {
      {"A\x1b[2J\x07.DTA", "A?[2J?.DTA", "A?[2J?.DTA", "A" + fffd + "[2J" + fffd + ".DTA", "A\x1b[2J\x07.DTA",
       "A" + fffd + "[2J" + fffd + ".DTA"},
      {"nx\x9b", "nx?", "nx?", "nx" + fffd, "nx" + fffd, "nx" + fffd},
      {"caf\xe9.dta", "caf?.dta", "caf?.dta", "caf" + fffd + ".dta", "caf" + fffd + ".dta", "caf" + fffd + ".dta"},
      {"caf\xc3\xa9\xc2\x9b\x7f.dta", "caf\xc3\xa9??.dta", "caf???.dta", "caf\xc3\xa9" + fffd + "\x7f.dta",
       "caf\xc3\xa9\xc2\x9b\x7f.dta", "caf\xc3\xa9" + fffd + fffd + ".dta"},
      {"\xe2\x82.dta", "??.dta", "??.dta", fffd + fffd + ".dta", fffd + fffd + ".dta", fffd + fffd + ".dta"},
      {"\xed\xa0\x80\xc0\xaf\xe0\x83\xa9", "????????", "????????", fffd + fffd + fffd + fffd + fffd + fffd + fffd + fffd,
       fffd + fffd + fffd + fffd + fffd + fffd + fffd + fffd, fffd + fffd + fffd + fffd + fffd + fffd + fffd + fffd},
      {"<script>&'x'.DTA", "<script>&'x'.DTA", "<script>&'x'.DTA", "<script>&'x'.DTA", "<script>&'x'.DTA",
       "&lt;script&gt;&amp;'x'.DTA"},
      {"\"q\"\xef\xbf\xbe\xef\xb7\x90", "\"q\"\xef\xbf\xbe\xef\xb7\x90", "\"q\"??", "\"\"\"q\"\"\xef\xbf\xbe\xef\xb7\x90\"",
       "\"q\"\xef\xbf\xbe\xef\xb7\x90", "&quot;q&quot;" + fffd + fffd},
      // A lead byte where a continuation byte should be ends the sequence
      // before it and starts one of its own.
      {"\xc3\xc3\xa9.dta", "?\xc3\xa9.dta", "??.dta", fffd + "\xc3\xa9.dta", fffd + "\xc3\xa9.dta",
       fffd + "\xc3\xa9.dta"},
      // U+00A0, the first character past C1, is no control.
      {"a\xc2\xa0" "b", "a\xc2\xa0" "b", "a?b", "a\xc2\xa0" "b", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
      {edges, edges, "?????", edges, edges, fffd + fffd + fffd + "\xef\xb7\x8f\xef\xb7\xb0"},
      // A line feed is a control, but the page may hold it.
      {"two\nlines", "two?lines", "two?lines", "two" + fffd + "lines", "two\nlines", "two\nlines"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8Terminal);
    const std::string name = file(c.name, logOf(lines));
    for (bool utf8 : {true, false}) {
      OutputSetting setting;
      setting.utf8 = utf8;
      const std::string& shown = utf8 ? c.utf8Terminal : c.asciiTerminal;
      Outcome r = run({"--by", "file", name, name + "\x9b"}, setting);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, shown + ":2: not 7 fields\ntmreport: " + shown + "?: No such file or directory\n");
      r = run({"--by", "file", name}, setting);
      EXPECT_NE(r.out.find("\n" + shown + "  "), std::string::npos) << r.out;
      EXPECT_NE(run({"--records", name}, setting).out.find("\n" + shown + ":1  "), std::string::npos);
      EXPECT_EQ(listed(run({"--check", name}, setting).out).find(shown + ":1: negative"), 0u);
    }
    for (const char* mode : {"--by=month", "--by=file", "--records", "--check"}) {
      SCOPED_TRACE(mode);
      Outcome r = run({"--format", "csv", mode, name});
      EXPECT_EQ(r.status, 0);
      EXPECT_NE(r.out.find(c.csv + ","), std::string::npos) << r.out;
      EXPECT_EQ(utf8Text(r.out, false), r.out);
      for (char byte : r.out) EXPECT_TRUE(static_cast<unsigned char>(byte) >= 0x20 || byte == '\r' || byte == '\n');
      r = run({"--format", "json", mode, name});
      EXPECT_EQ(r.status, 0);
      for (char byte : r.out) EXPECT_TRUE(static_cast<unsigned char>(byte) >= 0x20 || byte == '\n');
      nlohmann::json document;
      ASSERT_NO_THROW(document = nlohmann::json::parse(r.out)) << r.out;
      EXPECT_EQ(document["files"][0]["file"], c.json);
      for (const char* list : {"records", "anomalies", "groups"}) {
        if (document.contains(list) && document[list][0].contains("file")) {
          EXPECT_EQ(document[list][0]["file"], c.json) << list;
        }
      }
      r = run({"--format", "html", mode, name});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(utf8Text(r.out, false), r.out);
      for (char byte : r.out) EXPECT_TRUE(static_cast<unsigned char>(byte) >= 0x20 || byte == '\n');
      for (const char* banned : {"\x7f", "\xc2\x9b", "\xef\xbf\xbe", "\xef\xb7\x90", "<script"}) {
        EXPECT_EQ(r.out.find(banned), std::string::npos) << banned;
      }
      EXPECT_NE(r.out.find("<title>Business-use statement: " + c.html + ", "), std::string::npos) << r.out;
      const std::string where = mode == std::string("--by=file")   ? ">" + c.html + "</td>"
                                : mode == std::string("--records") ? ">" + c.html + ":1</td>"
                                : mode == std::string("--check")   ? "<li>" + c.html + ":1: negative"
                                                                   : "<p class=\"file\">file " + c.html + ": ";
      EXPECT_NE(r.out.find(where), std::string::npos) << r.out;
    }
  }
}

// In CSV a file name is quoted when it holds a comma or a double quote, with
// its double quotes doubled.
TEST_F(Tmreport, CsvQuotesAFileNameWhereItMust) {
  const struct {
    std::string name;
    std::string field;
  } cases[] = {
      {"plain.DTA", "plain.DTA"},
      {"a,b.DTA", "\"a,b.DTA\""},
      {"q\"b.DTA", "\"q\"\"b.DTA\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = run({"--format", "csv", file(c.name, logOf(record("01-02-2024", "10:00", "A", "P", "", "60", "0")))});
    EXPECT_NE(r.out.find("\nfile," + c.field + ",,1,"), std::string::npos) << r.out;
  }
}

TEST_F(Tmreport, ChartAndColour) {
  std::string log = file("L", logOf(record("06-01-2024", "10:00", "A", "B", "", "45", "15")));
  OutputSetting setting;
  setting.columns = 100;
  std::string row = run({"--chart", log}, setting).out;
  row = row.substr(row.find("\n2024-06") + 1);
  row = row.substr(0, row.find('\n'));
  // 75 % of the room left on a 100-column line.
  std::size_t room = 100 - (row.find("  #") + 2);
  EXPECT_EQ(row.substr(row.find("  #") + 2), std::string((75 * room + 50) / 100, '#'));
  // Colour only on a terminal that shows it, unless NO_COLOR or --color says
  // otherwise.
  const struct {
    bool terminal;
    bool dumb;
    bool noColour;
    const char* when;
    bool colour;
  } cases[] = {
      {true, false, false, "--color=auto", true},    {true, true, false, "--color=auto", false},
      {true, false, true, "--color=auto", false},    {false, false, false, "--color=auto", false},
      {false, true, true, "--color=always", true},   {true, false, false, "--color=never", false},
  };
  setting.utf8 = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.when) + (c.terminal ? " terminal" : "") + (c.dumb ? " dumb" : "") +
                 (c.noColour ? " NO_COLOR" : ""));
    setting.terminal = c.terminal;
    setting.dumbTerminal = c.dumb;
    setting.noColour = c.noColour;
    row = run({"--chart", c.when, log}, setting).out;
    EXPECT_NE(row.find("\u2588"), std::string::npos);
    EXPECT_EQ(row.find("\x1b[32m\u2588") != std::string::npos, c.colour);
    if (!c.colour) {
      EXPECT_EQ(row.find('\x1b'), std::string::npos);
    }
  }
  // On a terminal the bar is drawn without --chart.
  setting.terminal = true;
  EXPECT_NE(run({log}, setting).out.find("\u2588"), std::string::npos);
  setting.terminal = false;
  EXPECT_EQ(run({log}, setting).out.find("\u2588"), std::string::npos);
  EXPECT_EQ(run({"--color=sometimes", log}).status, 2);
}

// Every format tells the same facts: the groups, a row for each file (the
// reason for one that could not be read, no figures), the total, the
// damaged lines, the windows, and the anomalies when asked. CSV's header
// names each column once.
TEST_F(Tmreport, EveryFormatTheSameFacts) {
  const std::string log = file("L", logOf(record("01-02-2024", "10:00", "A", "P", "", "60", "0") +
                                          record("01-05-2024", "10:00", "B", "Q", "", "10", "30") + "bad\r\n"));
  for (const char* by : {"month", "file", "file,name", "name,file", "day,program"}) {
    SCOPED_TRACE(by);
    Outcome r = run({"--format", "csv", "--by", by, log});
    std::string header = r.out.substr(0, r.out.find("\r\n"));
    std::set<std::string> names;
    std::size_t columns = 0;
    for (std::size_t from = 0; from <= header.size(); ++columns) {
      std::size_t comma = std::min(header.find(',', from), header.size());
      EXPECT_TRUE(names.insert(header.substr(from, comma - from)).second) << header;
      from = comma + 1;
    }
    EXPECT_EQ(names.size(), columns);
  }
  EXPECT_NE(run({"--format", "csv", "--by", "file", log}).out.find("\r\ngroup,L,2,"), std::string::npos);

  // A file that cannot be read.
  Outcome csv = run({"--format", "csv", "--windows", "2", log, "gone"});
  EXPECT_EQ(csv.status, 1);
  EXPECT_NE(csv.out.find("\r\nfile,gone,,,,,,,,,,,,,No such file or directory,,\r\n"), std::string::npos) << csv.out;
  EXPECT_NE(csv.out.find("\r\nfile,L,,2,100.00,1.67,70.00,1.17,30.00,0.50,70.0,2024-01-02,2024-01-05,1,,,\r\n"),
            std::string::npos);
  EXPECT_NE(csv.out.find("\r\ntotal,,,2,100.00,1.67,70.00,1.17,30.00,0.50,70.0,2024-01-02,2024-01-05,1,,,\r\n"),
            std::string::npos);
  EXPECT_NE(csv.out.find("\r\nwindow_lowest,,,,,,,,,,25.0,2024-01-04,2024-01-05,,,,\r\n"
                         "window_highest,,,,,,,,,,100.0,2024-01-02,2024-01-03,,,,\r\n"),
            std::string::npos) << csv.out;
  EXPECT_NE(run({log, "gone"}).out.find("\ntotal gone        -      -         -             -       -  -           -\n"),
            std::string::npos);
  Outcome json = run({"--format", "json", "--windows", "2", log, "gone"});
  EXPECT_EQ(json.status, 1);
  nlohmann::json document = nlohmann::json::parse(json.out);
  EXPECT_EQ(document["files"][1], (nlohmann::json{{"file", "gone"}, {"error", "No such file or directory"}}));
  EXPECT_EQ(document["files"][0]["records"], 2);
  EXPECT_EQ(document["windows"]["lowest"]["business_share"], 25.0);

  // --check keeps the statement; a clean log says so.
  const std::string clean = file("C", logOf(record("01-02-2024", "10:00", "A", "P", "", "60", "0")));
  Outcome text = run({"--check", "--windows", "1", clean});
  EXPECT_EQ(listed(text.out), "no anomalies\n");
  EXPECT_NE(text.out.find("\nwindows of 1 day: "), std::string::npos);
  document = nlohmann::json::parse(run({"--check", "--format", "json", "--windows", "1", clean}).out);
  EXPECT_EQ(document["anomalies"], nlohmann::json::array());
  EXPECT_EQ(document["groups"].size(), 1u);
  EXPECT_EQ(document["windows"]["days"], 1);
  csv = run({"--check", "--format", "csv", "--windows", "1", log});
  EXPECT_NE(csv.out.find("\r\ngroup,,2024-01,2,"), std::string::npos) << csv.out;
  EXPECT_NE(csv.out.find("\r\nwindow_lowest,"), std::string::npos);

  // No file read: nothing on standard output.
  for (const char* format : {"text", "csv", "json", "html"}) {
    for (const char* mode : {"--by=month", "--records", "--check"}) {
      SCOPED_TRACE(std::string(format) + mode);
      Outcome none = run({"--format", format, mode, "gone", "missing"});
      EXPECT_EQ(none.status, 1);
      EXPECT_EQ(none.out, "");
      EXPECT_EQ(none.err, "tmreport: gone: No such file or directory\ntmreport: missing: No such file or directory\n");
    }
  }
}

// The records' columns are as wide as their widest cell, and each header
// starts where its column does, also past line 9.
TEST_F(Tmreport, RecordsTextColumns) {
  std::string lines;
  for (int i = 0; i < 11; ++i) {
    lines += record("01-02-2024", "10:00", i == 3 ? "A LONGER NAME" : "A", "P", "", i == 5 ? "1234.5" : "6", "0");
  }
  std::istringstream out(belowHead(run({"--records", file("L", logOf(lines))}).out));
  std::string header;
  std::getline(out, header);
  const std::vector<std::string> names{"start", "stop", "name", "program", "comments", "total", "business",
                                       "non-business"};
  std::vector<std::size_t> starts;
  for (const std::string& name : names) starts.push_back(header.find(name));
  std::string row;
  int rows = 0;
  while (std::getline(out, row) && row.rfind("L:", 0) == 0) {
    ++rows;
    SCOPED_TRACE(row);
    EXPECT_EQ(row.find("2024-01-02T10:00"), starts[0]);  // start
    EXPECT_EQ(row[starts[1] - 1], ' ');
    EXPECT_EQ(row.find("2024-01-0", starts[1]), starts[1]);    // stop
    EXPECT_EQ(row.find('A', starts[1]), starts[2]);             // name
    EXPECT_EQ(row.find('P', starts[2] + 13), starts[3]);        // program
    EXPECT_EQ(row.substr(starts[6] - 5, 5), row.find("1234.50") != std::string::npos ? ".50  " : ".00  ");
  }
  EXPECT_EQ(rows, 11);
  EXPECT_EQ(header.substr(0, starts[0]), "file:line  ");
}

// --units: text's table and line, and every duration of the page, the
// records' appendix too, in one unit, rounded half away from zero from the
// exact sums; each header on the page names it. Text's records keep their
// minutes, and CSV and JSON do not change.
TEST_F(Tmreport, Units) {
  const std::string log = file("L", logOf(record("01-02-2024", "10:00", "JS", "LEDGER", "", "135", "30") +
                                          record("03-05-2024", "09:00", "A&B", "CAD", "", "20.5", "40")));
  const struct {
    const char* units;
    std::string text;
    std::string headline;
    std::string unit;
    std::string recordsTotal;  // the appendix's durations
  } cases[] = {
      {"hm",
       "month    records  total  business  non-business   share  first       last\n"
       "2024-01        1   2:45      2:15          0:30  81.8 %  2024-01-02  2024-01-02\n"
       "2024-03        1   1:01      0:21          0:40  33.9 %  2024-03-05  2024-03-05\n"
       "total          2   3:46      2:36          1:10  69.0 %  2024-01-02  2024-03-05\n"
       "damaged lines: 0\n"
       "anomalies: none\n"
       "business use 69.0 % of 3:46 over 2024-01-02 to 2024-03-05 (more than half)\n",
       "3 h 46 min", "h:min", "3:46|2:36|1:10"},
      {"hours",
       "month    records  total  business  non-business   share  first       last\n"
       "2024-01        1   2.75      2.25          0.50  81.8 %  2024-01-02  2024-01-02\n"
       "2024-03        1   1.01      0.34          0.67  33.9 %  2024-03-05  2024-03-05\n"
       "total          2   3.76      2.59          1.17  69.0 %  2024-01-02  2024-03-05\n"
       "damaged lines: 0\n"
       "anomalies: none\n"
       "business use 69.0 % of 3.76 h over 2024-01-02 to 2024-03-05 (more than half)\n",
       "3.76 h", "h", "3.76|2.59|1.17"},
      {"minutes",
       "month    records   total  business  non-business   share  first       last\n"
       "2024-01        1  165.00    135.00         30.00  81.8 %  2024-01-02  2024-01-02\n"
       "2024-03        1   60.50     20.50         40.00  33.9 %  2024-03-05  2024-03-05\n"
       "total          2  225.50    155.50         70.00  69.0 %  2024-01-02  2024-03-05\n"
       "damaged lines: 0\n"
       "anomalies: none\n"
       "business use 69.0 % of 225.50 min over 2024-01-02 to 2024-03-05 (more than half)\n",
       "225.50 min", "min", "225.50|155.50|70.00"},
  };
  const std::string csv = run({"--format", "csv", log}).out;
  const std::string json = run({"--format", "json", log}).out;
  const std::string records = run({"--records", log}).out;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.units);
    const std::string text = run({"--units", c.units, log}).out;
    EXPECT_EQ(text.substr(text.find("\nmonth ") + 1), c.text);
    EXPECT_EQ(run({"--units", c.units, "--format", "csv", log}).out, csv);
    EXPECT_EQ(run({"--units", c.units, "--format", "json", log}).out, json);
    EXPECT_EQ(run({"--units", c.units, "--records", log}).out.substr(0, 300), records.substr(0, 300));

    const std::string page = run({"--units", c.units, "--format", "html", "--records", log}).out;
    EXPECT_NE(page.find("<p class=\"headline\">Business use: 69.0 % of " + c.headline +
                        ", 2024-01-02 to 2024-03-05, more than half</p>\n"),
              std::string::npos) << page;
    const std::string unit = " (" + c.unit + ")";
    EXPECT_NE(page.find("<th scope=\"col\">month</th><th class=\"f\" scope=\"col\">records</th>"
                        "<th class=\"f\" scope=\"col\">total" + unit + "</th><th class=\"f\" scope=\"col\">business" +
                        unit + "</th><th class=\"f\" scope=\"col\">non-business" + unit +
                        "</th><th class=\"f share\" scope=\"col\">share of total use (%)</th>"),
              std::string::npos) << page;
    EXPECT_NE(page.find("<th scope=\"col\">comments</th><th class=\"f\" scope=\"col\">total" + unit +
                        "</th><th class=\"f\" scope=\"col\">business" + unit +
                        "</th><th class=\"f\" scope=\"col\">non-business" + unit + "</th></tr></thead>"),
              std::string::npos) << page;
    std::string sums;
    for (std::size_t from = 0, bar; from <= c.recordsTotal.size(); from = bar + 1) {
      bar = std::min(c.recordsTotal.find('|', from), c.recordsTotal.size());
      sums += "<td class=\"n\">" + c.recordsTotal.substr(from, bar - from) + "</td>";
    }
    EXPECT_NE(page.find("<tbody class=\"totals\">\n<tr><th class=\"t\" scope=\"row\" colspan=\"6\">total (2 records)</th>" +
                        sums + "</tr>\n</tbody>\n</table>\n"),
              std::string::npos) << page;
  }
}

// The page's heading names whom it is for; its headline says so when there
// is no use, and when the total is below none it has no share; the block to
// sign ends it unless --no-signature.
TEST_F(Tmreport, PageAsAStatement) {
  const std::string log = file("L", logOf(record("01-02-2024", "10:00", "JS", "LEDGER", "", "135", "30")));
  const std::string below = file("B", logOf(record("01-02-2024", "10:00", "JS", "LEDGER", "", "0", "-30")));
  const std::string half = file("H", logOf(record("01-02-2024", "10:00", "JS", "LEDGER", "", "500.4", "499.6")));
  const std::string less = file("Q", logOf(record("01-02-2024", "10:00", "JS", "LEDGER", "", "10", "30")));
  const std::string signature =
      "<section class=\"signature\" aria-label=\"To sign\">\n<table class=\"signature\">\n<tbody>\n"
      "<tr><th scope=\"row\">Prepared by</th><td></td></tr>\n"
      "<tr><th scope=\"row\">Date</th><td></td></tr>\n"
      "<tr><th scope=\"row\">Signature</th><td></td></tr>\n"
      "</tbody>\n</table>\n</section>\n</body>\n</html>\n";

  std::string page = run({"--format", "html", "--title", "Smith & Co", log}).out;
  EXPECT_NE(page.find("<title>Business-use statement for Smith &amp; Co: L, 2024-01-02 to 2024-01-02</title>"),
            std::string::npos) << page;
  EXPECT_NE(page.find("<header>\n<h1>Business-use statement for Smith &amp; Co</h1>\n<p class=\"headline\">Business "
                      "use: 81.8 % of 2 h 45 min, 2024-01-02 to 2024-01-02, more than half</p>\n"),
            std::string::npos) << page;
  EXPECT_EQ(page.substr(page.size() - signature.size()), signature);
  page = run({"--format", "html", "--no-signature", "--records", log}).out;
  EXPECT_EQ(page.find("Prepared by"), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 25), "</table>\n</body>\n</html>\n");
  EXPECT_NE(page.find("<h1>Business-use statement</h1>"), std::string::npos);

  const struct {
    std::vector<std::string> args;
    std::string headline;
  } cases[] = {
      {{"--from", "2023-01-01", "--to", "2023-12-31", log}, "Business use: no use recorded from 2023-01-01 to 2023-12-31"},
      {{below}, "Business use: no share of a total use of -0 h 30 min, 2024-01-02 to 2024-01-02"},
      {{"--units", "minutes", below}, "Business use: no share of a total use of -30.00 min, 2024-01-02 to 2024-01-02"},
      // More than half on the exact minutes, though the share shown is 50.0 %.
      {{half}, "Business use: 50.0 % of 16 h 40 min, 2024-01-02 to 2024-01-02, more than half"},
      {{"--units", "hours", less}, "Business use: 25.0 % of 0.67 h, 2024-01-02 to 2024-01-02, not more than half"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--format", "html"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = run(args);
    EXPECT_NE(r.out.find("<p class=\"headline\">" + c.headline + "</p>"), std::string::npos) << r.out;
  }
}

// A file's figures in a statement, its bytes, records and SHA-256 as the
// file and sha256sum have them, once the reading fills them in: until then
// a file's line says its digest is not known. The figures are then left out
// of the output, "FIGURES" in their place, for its exact comparison.
std::string fileFiguresChecked(const std::string& out, const std::vector<std::pair<std::string, int>>& files) {
  const std::regex figures(R"((\d[\d,]*) bytes?, (\d[\d,]*) records?, SHA-256 (not known|[0-9a-f]{64}))");
  for (const auto& [name, records] : files) {
    const std::string at = "file " + name + ": ";
    const std::size_t line = out.find(at);
    EXPECT_NE(line, std::string::npos) << at << " in " << out;
    if (line == std::string::npos) continue;
    std::smatch shown;
    const std::string rest = out.substr(line + at.size());
    EXPECT_TRUE(std::regex_search(rest, shown, figures)) << rest;
    if (shown.empty() || shown[3] == "not known") continue;
    std::string digest(64, ' ');
    FILE* sum = ::popen(("sha256sum " + name).c_str(), "r");
    EXPECT_NE(sum, nullptr);
    if (!sum) continue;
    EXPECT_EQ(std::fread(digest.data(), 1, 64, sum), 64u);
    ::pclose(sum);
    EXPECT_EQ(shown[0].str(), std::to_string(std::filesystem::file_size(name)) + " bytes, " + std::to_string(records) +
                                  (records == 1 ? " record" : " records") + ", SHA-256 " + digest);
  }
  return std::regex_replace(out, figures, "FIGURES");
}

// Each format says what the statement covers (the selected days and names),
// each file it came from, when and by what it was made, and its title with
// bytes a terminal, CSV and JSON each need shown their own way; and below
// the figures, the anomalies counted.
TEST_F(Tmreport, EveryFormatTheSameFace) {
  file("A.DTA", logOf(record("01-02-2024", "10:00", "JS", "P", "", "60", "0") +
                      record("01-03-2024", "10:00", "AB", "P", "", "30", "0")));
  file("B.DTA", logOf(record("01-05-2024", "10:00", "js", "Q", "", "10", "30")));
  clock_.reading = {2027, 1, 4, 15, 30, 12, 0, 60};
  const std::vector<std::pair<std::string, int>> files{{"A.DTA", 2}, {"B.DTA", 1}};
  const std::vector<std::string> args{"--title", "Acme \"Books\", Ltd\x1b[2J\xff", "--name", "js",
                                      "--from", "2024-01-01", "--to", "2024-01-31", "A.DTA", "B.DTA"};
  const std::string version = versionLine("tmreport").substr(0, versionLine("tmreport").find('\n'));

  Outcome text = run(args);
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(fileFiguresChecked(text.out, files),
            "Acme \"Books\", Ltd?[2J?\n"
            "covers: 2024-01-01 to 2024-01-31, records of name js only\n"
            "file A.DTA: FIGURES\n"
            "file B.DTA: FIGURES\n"
            "prepared 2027-01-04T15:30+01:00 by " + version + "\n"
            "\n"
            "month        records  total  business  non-business    share  first       last\n"
            "2024-01            2   1:40      1:10          0:30   70.0 %  2024-01-02  2024-01-05\n"
            "total A.DTA        1   1:00      1:00          0:00  100.0 %  2024-01-02  2024-01-02\n"
            "total B.DTA        1   0:40      0:10          0:30   25.0 %  2024-01-05  2024-01-05\n"
            "total              2   1:40      1:10          0:30   70.0 %  2024-01-02  2024-01-05\n"
            "damaged lines: 0\n"
            "anomalies: none\n"
            "business use 70.0 % of 1:40 over 2024-01-01 to 2024-01-31 (more than half)\n");

  std::vector<std::string> csvArgs = args;
  csvArgs.insert(csvArgs.begin(), {"--format", "csv"});
  Outcome csv = run(csvArgs);
  std::string about;
  for (std::size_t from = 0; from < csv.out.size();) {
    const std::size_t end = csv.out.find("\r\n", from) + 2;
    if (csv.out.compare(from, 6, "about,") == 0) about += csv.out.substr(from, end - from);
    from = end;
  }
  about = std::regex_replace(fileFiguresChecked(about, files), std::regex(R"((file_\w+),[0-9a-f]*)"), "$1,VALUE");
  const std::string none = "about," + std::string(14, ',');  // the file and the columns up to "fact"
  auto ofFile = [](const std::string& name) { return "about," + name + std::string(14, ','); };
  std::string counts;
  for (const char* kind : {"negative_non_business", "earlier_date", "start_used_twice", "overlap", "unusual_number",
                           "lf_only_line", "data_after_end_mark", "unfinished_append", "total"}) {
    counts += none + "anomalies_" + kind + ",0\r\n";
  }
  EXPECT_EQ(about,
            none + "title,\"Acme \"\"Books\"\", Ltd\uFFFD[2J\uFFFD\"\r\n" +
            none + "covers,\"covers: 2024-01-01 to 2024-01-31, records of name js only\"\r\n" +
            ofFile("A.DTA") + "file,\"file A.DTA: FIGURES\"\r\n" + ofFile("A.DTA") + "file_bytes,VALUE\r\n" +
            ofFile("A.DTA") + "file_records,VALUE\r\n" + ofFile("A.DTA") + "file_sha256,VALUE\r\n" +
            ofFile("B.DTA") + "file,\"file B.DTA: FIGURES\"\r\n" + ofFile("B.DTA") + "file_bytes,VALUE\r\n" +
            ofFile("B.DTA") + "file_records,VALUE\r\n" + ofFile("B.DTA") + "file_sha256,VALUE\r\n" +
            none + "prepared,prepared 2027-01-04T15:30+01:00 by " + version + "\r\n" +
            none + "prepared_at,2027-01-04T15:30+01:00\r\n" + none + "version," + version + "\r\n" +
            none + "anomalies,anomalies: none\r\n" + counts +
            none + "statement,business use 70.0 % of 1:40 over 2024-01-01 to 2024-01-31 (more than half)\r\n");
  // The facts come after the header and before the groups.
  EXPECT_EQ(csv.out.find("\r\nabout,"), csv.out.find("\r\n"));

  std::vector<std::string> jsonArgs = args;
  jsonArgs.insert(jsonArgs.begin(), {"--format", "json"});
  nlohmann::json document = nlohmann::json::parse(run(jsonArgs).out);
  nlohmann::json& face = document["about"];
  EXPECT_EQ(face["title"], "Acme \"Books\", Ltd\x1b[2J\uFFFD");
  EXPECT_EQ(face["covers"], "covers: 2024-01-01 to 2024-01-31, records of name js only");
  EXPECT_EQ(face["selection"], (nlohmann::json{{"from", "2024-01-01"}, {"to", "2024-01-31"}, {"name", "js"},
                                               {"program", nullptr}}));
  EXPECT_EQ(face["prepared"], "prepared 2027-01-04T15:30+01:00 by " + version);
  EXPECT_EQ(face["prepared_at"], "2027-01-04T15:30+01:00");
  EXPECT_EQ(face["version"], version);
  ASSERT_EQ(face["files"].size(), 2u);
  EXPECT_EQ(face["files"][1]["file"], "B.DTA");
  if (!face["files"][1]["sha256"].get<std::string>().empty()) {
    EXPECT_EQ(face["files"][1]["bytes"], std::filesystem::file_size("B.DTA"));
    EXPECT_EQ(face["files"][1]["records"], 1);
  }
  EXPECT_EQ(fileFiguresChecked(face["files"][1]["line"].get<std::string>(), {files[1]}), "file B.DTA: FIGURES");
  EXPECT_EQ(face["anomalies"]["line"], "anomalies: none");
  EXPECT_EQ(face["anomalies"]["start_used_twice"], 0);
  EXPECT_EQ(face["anomalies"]["total"], 0);
  EXPECT_EQ(document["statement"], "business use 70.0 % of 1:40 over 2024-01-01 to 2024-01-31 (more than half)");
  EXPECT_FALSE(document.contains("no_use"));
}

}  // namespace
}  // namespace timelog::report
