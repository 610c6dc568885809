// tmreport's files: several logs, one file under two names, standard input,
// what is not a regular file, the lock beside an append, and the same bytes
// out whatever reader and threads read the log.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_disk.h"
#include "replace_file.h"
#include "tmreport_fixture.h"

namespace timelog::report {
namespace {

TEST_F(Tmreport, TwoFilesEachWithItsTotal) {
  std::string a = file("A.DTA", logOf(record("01-02-2024", "10:00", "A", "P", "", "60", "0")));
  std::string b = file("B.DTA", logOf(record("01-03-2024", "10:00", "B", "P", "", "0", "60")) + "junk");
  Outcome r = run({a, b});
  EXPECT_EQ(belowHead(r.out),
            "month        records  total  business  non-business    share  first       last\n"
            "2024-01            2   2:00      1:00          1:00   50.0 %  2024-01-02  2024-01-03\n"
            "total A.DTA        1   1:00      1:00          0:00  100.0 %  2024-01-02  2024-01-02\n"
            "total B.DTA        1   1:00      0:00          1:00    0.0 %  2024-01-03  2024-01-03\n"
            "total              2   2:00      1:00          1:00   50.0 %  2024-01-02  2024-01-03\n"
            "damaged lines: 0\n"
            "anomalies: 1 log with data after its end mark; tmreport --check lists them\n"
            "business use 50.0 % of 2:00 over 2024-01-02 to 2024-01-03 (not more than half)\n");
  // A second name of A before B leaves B its own figures.
  Outcome twice = run({a, a, b});
  EXPECT_EQ(twice.out, r.out);
  EXPECT_EQ(twice.err, "tmreport: A.DTA: same file as A.DTA, read once\n");
  r = run({"--by", "file", a, "missing", b});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tmreport: missing: No such file or directory\n");
  EXPECT_NE(r.out.find("\nA.DTA        1   1:00"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("total A.DTA"), std::string::npos);
}

// TIMELOG_DIR names the directory of the log read when none is named, and
// the statement names it by its path there; unset or empty, the current
// directory's. A log named is taken as given, whatever TIMELOG_DIR says.
TEST_F(Tmreport, TheDefaultLogInTheDataDirectory) {
  file("PRGTIM.DTA", logOf(record("01-02-2024", "10:00", "HERE", "P", "", "60", "0")));
  std::filesystem::create_directory("data");
  file("data/PRGTIM.DTA", logOf(record("01-03-2024", "10:00", "THERE", "P", "", "30", "30")));
  file("notes", "notes");
  const std::string absolute = dir_ + "/data";
  struct Case {
    std::string value;
    std::vector<std::string> args;
    std::string log;  // the log read, named as the statement names it
  };
  const Case cases[] = {
      {"", {}, "PRGTIM.DTA"},
      {"data", {}, "data/PRGTIM.DTA"},
      {"data/", {}, "data/PRGTIM.DTA"},
      {absolute, {}, absolute + "/PRGTIM.DTA"},
      {"data", {"PRGTIM.DTA"}, "PRGTIM.DTA"},
      {"nope", {"data/PRGTIM.DTA"}, "data/PRGTIM.DTA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value + (c.args.empty() ? "" : " named"));
    ReadingSetting reading;
    reading.dataDirectory = c.value;
    std::vector<std::string> args = {"--by", "file"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = run(args, {}, reading);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The same bytes as the statement of that log named.
    EXPECT_EQ(r.out, run({"--by", "file", c.log}).out);
    const std::string rows = belowHead(r.out);
    EXPECT_EQ(rows.substr(rows.find('\n') + 1, c.log.size() + 1), c.log + " ");
  }
  ReadingSetting inData;
  inData.dataDirectory = "data";
  const std::string rows = belowHead(run({"--by", "file"}, {}, inData).out);
  EXPECT_EQ(rows.substr(0, rows.find('\n', rows.find('\n') + 1) + 1),
            "file             records  total  business  non-business   share  first       last\n"
            "data/PRGTIM.DTA        1   1:00      0:30          0:30  50.0 %  2024-01-03  2024-01-03\n");
  const struct {
    std::string value;
    std::string err;
  } refused[] = {{"nope", "tmreport: TIMELOG_DIR 'nope': No such file or directory\n"},
                 {"notes", "tmreport: TIMELOG_DIR 'notes': Not a directory\n"},
                 {"PRGTIM.DTA/", "tmreport: TIMELOG_DIR 'PRGTIM.DTA/': Not a directory\n"}};
  for (const auto& c : refused) {
    ReadingSetting reading;
    reading.dataDirectory = c.value;
    const Outcome r = run({}, {}, reading);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

// A file is read once, whatever names it is given: a second name, a hard
// link or standard input on the same file is skipped and said so.
TEST_F(Tmreport, OneFileReadOnce) {
  const std::string log = file("A.DTA", logOf(record("01-02-2024", "10:00", "A", "P", "", "60", "0")));
  std::filesystem::create_hard_link(log, "B.DTA");
  Outcome once = run({"--format", "csv", log});
  Outcome r = run({"--format", "csv", log, "B.DTA", "./A.DTA"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "tmreport: B.DTA: same file as A.DTA, read once\n"
                   "tmreport: ./A.DTA: same file as A.DTA, read once\n");
  EXPECT_EQ(r.out, once.out);
  EXPECT_EQ(run({"--strict", log, log}).status, 0);
  const int input = ::open(log.c_str(), O_RDONLY);
  ASSERT_GE(input, 0);
  r = run({"--format", "csv", "-", "B.DTA"}, {}, {}, input);
  ::close(input);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "tmreport: B.DTA: same file as -, read once\n");
  EXPECT_NE(r.out.find("\ntotal,,,1,60.00,"), std::string::npos) << r.out;
  // Standard input named twice, as any name twice.
  const int again = ::open(log.c_str(), O_RDONLY);
  ASSERT_GE(again, 0);
  r = run({"--format", "csv", "-", "-"}, {}, {}, again);
  ::close(again);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "tmreport: -: same file as -, read once\n");
  EXPECT_NE(r.out.find("\ntotal,,,1,60.00,"), std::string::npos) << r.out;
}

// An append played beside a read at every step of it, on a fake disk. An
// append still under way when the read opens the log is waited for by the
// shared lock, and the length is taken after it: the read sees the log as it
// was or with the new record, whole, and never half an append.
TEST(TmreportOnAFakeDisk, AnAppendBesideTheReadAtEveryStep) {
  const std::string first = record("05-02-2024", "09:00", "JS", "LEDGER", "", "90", "30");
  const std::string added = record("05-02-2024", "11:00", "JS", "CAD", "", "45", "0");
  const std::string before = logOf(first);
  const std::string after = logOf(first + added);
  // Half an append: the new line partly written over the old mark.
  const std::string halfway = first + added.substr(0, 20);
  auto statement = [](testing::FakeDisk& disk) {
    std::ostringstream out;
    std::ostringstream err;
    SetClock clock;
    int status = runTmreport({"--threads", "1", "--by", "day,program"}, disk, clock, -1, out, err, {});
    return std::to_string(status) + "\n" + out.str() + err.str();
  };
  auto statementOf = [&](const std::string& data) {
    testing::FakeDisk disk;
    disk.put("PRGTIM.DTA", testing::bytesOf(data));
    return statement(disk);
  };
  const std::string old = statementOf(before);
  const std::string grown = statementOf(after);
  ASSERT_NE(old, grown);
  std::set<std::string> seen;
  for (std::size_t step = 0;; ++step) {
    SCOPED_TRACE(step);
    testing::FakeDisk disk;
    disk.put("PRGTIM.DTA", testing::bytesOf(before));
    enum class Append { none, underWay, done } append = Append::none;
    std::size_t operations = 0;
    std::vector<std::uint8_t>& bytes = disk.file("PRGTIM.DTA")->bytes;
    disk.beforeOperation = [&](const std::string& operation) {
      // The append begins now, unless the read holds the lock: then it waits
      // until the read is over.
      if (operations++ == step && !disk.locked("PRGTIM.DTA")) {
        bytes = testing::bytesOf(halfway);
        append = Append::underWay;
      }
      // The shared lock waits for the append's exclusive one.
      if (append == Append::underWay && operation == "lockshared PRGTIM.DTA") {
        bytes = testing::bytesOf(after);
        append = Append::done;
      }
    };
    const std::string got = statement(disk);
    if (step >= operations) break;
    if (append == Append::underWay) continue;  // begun after the read's last step
    EXPECT_TRUE(got == old || got == grown) << got;
    seen.insert(got);
  }
  EXPECT_EQ(seen, (std::set<std::string>{old, grown}));  // steps before the lock, and under it
}

// While an append holds the log, the read waits for it; after a second it
// says why, once, and Ctrl-C ends the wait with status 130.
TEST(TmreportOnAFakeDisk, TheWaitForAnAppendSaysWhy) {
  struct FakePause : LockPause {
    std::int64_t time = 0;
    std::int64_t userStopsAt = -1;
    std::int64_t now() override { return time; }
    bool pause() override {
      time += 100;
      return userStopsAt < 0 || time < userStopsAt;
    }
  };
  const std::string data = logOf(record("05-02-2024", "09:00", "JS", "LEDGER", "", "90", "30"));
  const std::string notice = "tmreport: PRGTIM.DTA: waiting for a run that is writing it\n";
  const struct {
    std::int64_t lockedUntil;
    std::int64_t userStopsAt;
    int status;
    bool told;
  } cases[] = {{0, -1, 0, false},
               // The pause is 100 ms: a lock free at the try at one second is
               // taken without a word; one free a try later has it at one second.
               {900, -1, 0, false}, {1000, -1, 0, false}, {1100, -1, 0, true},
               {2500, -1, 0, true}, {1 << 30, 1500, 130, true}, {1 << 30, 500, 130, false}};
  std::string unlocked;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lockedUntil);
    testing::FakeDisk disk;
    FakePause pause;
    pause.userStopsAt = c.userStopsAt;
    disk.clock = [&] { return pause.time; };
    disk.put("PRGTIM.DTA", testing::bytesOf(data));
    disk.lockedByAnotherRunUntil("PRGTIM.DTA", c.lockedUntil);
    std::ostringstream out;
    std::ostringstream err;
    ReadingSetting reading;
    reading.lockPause = &pause;
    SetClock clock;
    EXPECT_EQ(runTmreport({"--by", "day"}, disk, clock, -1, out, err, {}, reading), c.status);
    EXPECT_EQ(err.str(), c.told ? notice : "");
    if (c.lockedUntil == 0) unlocked = out.str();
    if (c.status == 0) {
      EXPECT_EQ(out.str(), unlocked);
      EXPECT_GE(pause.time, c.lockedUntil);
    }
  }
}

// A run that holds the log's lock renames an edited log over it while the
// read waits: the statement is the edited log's. An edit put in place at
// every try of the lock is followed three opens in all, and the file locked
// last is read, whole.
TEST(TmreportOnAFakeDisk, ALogReplacedDuringTheWaitIsReadAnew) {
  struct StepPause : LockPause {
    std::int64_t time = 0;
    std::int64_t now() override { return time; }
    bool pause() override {
      time += 100;
      return true;
    }
  };
  const std::string old = logOf(record("05-02-2024", "09:00", "JS", "LEDGER", "", "90", "30"));
  auto edit = [](int n) { return logOf(record("05-0" + std::to_string(n) + "-2024", "10:00", "AB", "CAD", "", "45", "0")); };
  auto statement = [](testing::FakeDisk& disk, LockPause* pause) {
    std::ostringstream out;
    std::ostringstream err;
    ReadingSetting reading;
    reading.lockPause = pause;
    SetClock clock;
    int status = runTmreport({"--by", "day"}, disk, clock, -1, out, err, {}, reading);
    return std::to_string(status) + "\n" + out.str() + err.str();
  };
  auto statementOf = [&](const std::string& data) {
    testing::FakeDisk disk;
    disk.put("PRGTIM.DTA", testing::bytesOf(data));
    return statement(disk, nullptr);
  };
  auto replaceAsAnEdit = [](testing::FakeDisk& disk, const std::string& data) {
    int handle = -1;
    ASSERT_EQ(disk.openExisting("PRGTIM.DTA", true, handle), 0);
    EXPECT_TRUE(replaceFile(disk, "PRGTIM.DTA", handle, testing::bytesOf(data)).installed);
    disk.close(handle);
  };
  {
    SCOPED_TRACE("replaced during the wait");
    testing::FakeDisk disk;
    StepPause pause;
    disk.clock = [&] { return pause.time; };
    disk.put("PRGTIM.DTA", testing::bytesOf(old));
    disk.lockedByAnotherRunUntil("PRGTIM.DTA", 800);
    bool replaced = false;
    disk.beforeOperation = [&](const std::string& operation) {
      if (operation != "lockshared PRGTIM.DTA" || pause.time < 300 || replaced) return;
      replaced = true;
      replaceAsAnEdit(disk, edit(1));
    };
    const std::string got = statement(disk, &pause);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(got, statementOf(edit(1)));
    EXPECT_NE(got, statementOf(old));
    EXPECT_FALSE(disk.anyHandleOpen());
  }
  {
    SCOPED_TRACE("replaced at every try");
    testing::FakeDisk disk;
    disk.put("PRGTIM.DTA", testing::bytesOf(old));
    int edits = 0;
    int opens = 0;
    bool editing = false;
    disk.beforeOperation = [&](const std::string& operation) {
      if (editing) return;
      if (operation == "open PRGTIM.DTA") ++opens;
      if (operation != "lockshared PRGTIM.DTA") return;
      editing = true;
      replaceAsAnEdit(disk, edit(++edits));
      editing = false;
    };
    const std::string got = statement(disk, nullptr);
    EXPECT_EQ(opens, 3);
    std::set<std::string> whole;
    for (int n = 1; n <= edits; ++n) whole.insert(statementOf(edit(n)));
    EXPECT_EQ(whole.count(got), 1u) << got;
    EXPECT_FALSE(disk.anyHandleOpen());
  }
}

// A lock that cannot be taken is no lock held by another run: the file is
// not read, and the reason is said.
TEST(TmreportOnAFakeDisk, ALockThatFailsIsTheFilesError) {
  testing::FakeDisk disk;
  disk.put("PRGTIM.DTA", testing::bytesOf(logOf(record("05-02-2024", "09:00", "JS", "LEDGER", "", "90", "30"))));
  disk.failNamed("lockshared PRGTIM.DTA", 1, ENOLCK);
  std::ostringstream out;
  std::ostringstream err;
  SetClock clock;
  EXPECT_EQ(runTmreport({}, disk, clock, -1, out, err, {}), 1);
  EXPECT_EQ(err.str(), "tmreport: PRGTIM.DTA: " + std::string(std::strerror(ENOLCK)) + "\n");
  EXPECT_EQ(out.str(), "");
}

TEST_F(Tmreport, StandardInput) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::string data = logOf(sample);
  ASSERT_EQ(::write(ends[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ::close(ends[1]);
  Outcome r = run({"-"}, {}, {}, ends[0]);
  ::close(ends[0]);
  EXPECT_EQ(lastLine(r.out), "business use 90.5 % of 5:10 over 2024-01-01 to 2024-02-29 (more than half)");
  EXPECT_EQ(r.err.substr(0, 4), "-:5:");
}

// A device in a log's place, here through a symbolic link, is a file that
// cannot be read, its reason the same on standard error and in every format;
// a directory gives the system's reason.
TEST_F(Tmreport, LogsThatAreNotRegularFiles) {
  const std::string log = file("L", logOf(record("01-02-2024", "10:00", "A", "P", "", "60", "0")));
  std::filesystem::create_symlink("/dev/zero", "Z");
  std::filesystem::create_directory("D");
  Outcome text = run({log, "Z", "D"});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.err, "tmreport: Z: Not a regular file\ntmreport: D: Is a directory\n");
  EXPECT_EQ(lastLine(text.out), "business use 100.0 % of 1:00 over 2024-01-02 to 2024-01-02 (more than half)");
  Outcome csv = run({"--format", "csv", log, "Z"});
  EXPECT_NE(csv.out.find("\r\nfile,Z,,,,,,,,,,,,,Not a regular file,,\r\n"), std::string::npos) << csv.out;
  nlohmann::json document = nlohmann::json::parse(run({"--format", "json", log, "Z"}).out);
  EXPECT_EQ(document["files"][1], (nlohmann::json{{"file", "Z"}, {"error", "Not a regular file"}}));
  Outcome html = run({"--format", "html", log, "Z"});
  EXPECT_NE(html.out.find("total Z (Not a regular file)"), std::string::npos) << html.out;
}

// A log of records, damaged lines, long lines, lone CRs and LFs, with the
// end mark and line ends falling on and around the chunk boundaries.
std::string fuzzedLog(std::mt19937& random, std::size_t chunkSize) {
  const char* names[] = {"JS", "A,B", "\x8E\x99", "", "ZZZZZZZZZZZ"};
  std::string data;
  std::size_t lines = 20 + random() % 200;
  for (std::size_t i = 0; i < lines; ++i) {
    std::string line = record("0" + std::to_string(1 + random() % 9) + "-" + std::to_string(10 + random() % 19) +
                                  "-20" + std::to_string(10 + random() % 3),
                              (random() % 8 == 0 ? "24:00" : "1" + std::to_string(random() % 10) + ":3" +
                                                                std::to_string(random() % 10)),
                              names[random() % 5], names[random() % 5], random() % 3 == 0 ? "c, d" : "",
                              std::to_string(random() % 300) + (random() % 4 == 0 ? ".25" : ""),
                              (random() % 5 == 0 ? "-" : "") + std::to_string(random() % 60));
    switch (random() % 12) {
      case 0: line.insert(random() % line.size(), 1, "\r\n\"\x00,"[random() % 5]); break;
      case 1: line.insert(line.size() - 2, std::string(400 + random() % 700, 'x')); break;
      case 2: line.erase(random() % line.size(), 1); break;
      case 3: line.erase(line.size() - 2, 1); break;  // an LF alone
      default: break;
    }
    data += line;
  }
  // Pull a chunk boundary onto a line end now and then.
  if (random() % 2 == 0 && data.size() > chunkSize) {
    std::size_t lineEnd = data.rfind("\r\n", chunkSize);
    if (lineEnd != std::string::npos && lineEnd + 2 < chunkSize) data.insert(lineEnd + 2, chunkSize - lineEnd - 2, 'q');
  }
  std::size_t mark = data.size();
  switch (random() % 4) {
    case 0: mark = chunkSize * (1 + random() % 3) + random() % 3 - 1; break;
    case 1: mark = random() % (data.size() + 1); break;
    default: break;
  }
  if (mark < data.size()) data.insert(mark, 1, '\x1A');
  return data;
}

TEST_F(Tmreport, SameBytesWhateverThePathAndThreads) {
  std::mt19937 random(12);
  const std::vector<std::vector<std::string>> views = {
      {"--by", "day,name", "--check"}, {"--by", "program,week", "--format", "json", "--windows", "3"},
      {"--records", "--format", "csv"}};
  for (int round = 0; round < 60; ++round) {
    std::size_t chunkSize = 1024 + random() % 200;
    std::string log = file("F" + std::to_string(round), fuzzedLog(random, chunkSize));
    for (const auto& view : views) {
      std::vector<std::string> args = view;
      args.push_back(log);
      args.push_back(log);
      std::vector<std::string> one = args;
      one.insert(one.begin(), {"--threads", "1"});
      std::vector<std::string> many = args;
      many.insert(many.begin(), {"--threads", "4"});
      Outcome reference = run(one, {}, {false, 1 << 20});  // the exact reader alone, one chunk
      for (auto [argv, common, size] :
           {std::tuple{one, true, chunkSize}, {many, true, chunkSize}, {many, false, chunkSize}, {one, true, 1 << 20}}) {
        SCOPED_TRACE(log + " " + view[0] + " " + std::to_string(size) + (common ? " common" : " exact"));
        Outcome r = run(argv, {}, {common, size});
        ASSERT_EQ(r.out, reference.out);
        ASSERT_EQ(r.err, reference.err);
      }
      // Read as a stream, not by position.
      std::ifstream in(log, std::ios::binary);
      const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto throughPipe = [&](std::vector<std::string> argv, ReadingSetting reading) {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        std::thread writer([&] {
          for (std::size_t at = 0; at < data.size();) {
            ssize_t n = ::write(ends[1], data.data() + at, data.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
          }
          ::close(ends[1]);
        });
        Outcome r = run(argv, {}, reading, ends[0]);
        writer.join();
        ::close(ends[0]);
        return r;
      };
      std::vector<std::string> stream = view;
      stream.push_back("-");
      stream.insert(stream.begin(), {"--threads", "1"});
      Outcome streamReference = throughPipe(stream, {false, 1 << 20});
      stream[1] = "4";
      Outcome streamed = throughPipe(stream, {true, chunkSize});
      ASSERT_EQ(streamed.out, streamReference.out);
      ASSERT_EQ(streamed.err, streamReference.err);
    }
  }
}

}  // namespace
}  // namespace timelog::report
