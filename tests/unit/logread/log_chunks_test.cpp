#include "log_chunks.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "posix_disk.h"
#include "usage_log_reader.h"

namespace timelog {
namespace {

const std::string good = "\"03-14-1988\",\"START= 09:05\",\"JS\",\"LEDGER\",\"\",105,30";

// The chunks of a log put together give its lines up to the first mark, a
// too-long line cut just past the limit, whatever the chunk size.
TEST(SequentialChunks, LinesAcrossChunkBoundaries) {
  std::string longLine(3000, 'x');
  std::string data = good + "\r\n" + longLine + "\r\n" + good + "\r\n" + std::string(600, 'y') + "\r" + "\r\n" +
                     "short\r\n" + "alone\n" + std::string(900, 'z') + "\n" + "cr\rx\n" + good + "\x1A" +
                     good + "\r\n";
  std::vector<std::pair<std::string, bool>> expected = {
      {good, true},    {std::string(513, 'x'), true}, {good, true},  {std::string(513, 'y'), true},
      {"short", true}, {"alone", true},               {std::string(513, 'z'), true},
      {"cr\rx", true}, {good, false}};
  for (std::size_t chunkSize : {1024u, 1025u, 1100u, 3001u, 4096u}) {
    SCOPED_TRACE(chunkSize);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ASSERT_EQ(::write(pipeEnds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ::close(pipeEnds[1]);
    PosixDisk disk;
    SequentialChunks chunks(disk, pipeEnds[0], chunkSize);
    ChunkBuffer chunk;
    int error = 0;
    std::vector<std::pair<std::string, bool>> lines;
    while (chunks.next(chunk, error)) {
      std::string_view bytes = chunk.view();
      for (std::size_t pos = 0; pos < bytes.size();) {
        ChunkLine line = chunkLine(bytes, pos);
        // A line is cut once it is known to be too long, at 513 bytes or later.
        std::string content(line.content);
        if (content.size() > longestLine) content.resize(longestLine + 1);
        lines.push_back({content, line.ended});
        pos = line.next;
      }
    }
    ::close(pipeEnds[0]);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(lines, expected);
    ASSERT_TRUE(chunks.markOffset());
    EXPECT_EQ(*chunks.markOffset(), static_cast<std::int64_t>(data.find('\x1A')));
  }
}

}  // namespace
}  // namespace timelog
