// Record lines of the data files: items separated by commas, strings in
// double quotes, numbers in their record-line form, ended by CR LF.
#pragma once

#include <vector>

#include "block_file.h"
#include "value_text.h"

namespace timelog {

void writeRecordLine(FileTable& files, BlockFile& file, const std::vector<RecordItem>& items);

// Reads one item of each kind with the file-input rules.
std::vector<RecordItem> readItems(FileTable& files, BlockFile& file, const std::vector<ItemKind>& kinds);

}  // namespace timelog
