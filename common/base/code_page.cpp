/*
 * Converts between the 256 byte codes and Unicode, with one constant table serving both
 * directions: a code indexes it directly, and a glyph is found by searching it. A second table
 * pairs base letters with combining marks, so that a letter and its mark can become a single code.
 * The text converter chains the glyph lookup and the UTF-8 writer for each byte. No call changes
 * any state, so the functions can be used in any order.
 */
#include "code_page.h"

#include <array>

namespace timelog {

namespace {

// An entry's position is its code, so the order must stay: 0x82, the third entry after the ASCII
// rows, is U+00E9. Leaving one out would still compile, shifting the later codes and filling the
// end with zero.
constexpr std::array<char32_t, 256> cp437 = {
    U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'\u2302',
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

}  // namespace

// The parameter's type limits the index to 0-255, so no range check is needed.
char32_t glyphOf(std::uint8_t code) { return cp437[code]; }

std::optional<std::uint8_t> codeOfGlyph(char32_t glyph) {
  // Code 0 shares the blank's glyph; the blank is the code that glyph gives.
  for (std::size_t code = 1; code < cp437.size(); ++code) {
    if (cp437[code] == glyph) return static_cast<std::uint8_t>(code);
  }
  // Control characters end here too: the table holds pictures at their codes, so U+000D finds
  // nothing although code 0x0D exists.
  return std::nullopt;
}

// Takes an int, so a value outside the byte range can be asked about and is refused: 256 by the
// upper bound, -1 by the switch's default.
bool isTypableCode(int code) {
  if (code >= 0x20) return code <= 0xFF && code != 0x7F;
  switch (code) {
    case 0x01: case 0x04: case 0x0F: case 0x10: case 0x11: case 0x13: case 0x14:
    case 0x15: case 0x16: case 0x17: case 0x18: case 0x19: case 0x1E: case 0x1F:
      return true;
    default:
      return false;
  }
}

namespace {

struct Composition {
  std::uint8_t code;
  char base;
  char32_t mark;
};

// Every accented letter of the code page, as its letter and combining mark.
constexpr Composition compositions[] = {
    {0x80, 'C', U'\u0327'}, {0x81, 'u', U'\u0308'}, {0x82, 'e', U'\u0301'}, {0x83, 'a', U'\u0302'},
    {0x84, 'a', U'\u0308'}, {0x85, 'a', U'\u0300'}, {0x86, 'a', U'\u030A'}, {0x87, 'c', U'\u0327'},
    {0x88, 'e', U'\u0302'}, {0x89, 'e', U'\u0308'}, {0x8A, 'e', U'\u0300'}, {0x8B, 'i', U'\u0308'},
    {0x8C, 'i', U'\u0302'}, {0x8D, 'i', U'\u0300'}, {0x8E, 'A', U'\u0308'}, {0x8F, 'A', U'\u030A'},
    {0x90, 'E', U'\u0301'}, {0x93, 'o', U'\u0302'}, {0x94, 'o', U'\u0308'}, {0x95, 'o', U'\u0300'},
    {0x96, 'u', U'\u0302'}, {0x97, 'u', U'\u0300'}, {0x98, 'y', U'\u0308'}, {0x99, 'O', U'\u0308'},
    {0x9A, 'U', U'\u0308'}, {0xA0, 'a', U'\u0301'}, {0xA1, 'i', U'\u0301'}, {0xA2, 'o', U'\u0301'},
    {0xA3, 'u', U'\u0301'}, {0xA4, 'n', U'\u0303'}, {0xA5, 'N', U'\u0303'},
};

}  // namespace

// A pair that is not in the table gives nothing: 'e' with U+0300 is 0x8A, but 'E' with U+0300 has
// no code.
std::optional<std::uint8_t> composedCode(std::uint8_t base, char32_t mark) {
  for (const Composition& c : compositions) {
    if (static_cast<std::uint8_t>(c.base) == base && c.mark == mark) return c.code;
  }
  return std::nullopt;
}

// Picks one, two or three bytes by the size of the value: U+00E9 becomes C3 A9 and U+2502 becomes
// E2 94 82. There is no four-byte form, so the glyph must not exceed U+FFFF.
void appendUtf8(std::string& out, char32_t glyph) {
  auto g = static_cast<std::uint32_t>(glyph);
  if (g < 0x80) {
    out += static_cast<char>(g);
  } else if (g < 0x800) {
    out += static_cast<char>(0xC0 | (g >> 6));
    out += static_cast<char>(0x80 | (g & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (g >> 12));
    out += static_cast<char>(0x80 | ((g >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (g & 0x3F));
  }
}

std::string utf8OfCodePageText(std::string_view text) {
  std::string out;
  // A lower bound, as each code gives at least one byte; glyphs beyond ASCII take two or three and
  // may make the string grow.
  out.reserve(text.size());
  // Control bytes come out as pictures and zero as a blank, so the result holds no line breaks:
  // 0x0A becomes U+25D9.
  for (char c : text) appendUtf8(out, glyphOf(static_cast<std::uint8_t>(c)));
  return out;
}

}  // namespace timelog
