/*
 * Picks the terminal's character set from the environment and translates glyphs to its bytes and
 * typed bytes back to characters. localeCharset tries the locale's name first and loads the locale
 * only when the name does not settle the set. Output goes through appendGlyph, which falls back
 * step by step from the set's own byte to a line-drawing character, an ASCII look-alike and at
 * last '?'. The tables are constant, and the one global change is the character type locale that
 * localeCharset may set.
 */
#include "charset.h"

#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <string>

#include "code_page.h"

namespace timelog {

namespace {

// ISO-8859-15 differs from ISO-8859-1 in eight places.
struct Replaced {
  std::uint8_t byte;
  char32_t latin9;
};
// Read both ways: singleByte looks for the glyph to send and singleByteGlyph for the byte typed,
// so a change here alters output and input together.
constexpr Replaced latin9Places[] = {{0xA4, U'\u20AC'}, {0xA6, U'\u0160'}, {0xA8, U'\u0161'}, {0xB4, U'\u017D'},
                                     {0xB8, U'\u017E'}, {0xBC, U'\u0152'}, {0xBD, U'\u0153'}, {0xBE, U'\u0178'}};

struct Substitute {
  char32_t glyph;
  char with;
};

// The glyphs of code page 437 that the terminal's line-drawing set shows,
// with the character that selects each there. Double and mixed lines and
// the three shades have no form of their own and take the nearest one.
constexpr Substitute lineDrawingForms[] = {
    {U'\u2500', 'q'}, {U'\u2502', 'x'}, {U'\u250C', 'l'}, {U'\u2510', 'k'}, {U'\u2514', 'm'}, {U'\u2518', 'j'},
    {U'\u251C', 't'}, {U'\u2524', 'u'}, {U'\u252C', 'w'}, {U'\u2534', 'v'}, {U'\u253C', 'n'},
    {U'\u2550', 'q'}, {U'\u2551', 'x'}, {U'\u2552', 'l'}, {U'\u2553', 'l'}, {U'\u2554', 'l'}, {U'\u2555', 'k'},
    {U'\u2556', 'k'}, {U'\u2557', 'k'}, {U'\u2558', 'm'}, {U'\u2559', 'm'}, {U'\u255A', 'm'}, {U'\u255B', 'j'},
    {U'\u255C', 'j'}, {U'\u255D', 'j'}, {U'\u255E', 't'}, {U'\u255F', 't'}, {U'\u2560', 't'}, {U'\u2561', 'u'},
    {U'\u2562', 'u'}, {U'\u2563', 'u'}, {U'\u2564', 'w'}, {U'\u2565', 'w'}, {U'\u2566', 'w'}, {U'\u2567', 'v'},
    {U'\u2568', 'v'}, {U'\u2569', 'v'}, {U'\u256A', 'n'}, {U'\u256B', 'n'}, {U'\u256C', 'n'},
    {U'\u2591', 'a'}, {U'\u2592', 'a'}, {U'\u2593', 'a'},
    {U'\u2666', '`'}, {U'\u00B0', 'f'}, {U'\u00B1', 'g'}, {U'\u2264', 'y'}, {U'\u2265', 'z'}, {U'\u03C0', '{'},
    {U'\u00A3', '}'}, {U'\u00B7', '~'}, {U'\u2219', '~'},
};

// One-cell ASCII look-alikes of code page 437 glyphs outside ASCII, so the
// screen keeps its columns.
constexpr Substitute lookAlikes[] = {
    // letters with marks, and other letters
    {U'\u00C7', 'C'}, {U'\u00FC', 'u'}, {U'\u00E9', 'e'}, {U'\u00E2', 'a'}, {U'\u00E4', 'a'}, {U'\u00E0', 'a'},
    {U'\u00E5', 'a'}, {U'\u00E7', 'c'}, {U'\u00EA', 'e'}, {U'\u00EB', 'e'}, {U'\u00E8', 'e'}, {U'\u00EF', 'i'},
    {U'\u00EE', 'i'}, {U'\u00EC', 'i'}, {U'\u00C4', 'A'}, {U'\u00C5', 'A'}, {U'\u00C9', 'E'}, {U'\u00E6', 'e'},
    {U'\u00C6', 'E'}, {U'\u00F4', 'o'}, {U'\u00F6', 'o'}, {U'\u00F2', 'o'}, {U'\u00FB', 'u'}, {U'\u00F9', 'u'},
    {U'\u00FF', 'y'}, {U'\u00D6', 'O'}, {U'\u00DC', 'U'}, {U'\u00E1', 'a'}, {U'\u00ED', 'i'}, {U'\u00F3', 'o'},
    {U'\u00FA', 'u'}, {U'\u00F1', 'n'}, {U'\u00D1', 'N'}, {U'\u00AA', 'a'}, {U'\u00BA', 'o'}, {U'\u00DF', 's'},
    {U'\u0192', 'f'}, {U'\u03B1', 'a'}, {U'\u0393', 'G'}, {U'\u03A3', 'S'}, {U'\u03C3', 's'}, {U'\u00B5', 'u'},
    {U'\u03C4', 't'}, {U'\u03A6', 'F'}, {U'\u0398', 'O'}, {U'\u03A9', 'O'}, {U'\u03B4', 'd'}, {U'\u03C6', 'f'},
    {U'\u03B5', 'e'}, {U'\u03C0', 'n'}, {U'\u207F', 'n'}, {U'\u00B2', '2'},
    // signs
    {U'\u00A2', 'c'}, {U'\u00A3', 'L'}, {U'\u00A5', 'Y'}, {U'\u20A7', 'P'}, {U'\u00BF', '?'}, {U'\u00A1', '!'},
    {U'\u00AB', '<'}, {U'\u00BB', '>'}, {U'\u00AC', '-'}, {U'\u2310', '-'}, {U'\u00F7', '/'}, {U'\u2248', '~'},
    {U'\u2261', '='}, {U'\u00B1', '+'}, {U'\u2265', '>'}, {U'\u2264', '<'}, {U'\u00B0', 'o'}, {U'\u2219', '.'},
    {U'\u00B7', '.'}, {U'\u221A', 'v'}, {U'\u2229', 'n'}, {U'\u00A0', ' '}, {U'\u00B6', 'P'}, {U'\u00A7', 'S'},
    {U'\u203C', '!'}, {U'\u2022', '*'}, {U'\u25A0', '#'}, {U'\u2302', '^'},
    // arrows and triangles
    {U'\u2191', '^'}, {U'\u2193', 'v'}, {U'\u2192', '>'}, {U'\u2190', '<'}, {U'\u2194', '-'}, {U'\u2195', '|'},
    {U'\u21A8', '|'}, {U'\u25BA', '>'}, {U'\u25C4', '<'}, {U'\u25B2', '^'}, {U'\u25BC', 'v'},
    // lines and blocks
    {U'\u2500', '-'}, {U'\u2550', '='}, {U'\u2502', '|'}, {U'\u2551', '|'}, {U'\u2320', '|'}, {U'\u2321', '|'},
    {U'\u221F', 'L'}, {U'\u25AC', '-'}, {U'\u2588', '#'}, {U'\u2584', '#'}, {U'\u258C', '#'}, {U'\u2590', '#'},
    {U'\u2580', '#'}, {U'\u2591', '#'}, {U'\u2592', '#'}, {U'\u2593', '#'},
    {U'\u25CB', 'o'}, {U'\u25D8', 'o'}, {U'\u25D9', 'o'},
};

// The tables are in no sorted order, so the search is linear and the first entry for a glyph wins.
// An empty result lets appendGlyph go on to its next fallback.
std::optional<char> find(const Substitute* begin, const Substitute* end, char32_t glyph) {
  const Substitute* found = std::find_if(begin, end, [&](const Substitute& s) { return s.glyph == glyph; });
  if (found == end) return std::nullopt;
  return found->with;
}

// The one byte that stands for the glyph in a single-byte set, if any.
std::optional<std::uint8_t> singleByte(Charset charset, char32_t glyph) {
  // Printable ASCII is the same byte in all three single-byte sets. The bounds leave out 0x7F and
  // the control codes, which a terminal would act on instead of showing.
  if (glyph >= 0x20 && glyph < 0x7F) return static_cast<std::uint8_t>(glyph);
  if (charset == Charset::ascii) return std::nullopt;
  if (charset == Charset::latin9) {
    for (const Replaced& r : latin9Places) {
      if (r.latin9 == glyph) return r.byte;
      // Latin-9 has given this character's place to another one. U+00A4 must not reach the range
      // test below: it would go out as 0xA4, which a Latin-9 terminal shows as the euro sign.
      if (r.byte == glyph) return std::nullopt;
    }
  }
  // From 0xA0 up, a Latin-1 byte equals its Unicode number, and Latin-9 agrees outside the eight
  // places handled above.
  if (glyph >= 0xA0 && glyph <= 0xFF) return static_cast<std::uint8_t>(glyph);
  return std::nullopt;
}

}  // namespace

Charset charsetNamed(std::string_view codeset) {
  std::string name;
  for (char c : codeset) {
    // Dropping the dashes and underscores and raising the case makes "utf8" and "UTF-8" compare
    // equal. The cast is needed because toupper is undefined for negative char values.
    if (c != '-' && c != '_') name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (name == "UTF8") return Charset::utf8;
  if (name == "ISO88591" || name == "LATIN1") return Charset::latin1;
  if (name == "ISO885915" || name == "LATIN9") return Charset::latin9;
  return Charset::ascii;
}

std::optional<Charset> charsetOfLocaleName(std::string_view name) {
  if (name.empty() || name == "C" || name == "POSIX") return Charset::ascii;
  std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view codeset = name.substr(dot + 1);
  // Cuts off a modifier, so "de_DE.UTF-8@euro" leaves "UTF-8". Without an '@', find gives npos and
  // the whole codeset stays.
  codeset = codeset.substr(0, codeset.find('@'));
  if (charsetNamed(codeset) == Charset::utf8) return Charset::utf8;
  // Other codesets, even ones charsetNamed knows, are left for localeCharset to settle from the
  // loaded locale.
  return std::nullopt;
}

Charset localeCharset() {
  // The first of these that is set and not empty names the locale.
  std::string_view name;
  // This is the order in which setlocale itself consults the environment, so the name judged here
  // is the one it would load. With none of them set the name stays empty and gives ASCII.
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  // Loading a locale costs a dozen system calls; most names say the set.
  if (auto known = charsetOfLocaleName(name)) return *known;
  // nl_langinfo reports on the current locale, so this call must come first. It fails when the
  // named locale is not installed; ASCII is then the set that any terminal can show.
  if (std::setlocale(LC_CTYPE, "") == nullptr) return Charset::ascii;
  return charsetNamed(nl_langinfo(CODESET));
}

// The caller must act on the returned form: a lineDrawing byte is an ordinary letter unless that
// set is selected. U+00A3 shows the order: byte 0xA3 in Latin-1, but in ASCII '}' as line drawing,
// or 'L' where that is not allowed.
GlyphForm appendGlyph(std::string& out, Charset charset, char32_t glyph, bool lineDrawing) {
  if (charset == Charset::utf8) {
    appendUtf8(out, glyph);
    return GlyphForm::text;
  }
  if (auto byte = singleByte(charset, glyph)) {
    out += static_cast<char>(*byte);
    return GlyphForm::text;
  }
  if (lineDrawing) {
    if (auto form = find(std::begin(lineDrawingForms), std::end(lineDrawingForms), glyph)) {
      out += *form;
      return GlyphForm::lineDrawing;
    }
  }
  // Exactly one byte is added whatever the glyph, so the columns after it do not shift.
  out += find(std::begin(lookAlikes), std::end(lookAlikes), glyph).value_or('?');
  return GlyphForm::text;
}

std::optional<char32_t> singleByteGlyph(Charset charset, unsigned char byte) {
  // 0x80 to 0x9F are the C1 controls, no characters.
  if (charset == Charset::ascii || charset == Charset::utf8 || byte < 0xA0) return std::nullopt;
  // The replaced places go first, so 0xA4 gives U+20AC; other bytes, such as 0xE9, are their own
  // Unicode number.
  if (charset == Charset::latin9) {
    for (const Replaced& r : latin9Places) {
      if (r.byte == byte) return r.latin9;
    }
  }
  return char32_t{byte};
}

}  // namespace timelog
