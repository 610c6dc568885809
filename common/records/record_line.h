// Record lines of the data files: items separated by commas, strings in
// double quotes, numbers in their record-line form, ended by CR LF.
#pragma once

#include <string>
#include <vector>

#include "block_file.h"
#include "value_text.h"

namespace timelog {

// The bytes of one record line, with its CR LF.
std::string recordLineText(const std::vector<RecordItem>& items);
void writeRecordLine(FileTable& files, BlockFile& file, const std::vector<RecordItem>& items);

// Reads one item of each kind. Zero bytes are dropped and blanks before an
// item skipped. A string in double quotes runs to the closing quote; any
// other item runs to a comma or CR (a number also to a blank), with line
// feeds dropped from strings (and a CR right after them) and a string's
// trailing blanks trimmed. An item ends after 255 characters. The comma or
// line end after an item is taken. The data ending before an item is
// "Input past end".
std::vector<RecordItem> readItems(FileTable& files, BlockFile& file, const std::vector<ItemKind>& kinds);

}  // namespace timelog
