/*
 * Turns log bytes into records and edited records back into log bytes. readSnapshot reads the
 * file, finds where its records end and splits only the bytes before that. copyText and
 * editedLines are the way out to the editor and back, and logBytes builds the file to install.
 */
#include "log_copy.h"

#include "block_file.h"
#include "disk_text.h"
#include "failure.h"

namespace timelog::edit {

int readSnapshot(Disk& disk, int handle, LogSnapshot& snapshot) {
  if (int error = readOpenFile(disk, handle, snapshot.bytes)) return error;
  LogEndRead read;
  if (int error = readLogEnd(disk, handle, static_cast<std::int64_t>(snapshot.bytes.size()), read)) return error;
  snapshot.end = read.end;
  // end is already set here, so the caller can name hiddenAt; records are not filled.
  if (snapshot.end.tail == LogTail::hiddenData) return EDATA_AFTER_MARK;
  snapshot.records = recordsOf(snapshot.recordBytes());
  return 0;
}

std::vector<std::string> recordsOf(std::string_view bytes) {
  std::vector<std::string> records;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t lf = bytes.find('\n', start);
    std::size_t end = lf == std::string_view::npos ? bytes.size() : lf;
    std::string_view line = bytes.substr(start, end - start);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    records.emplace_back(line);
    start = lf == std::string_view::npos ? bytes.size() : lf + 1;
  }
  return records;
}

std::string copyText(const std::vector<std::string>& records) {
  std::string text;
  for (const std::string& record : records) text += record + "\n";
  return text;
}

std::vector<std::string> editedLines(std::string_view text) {
  std::vector<std::string> lines = recordsOf(text);
  for (std::string& line : lines) {
    // recordsOf keeps a CR on a last line that has no LF; it goes here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::vector<std::uint8_t> logBytes(const std::vector<std::string>& records) {
  std::vector<std::uint8_t> bytes;
  for (const std::string& record : records) {
    bytes.insert(bytes.end(), record.begin(), record.end());
    bytes.push_back('\r');
    bytes.push_back('\n');
  }
  bytes.push_back(endOfFileMark);
  // Rounds up to whole blocks: one record of 100 bytes makes 103 with CR LF and the mark, and is
  // filled to 128.
  bytes.resize((bytes.size() + blockSize - 1) / blockSize * blockSize, 0);
  return bytes;
}

}  // namespace timelog::edit
