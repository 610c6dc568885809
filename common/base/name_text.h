// A text of unknown bytes, such as a file name, made fit for where it goes:
// a terminal, a CSV field, a JSON string or an HTML page. Each is read as UTF-8; a byte
// that starts no valid sequence counts as one character of its own.
#pragma once

#include <string>
#include <string_view>

namespace timelog {

// For a terminal (and stderr): a control character (C0, DEL, C1) and each
// byte of an invalid sequence become '?'; so does any other character
// beyond ASCII unless the locale's character set is UTF-8.
std::string terminalText(std::string_view text, bool utf8);

// Valid UTF-8 with U+FFFD for each invalid byte; with `controls`, also for
// each C0 and C1 character.
std::string utf8Text(std::string_view text, bool controls);

// For an HTML page's text and attribute values: valid UTF-8 with U+FFFD for
// each invalid byte, each control character (C0 but tab and LF, DEL, C1)
// and each noncharacter, which a page may not hold; & < > " as references.
std::string htmlText(std::string_view text);

}  // namespace timelog
