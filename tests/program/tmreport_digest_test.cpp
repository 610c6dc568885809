// What tells the bytes of each log apart in a statement: their number, the
// records among them and their SHA-256, whatever way the log is read; and
// the files that are no usage log, refused as ones that could not be read.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_disk.h"
#include "reading.h"
#include "sequencer.h"
#include "tmreport_fixture.h"

namespace timelog::report {
namespace {

struct NoListing : Listing {
  void record(const std::string&, const ListedRecord&) override {}
  void anomaly(const std::string&, std::int64_t, const char*) override {}
  void fileNote(const std::string&, const std::string&) override {}
};

// What sha256sum says of a file.
std::string sha256sumOf(const std::string& name) {
  std::FILE* pipe = ::popen(("sha256sum '" + name + "'").c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  char digest[65] = {};
  EXPECT_EQ(std::fread(digest, 1, 64, pipe), 64u);
  ::pclose(pipe);
  return digest;
}

// The lines of a log of `count` records, one a day from 2024-01-01.
std::string recordLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    const int day = i % 28 + 1;
    lines += record("01-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "-2024", "09:00", "JS",
                    "P" + std::to_string(i % 7), "", std::to_string(i % 90), "5");
  }
  return lines;
}

class TmreportDigest : public Tmreport {
 protected:
  // One file's summary, read by name or, with `asStream`, from a pipe.
  FileSummary summaryOf(const std::string& name, const ReadingSetting& reading, bool asStream = false) {
    StatementRequest request;
    request.files = {asStream ? "-" : name};
    std::ostringstream err;
    NoListing listing;
    int input = -1;
    std::thread writer;
    if (asStream) {
      int ends[2];
      EXPECT_EQ(::pipe(ends), 0);
      input = ends[0];
      std::ifstream in(name, std::ios::binary);
      std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      writer = std::thread([data, out = ends[1]] {
        for (std::size_t at = 0; at < data.size();) {
          const ssize_t wrote = ::write(out, data.data() + at, data.size() - at);
          if (wrote <= 0) break;
          at += static_cast<std::size_t>(wrote);
        }
        ::close(out);
      });
    }
    Statement statement = readStatement(request, reading, disk_, input, err, listing);
    if (asStream) {
      writer.join();
      ::close(input);
    }
    return statement.files.at(0);
  }
};

// The digest is of every byte of the file as it stands under the lock, the
// padding and whatever follows the end mark included, and so the same as
// sha256sum's, read by position by one thread or many in small chunks, or
// in order from a pipe.
TEST_F(TmreportDigest, EveryByteReadWhateverTheWayOfReading) {
  const std::string many = recordLines(30000);  // over a megabyte: more than one read of the digest's
  const struct {
    const char* name;
    std::string data;
    std::int64_t records;
  } logs[] = {
      {"padded", logOf(recordLines(3)), 3},
      {"many", logOf(many), 30000},
      {"no-mark", recordLines(2), 2},
      {"after-mark", logOf(recordLines(2)) + "hidden\r\n" + std::string(300, '\0') + "x", 2},
      {"long-after-mark", logOf(recordLines(1)) + many, 1},
      {"damaged", "junk\r\n" + logOf(recordLines(1) + "\"01-02-2024\",oops\r\n"), 1},
      {"empty", "", 0},
      {"zeros", std::string(4096, '\0'), 0},
  };
  ReadingSetting small;
  small.chunkSize = 1024;
  small.threads = 4;
  for (const auto& log : logs) {
    SCOPED_TRACE(log.name);
    file(log.name, log.data);
    const std::string expected = sha256sumOf(log.name);
    for (const auto& [reading, asStream] : {std::pair{ReadingSetting{}, false}, std::pair{small, false},
                                            std::pair{ReadingSetting{}, true}, std::pair{small, true}}) {
      SCOPED_TRACE(std::to_string(reading.chunkSize) + (asStream ? " stream" : " file"));
      FileSummary summary = summaryOf(log.name, reading, asStream);
      EXPECT_EQ(summary.error, 0);
      EXPECT_EQ(summary.sha256, expected);
      EXPECT_EQ(summary.bytes, static_cast<std::int64_t>(log.data.size()));
      EXPECT_EQ(summary.fileRecords, log.records);
    }
  }
  EXPECT_EQ(sha256sumOf("empty"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// In the JSON file objects: the bytes, every record of the file (not only
// the selected ones) and the digest; a file that could not be read has none.
TEST_F(Tmreport, DigestInTheJsonFiles) {
  const std::string log = file("L.DTA", logOf(record("01-02-2024", "10:00", "A", "P", "", "60", "0") +
                                              record("02-02-2024", "10:00", "A", "P", "", "30", "0")));
  Outcome r = run({"--format", "json", "-p", "2024-01", log, "missing"});
  EXPECT_EQ(r.status, 1);
  const nlohmann::json files = nlohmann::json::parse(r.out)["files"];
  EXPECT_EQ(files[0]["records"], 1);
  EXPECT_EQ(files[0]["records_in_file"], 2);
  EXPECT_EQ(files[0]["bytes"], 128);
  EXPECT_EQ(files[0]["sha256"], sha256sumOf(log));
  EXPECT_FALSE(files[1].contains("sha256"));
  EXPECT_FALSE(files[1].contains("bytes"));
}

// A read of the digest that fails makes the file one that could not be
// read, though its chunks were read: no figures, no digest. A digest's read
// that takes long is still done before the file is closed, which lets its
// lock go.
TEST(TmreportOnAFakeDisk, TheDigestsReadsUnderTheLock) {
  // With one reading thread, the one that reads the statement, the
  // digest's reads are those of another thread.
  struct SlowDigest : testing::FakeDisk {
    int digestError = 0;
    std::thread::id reader = std::this_thread::get_id();
    int readAt(int handle, std::int64_t offset, std::uint8_t* data, std::size_t count, std::size_t& done) override {
      if (std::this_thread::get_id() == reader) return FakeDisk::readAt(handle, offset, data, count, done);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const int error = FakeDisk::readAt(handle, offset, data, count, done);
      return error != 0 ? error : digestError;
    }
  };
  const std::string data = logOf(recordLines(100));
  for (int error : {0, EIO}) {
    SCOPED_TRACE(error);
    SlowDigest disk;
    disk.digestError = error;
    disk.put("PRGTIM.DTA", testing::bytesOf(data));
    StatementRequest request;
    request.files = {"PRGTIM.DTA"};
    ReadingSetting reading;
    reading.chunkSize = 1024;
    reading.threads = 1;
    std::ostringstream err;
    NoListing listing;
    Statement statement = readStatement(request, reading, disk, -1, err, listing);
    const FileSummary& summary = statement.files.at(0);
    EXPECT_EQ(summary.error, error);
    EXPECT_EQ(summary.sha256.empty(), error != 0);
    EXPECT_EQ(statement.unreadable, error != 0);
    EXPECT_EQ(err.str(), error != 0 ? "tmreport: PRGTIM.DTA: Input/output error\n" : "");
    const std::vector<std::string>& operations = disk.operations();
    std::size_t lastRead = 0, close = 0;
    for (std::size_t i = 0; i < operations.size(); ++i) {
      if (operations[i] == "read PRGTIM.DTA") lastRead = i;
      if (operations[i] == "close PRGTIM.DTA") close = i;
    }
    EXPECT_LT(lastRead, close);
    EXPECT_FALSE(disk.anyHandleOpen());
  }
}

// A file of which no line is a record, though some line is not, is no
// usage log: refused as one that could not be read, without a word of its
// lines. A start-time record is named as one; a file whose data end at an
// end mark is a damaged log. One record makes a log, its
// damaged lines reported in file order, those before the record too.
TEST_F(Tmreport, FilesThatAreNotUsageLogs) {
  const std::string log = file("PRGTIM.DTA", logOf(record("01-02-2024", "10:00", "A", "P", "", "60", "0")));
  std::string start = "\"03-07-1986\",\"START= 09:05\",545\r\n\x1A";
  start.append(128 - start.size(), '\0');
  file("TMSTRT.DTA", start);
  file("notes.md", "# Notes\n\nSome text, with a comma.\n");
  file("passwd", "root:x:0:0:root:/root:/bin/bash\nnobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n");
  std::string damagedFirst;
  for (int i = 0; i < 60; ++i) damagedFirst += "line " + std::to_string(i) + " of no record\r\n";
  file("late.DTA", logOf(damagedFirst + record("01-03-2024", "10:00", "B", "P", "", "30", "0") + "tail\r\n"));
  const std::string figures =
      "covers: all records\n"
      "file PRGTIM.DTA: 128 bytes, 1 record, SHA-256 d56e74e6e7822b52e50770c20275ba76bfed7cf871dca5961cf349c91a5d56b0\n"
      "file TMSTRT.DTA: not read: a start record, not a usage log\n"
      "prepared 2026-12-24T12:00+00:00 by tmreport 1.0.0\n"
      "\n"
      "month             records  total  business  non-business    share  first       last\n"
      "2024-01                 1   1:00      1:00          0:00  100.0 %  2024-01-02  2024-01-02\n"
      "total PRGTIM.DTA        1   1:00      1:00          0:00  100.0 %  2024-01-02  2024-01-02\n"
      "total TMSTRT.DTA        -      -         -             -        -  -           -\n"
      "total                   1   1:00      1:00          0:00  100.0 %  2024-01-02  2024-01-02\n"
      "damaged lines: 0\n"
      "anomalies: none\n"
      "business use 100.0 % of 1:00 over 2024-01-02 to 2024-01-02 (more than half)\n";
  // Data that end at an end mark are a log's, however damaged.
  file("damaged.DTA", logOf("\"01-02-2024\",\"START= 10:00\",\"A\""));
  Outcome r = run({"--format", "csv", "damaged.DTA"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "damaged.DTA:1: last line has no line end\n");
  r = run({log, "TMSTRT.DTA"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tmreport: TMSTRT.DTA: a start record, not a usage log\n");
  EXPECT_EQ(r.out, figures);
  // Nothing but files refused: nothing on standard output.
  r = run({"notes.md", "passwd", "TMSTRT.DTA"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "tmreport: notes.md: not a usage log (no line is a record)\n"
            "tmreport: passwd: not a usage log (no line is a record)\n"
            "tmreport: TMSTRT.DTA: a start record, not a usage log\n");
  // The record in the log's third chunk; the damage of the first two is
  // held back until then.
  ReadingSetting small;
  small.chunkSize = 1024;
  small.threads = 3;
  std::string expectedErr;
  for (int i = 0; i < 60; ++i) expectedErr += "late.DTA:" + std::to_string(i + 1) + ": not 7 fields\n";
  expectedErr += "late.DTA:62: not 7 fields\n";
  for (const ReadingSetting& reading : {ReadingSetting{}, small}) {
    r = run({"--format", "csv", "late.DTA"}, {}, reading);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, expectedErr);
    EXPECT_NE(r.out.find("\ntotal,,,1,30.00,"), std::string::npos) << r.out;
    EXPECT_EQ(run({"--strict", "late.DTA"}, {}, reading).status, 1);
  }
}

// The damage held back is bounded: past heldDamageAtMost lines it is
// reported, and the rest as it comes; the file is refused all the same.
TEST_F(Tmreport, DamageHeldBackAtMostSoMany) {
  for (const std::int64_t lines : {heldDamageAtMost, heldDamageAtMost + 1}) {
    SCOPED_TRACE(lines);
    std::string text;
    for (std::int64_t i = 0; i < lines; ++i) text += "text\n";
    file("T", text);
    ReadingSetting small;
    small.chunkSize = 4096;
    small.threads = 2;
    Outcome r = run({"T"}, {}, small);
    EXPECT_EQ(r.status, 1);
    std::string expected;
    if (lines > heldDamageAtMost) {
      for (std::int64_t i = 0; i < lines; ++i) expected += "T:" + std::to_string(i + 1) + ": not 7 fields\n";
    }
    expected += "tmreport: T: not a usage log (no line is a record)\n";
    EXPECT_EQ(r.err, expected);
  }
}

}  // namespace
}  // namespace timelog::report
