// readItems on any file content, with the kinds taken from the first byte.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "record_line.h"
#include "fake_disk.h"

using namespace timelog;

// Bits 0 to 3 of the first byte choose the four kinds, a set bit meaning a number: 5 asks for
// number, string, number, string. The rest is the file's content, so a single byte gives an empty
// file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<ItemKind> kinds;
  for (int bit = 0; bit < 4; ++bit) kinds.push_back((data[0] >> bit) & 1 ? ItemKind::number : ItemKind::string);
  testing::FakeDisk disk;
  disk.put("F", std::vector<std::uint8_t>(data + 1, data + size));
  FileTable files(disk);
  try {
    BlockFile& file = files.openForInput("F");
    std::vector<RecordItem> items = readItems(files, file, kinds);
    if (items.size() != kinds.size()) std::abort();
    for (const RecordItem& item : items) {
      if (const auto* text = std::get_if<std::string>(&item)) {
        if (text->size() > 255 || text->find('\0') != std::string::npos) std::abort();
      }
    }
  } catch (const Failure& failure) {
    // Arbitrary content may end too soon or overflow; a Failure of another kind aborts the run.
    if (failure.kind != FailureKind::inputPastEnd && failure.kind != FailureKind::overflow) std::abort();
  }
  while (files.anyOpen()) files.closeMostRecent();
  return 0;
}
