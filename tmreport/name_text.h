// A text of unknown bytes, such as a file name, made fit for where it goes:
// a terminal, a CSV field or a JSON string. Each is read as UTF-8; a byte
// that starts no valid sequence counts as one character of its own.
#pragma once

#include <string>
#include <string_view>

namespace timelog::report {

// For a terminal (and stderr): a control character (C0, DEL, C1) and each
// byte of an invalid sequence become '?'; so does any other character
// beyond ASCII unless the locale's character set is UTF-8.
std::string terminalText(std::string_view text, bool utf8);

// Valid UTF-8 with U+FFFD for each invalid byte; with `controls`, also for
// each C0 and C1 character.
std::string utf8Text(std::string_view text, bool controls);

}  // namespace timelog::report
