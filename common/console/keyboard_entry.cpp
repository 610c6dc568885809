/*
 * Asks for a line until it yields one value for each wanted kind. keyboardEntry writes the prompt,
 * takes the line from editLine and passes it to itemsOfLine, which moves a single position through
 * the line, item by item. A failed attempt's values are dropped and the prompt is written again.
 */
#include "keyboard_entry.h"

#include "console.h"
#include "line_editor.h"

namespace timelog {

LineItems itemsOfLine(const std::string& line, const std::vector<ItemKind>& kinds) {
  LineItems result;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] == ItemKind::string) {
      StringItem item = scanStringItem(line, pos);
      // A double quote inside a value would be written unescaped into a
      // record line and shift its fields for every reader.
      if (item.value.find('"') != std::string::npos) {
        // Values read so far stay in the result, so callers have to check both flags before using
        // them.
        result.refused = true;
        return result;
      }
      result.values.emplace_back(item.value);
      pos = item.end;
    } else {
      NumberReading reading = scanNumber(line, pos, Precision::single);
      if (reading.overflow) {
        // Kept apart from a refusal because keyboardEntry shows an extra message for it.
        result.overflow = true;
        return result;
      }
      result.values.emplace_back(Number::round(reading.value));
      pos = reading.end;
    }
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\n')) ++pos;
    // A comma must follow each item but the last, after which nothing may remain. With two numbers
    // wanted, 5,7 passes, while 5 alone and 5,7,8 are refused.
    if (i + 1 < kinds.size()) {
      if (pos >= line.size() || line[pos] != ',') {
        result.refused = true;
        return result;
      }
      ++pos;
    } else if (pos != line.size()) {
      result.refused = true;
      return result;
    }
  }
  return result;
}

std::vector<RecordItem> keyboardEntry(Context& ctx, const std::string& prompt, bool questionMark, bool keepLine,
                                      const std::vector<ItemKind>& kinds) {
  for (;;) {
    for (char c : prompt) writeCharacter(ctx, static_cast<std::uint8_t>(c));
    if (questionMark) {
      writeCharacter(ctx, '?');
      writeCharacter(ctx, ' ');
    }
    std::string line = editLine(ctx);
    if (!keepLine) endLine(ctx);
    LineItems items = itemsOfLine(line, kinds);
    if (!items.refused && !items.overflow) return items.values;
    if (items.overflow) {
      showText(ctx, "Overflow");
      endLine(ctx);
    }
    showText(ctx, "?Redo from start");
    endLine(ctx);
  }
}

}  // namespace timelog
