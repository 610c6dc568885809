/*
 * Turns record items into the bytes of a comma-separated line, and reads such items back a byte at
 * a time. Writing builds the whole text first and then passes it on byte by byte. Reading treats
 * each item in a fixed order: skip blanks, collect the text and learn what ended it, take the
 * separator that ending left behind, then convert the text. The reader keeps no position of its
 * own, only references to the file and its table.
 */
#include "record_line.h"

#include <optional>
#include <string>

namespace timelog {

// An empty list gives just CR LF. Nothing is escaped, so a text must hold no double quote:
// readQuoted would end the item there.
std::string recordLineText(const std::vector<RecordItem>& items) {
  std::string line;
  bool first = true;
  for (const RecordItem& item : items) {
    if (!first) line += ',';
    first = false;
    if (const auto* text = std::get_if<std::string>(&item)) {
      line += '"';
      line += *text;
      line += '"';
    } else {
      line += recordNumberText(std::get<Number>(item));
    }
  }
  return line + "\r\n";
}

void writeRecordLine(FileTable& files, BlockFile& file, const std::vector<RecordItem>& items) {
  for (char c : recordLineText(items)) files.writeByte(file, static_cast<std::uint8_t>(c));
}

namespace {

enum class ItemEnd { closingQuote, blank, carriageReturn, comma, endOfData, lengthLimit };

// At this length the item ends and skipSeparator takes nothing, so the next item starts at the
// byte right after the 255th character.
inline constexpr std::size_t itemLimit = 255;

// The bytes of one input file as the item reader sees them.
class ItemReader {
 public:
  ItemReader(FileTable& files, BlockFile& file) : files_(files), file_(file) {}

  // The next byte, with zero bytes dropped wherever they occur.
  std::optional<char> peek() {
    // Zero bytes are really taken here, not just passed over, so a take() after a successful peek
    // takes the very byte that was seen.
    for (;;) {
      auto byte = files_.peekByte(file_);
      if (!byte) return std::nullopt;
      if (*byte != 0) return static_cast<char>(*byte);
      files_.takeByte(file_);
    }
  }
  void take() { files_.takeByte(file_); }
  void skipBlanks() {
    while (peek() == ' ') take();
  }

  ItemEnd readQuoted(std::string& text);
  ItemEnd readUnquoted(ItemKind kind, std::string& text);
  void skipSeparator(ItemEnd end);

 private:
  FileTable& files_;
  BlockFile& file_;
};

// The opening quote has been taken.
ItemEnd ItemReader::readQuoted(std::string& text) {
  for (;;) {
    auto c = peek();
    // Data that ends inside the quotes is no failure: the text so far becomes the item.
    if (!c) return ItemEnd::endOfData;
    take();
    if (*c == '"') return ItemEnd::closingQuote;
    text += *c;
    if (text.size() == itemLimit) return ItemEnd::lengthLimit;
  }
}

ItemEnd ItemReader::readUnquoted(ItemKind kind, std::string& text) {
  // Set while the last byte was a line feed. In a string, A LF CR B then a comma gives AB, since
  // the CR after the line feed is dropped too.
  bool afterLineFeed = false;
  for (;;) {
    auto c = peek();
    if (!c) return ItemEnd::endOfData;
    if (*c == ',') {
      take();
      return ItemEnd::comma;
    }
    if (*c == '\r') {
      take();
      if (afterLineFeed) {
        // A CR right after line feeds is dropped and does not end the item.
        afterLineFeed = false;
        continue;
      }
      return ItemEnd::carriageReturn;
    }
    if (*c == ' ' && kind == ItemKind::number) {
      take();
      return ItemEnd::blank;
    }
    take();
    if (*c == '\n') {
      afterLineFeed = true;
      // A string loses the line feed; a number keeps it in its text for scanNumber.
      if (kind == ItemKind::string) continue;
    } else {
      afterLineFeed = false;
    }
    text += *c;
    if (text.size() == itemLimit) return ItemEnd::lengthLimit;
  }
}

// After a closing quote or a blank, the blanks and one comma or line end go;
// after a CR, its LF.
void ItemReader::skipSeparator(ItemEnd end) {
  // In "12 ,5" the blank ends the 12, and the comma must go here or the next item would start at
  // it and come out empty. A comma that ended an item is already taken.
  if (end == ItemEnd::closingQuote || end == ItemEnd::blank) {
    skipBlanks();
    auto c = peek();
    if (c == ',') {
      take();
    } else if (c == '\r') {
      take();
      if (peek() == '\n') take();
    }
  } else if (end == ItemEnd::carriageReturn) {
    if (peek() == '\n') take();
  }
}

RecordItem itemValue(const BlockFile& file, ItemKind kind, bool quoted, const std::string& text) {
  if (kind == ItemKind::string) return quoted ? text : scanStringItem(text, 0).value;
  NumberReading reading = scanNumber(text, 0, Precision::single);
  if (reading.overflow) failWithFile(FailureKind::overflow, Place::readNumberOverflow, file.name);
  return Number::round(reading.value);
}

}  // namespace

std::vector<RecordItem> readItems(FileTable& files, BlockFile& file, const std::vector<ItemKind>& kinds) {
  ItemReader reader(files, file);
  std::vector<RecordItem> values;
  for (ItemKind kind : kinds) {
    reader.skipBlanks();
    if (!reader.peek()) failWithFile(FailureKind::inputPastEnd, Place::readItemsPastEnd, file.name);
    std::string text;
    // A quote counts only as the first byte of a string item; anywhere else in an unquoted item it
    // is an ordinary character.
    bool quoted = kind == ItemKind::string && reader.peek() == '"';
    if (quoted) reader.take();
    ItemEnd end = quoted ? reader.readQuoted(text) : reader.readUnquoted(kind, text);
    reader.skipSeparator(end);
    values.push_back(itemValue(file, kind, quoted, text));
  }
  return values;
}

}  // namespace timelog
