/*
 * Makes bytes of unknown origin fit for a terminal, UTF-8 output or an HTML page. Each public
 * function walks the text with the same decoder, then copies, replaces or escapes what it finds. A
 * decoded length of 0 marks a bad byte, and only then does the step differ from the length.
 */
#include "name_text.h"

#include <cstdint>

namespace timelog {

namespace {

// The length of the valid UTF-8 sequence at `at` and its character, or 0
// for a byte that starts none (overlong forms and surrogates included).
std::size_t sequenceAt(std::string_view text, std::size_t at, char32_t& character) {
  // Where char is signed, bytes from 0x80 up would otherwise be negative and miss the range tests.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    character = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t lowest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    character = lead & 0x1F;
    lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    character = lead & 0x0F;
    lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    character = lead & 0x07;
    lowest = 0x10000;
  } else {
    return 0;
  }
  // Must precede the loop, which would read past the end of a text cut off mid-sequence.
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // Six bits per continuation byte: C3 A9 gives 0x03, then 0xC0 | 0x29 = 0xE9.
    character = (character << 6) | (byte(i) & 0x3F);
  }
  // E0 80 80 decodes to 0, below 0x800, and is refused; F4 90 80 80 gives 0x110000, too high.
  if (character < lowest || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) return 0;
  return length;
}

bool control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// The mask catches the last two characters of each plane, such as 0x1FFFE and 0x1FFFF.
bool noncharacter(char32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

std::string terminalText(std::string_view text, bool utf8) {
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = 0;
    std::size_t length = sequenceAt(text, at, c);
    if (length == 0 || control(c) || (c >= 0x80 && !utf8)) {
      shown += '?';
    } else {
      shown.append(text.substr(at, length));
    }
    at += length == 0 ? 1 : length;
  }
  return shown;
}

std::string utf8Text(std::string_view text, bool controls) {
  std::string valid;
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = 0;
    std::size_t length = sequenceAt(text, at, c);
    // DEL counts as a control in control(), but is kept here.
    if (length == 0 || (controls && control(c) && c != 0x7F)) {
      valid.append(replacement);
    } else {
      valid.append(text.substr(at, length));
    }
    at += length == 0 ? 1 : length;
  }
  return valid;
}

std::string htmlText(std::string_view text) {
  std::string page;
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = 0;
    std::size_t length = sequenceAt(text, at, c);
    // CR is replaced too, so CR LF becomes U+FFFD and LF.
    if (length == 0 || (control(c) && c != '\t' && c != '\n') || noncharacter(c)) {
      page.append(replacement);
    } else if (c == '&') {
      page.append("&amp;");
    } else if (c == '<') {
      page.append("&lt;");
    } else if (c == '>') {
      page.append("&gt;");
    } else if (c == '"') {
      page.append("&quot;");
    } else {
      page.append(text.substr(at, length));
    }
    at += length == 0 ? 1 : length;
  }
  return page;
}

}  // namespace timelog
