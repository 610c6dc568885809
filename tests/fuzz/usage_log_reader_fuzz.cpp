// The usage-log reader on any bytes: read as chunks of two sizes, the lines
// come out the same; the fast reader takes only what the exact one takes,
// with the same values, and the chunk's line readers with and without it
// read every chunk alike; a record's texts hold no byte that breaks a line.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "log_chunks.h"
#include "posix_disk.h"
#include "usage_log_reader.h"

using namespace timelog;

namespace {

struct Line {
  std::string content;
  bool ended;
  bool lfOnly;  // as a line reader tells it: not of a line too long
  bool operator==(const Line&) const = default;
};

bool sameRecord(const LogRecord& a, const LogRecord& b) {
  return a.day == b.day && a.startMinute == b.startMinute && a.userName == b.userName &&
         a.programName == b.programName && a.comments == b.comments && a.business == b.business &&
         a.nonBusiness == b.nonBusiness;
}

// The chunk read by the line readers with and without the fast one.
void readBothWays(std::string_view bytes) {
  LogLineReader fast(true);
  LogLineReader exact(false);
  for (std::size_t pos = 0; pos < bytes.size();) {
    LogRecord a;
    LogRecord b;
    LineDamage da = LineDamage::none;
    LineDamage db = LineDamage::none;
    bool lfA = false;
    bool lfB = false;
    std::size_t next = fast.readLine(bytes, pos, a, da, lfA);
    if (exact.readLine(bytes, pos, b, db, lfB) != next || da != db || lfA != lfB) std::abort();
    if (da == LineDamage::none && !sameRecord(a, b)) std::abort();
    pos = next;
  }
}

std::vector<Line> linesOf(const std::string& data, std::size_t chunkSize) {
  int ends[2];
  if (::pipe(ends) != 0) std::abort();
  std::vector<Line> lines;
  // Small inputs fit the pipe's buffer: write all, then read.
  if (::write(ends[1], data.data(), data.size()) != static_cast<ssize_t>(data.size())) std::abort();
  ::close(ends[1]);
  PosixDisk disk;
  SequentialChunks chunks(disk, ends[0], chunkSize);
  ChunkBuffer chunk;
  int error = 0;
  while (chunks.next(chunk, error)) {
    std::string_view bytes = chunk.view();
    readBothWays(bytes);
    for (std::size_t pos = 0; pos < bytes.size();) {
      ChunkLine line = chunkLine(bytes, pos);
      std::string content(line.content);
      bool lfOnly = line.lfOnly && content.size() <= longestLine;
      if (content.size() > longestLine) content.resize(longestLine + 1);
      lines.push_back({content, line.ended, lfOnly});
      pos = line.next;
    }
  }
  ::close(ends[0]);
  if (error != 0) std::abort();
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 60000) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<Line> lines = linesOf(bytes, 1024);
  if (linesOf(bytes, 1024 + size % 977) != lines) std::abort();
  CommonLineReader common;
  for (const Line& line : lines) {
    LogRecord exact;
    LineDamage damage = readLogLine(line.content, line.ended, exact);
    if (damage == LineDamage::none) {
      for (std::string_view text : {exact.userName, exact.programName, exact.comments}) {
        if (text.find_first_of(std::string_view("\"\r\n\0", 4)) != std::string_view::npos) std::abort();
      }
      if (exact.business < 0 || exact.startMinute < 0 || exact.startMinute >= 1440) std::abort();
      if (!line.ended) std::abort();
    }
    LogRecord fast;
    const std::string withLineEnd = line.content + (line.lfOnly ? "\n" : "\r\n");
    std::size_t taken = line.ended ? common.readLine(withLineEnd, fast) : 0;
    if (taken != 0) {
      if (taken != withLineEnd.size() || damage != LineDamage::none || fast.day != exact.day || fast.startMinute != exact.startMinute ||
          fast.userName != exact.userName || fast.programName != exact.programName ||
          fast.comments != exact.comments || fast.business != exact.business ||
          fast.nonBusiness != exact.nonBusiness) {
        std::abort();
      }
    }
  }
  return 0;
}
