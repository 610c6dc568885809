// Key decoding. Bytes are matched against one table of the sequences that
// today's terminals send; a sequence that is only begun waits a short time for
// the rest (a lone Esc is the Esc key only after that time).
//
// Accepted, by the terminals that send them:
//   ESC [ A B C D           arrows: xterm and descendants, tmux, screen, rxvt, Linux console
//   ESC O A B C D           arrows in application cursor mode (xterm, tmux, VT220)
//   ESC [ H  ESC [ F        Home, End: xterm, VTE, kitty, iTerm2, Windows Terminal
//   ESC O H  ESC O F        Home, End in application mode (xterm)
//   ESC [ 1 ~  ESC [ 4 ~    Home, End: tmux, screen, Linux console, VT220
//   ESC [ 7 ~  ESC [ 8 ~    Home, End: rxvt
//   ESC [ 2 ~  ESC [ 3 ~    Ins, Del: all
//   ESC [ 5 ~  ESC [ 6 ~    PgUp, PgDn: all
//   ESC [ 1 ; 5 X           Ctrl with arrows (X = A-D), Home (H), End (F): xterm, tmux
//   ESC [ N ; 5 ~           Ctrl with Ins, Del, PgUp, PgDn (N = 2, 3, 5, 6), Home, End (1, 4): xterm, tmux
//   ESC [ N ^               Ctrl forms of ESC [ N ~: rxvt
//   ESC O a b c d           Ctrl with arrows: rxvt
//   ESC O M                 keypad Enter in application keypad mode
//   ESC O P Q R S           F1-F4: xterm, tmux, VT220
//   ESC [ 11~ .. 24~        F1-F12: rxvt, VT220, xterm (F5 on)
//   ESC [ [ A .. E          F1-F5: Linux console
// Any other complete CSI or SS3 sequence (other modifiers, shifted rxvt forms
// ending in $, unknown finals) is an unknown key.
#include "key_decoder.h"

#include <string_view>

#include "code_page.h"

namespace timelog {

namespace {

struct Sequence {
  std::string_view bytes;
  int key;
};

// The sequences after ESC, with the key each stands for.
constexpr Sequence sequences[] = {
    {"[A", key::up}, {"[B", key::down}, {"[C", key::right}, {"[D", key::left},
    {"OA", key::up}, {"OB", key::down}, {"OC", key::right}, {"OD", key::left},
    {"[H", key::home}, {"[F", key::end}, {"OH", key::home}, {"OF", key::end},
    {"[1~", key::home}, {"[4~", key::end}, {"[7~", key::home}, {"[8~", key::end},
    {"[2~", key::ins}, {"[3~", key::del}, {"[5~", key::pageUp}, {"[6~", key::pageDown},
    {"[1;5A", key::ctrlUp}, {"[1;5B", key::ctrlDown}, {"[1;5C", key::ctrlRight}, {"[1;5D", key::ctrlLeft},
    {"[1;5H", key::ctrlHome}, {"[1;5F", key::ctrlEnd},
    {"[1;5~", key::ctrlHome}, {"[4;5~", key::ctrlEnd}, {"[5;5~", key::ctrlPageUp}, {"[6;5~", key::ctrlPageDown},
    {"[7^", key::ctrlHome}, {"[8^", key::ctrlEnd}, {"[1^", key::ctrlHome}, {"[4^", key::ctrlEnd},
    {"[5^", key::ctrlPageUp}, {"[6^", key::ctrlPageDown},
    {"Oa", key::ctrlUp}, {"Ob", key::ctrlDown}, {"Oc", key::ctrlRight}, {"Od", key::ctrlLeft},
    {"OM", key::enter},
    {"OP", key::functionKey}, {"OQ", key::functionKey}, {"OR", key::functionKey}, {"OS", key::functionKey},
    {"[[A", key::functionKey}, {"[[B", key::functionKey}, {"[[C", key::functionKey},
    {"[[D", key::functionKey}, {"[[E", key::functionKey},
};

// How far the bytes after ESC go as a CSI or SS3 sequence.
struct Extent {
  enum { complete, incomplete, broken, none } state;
  std::size_t length;  // complete: the sequence; broken: the bytes before the one that broke it
};

Extent sequenceExtent(std::string_view rest) {
  if (rest.empty()) return {Extent::incomplete, 0};
  if (rest[0] != '[' && rest[0] != 'O') return {Extent::none, 0};
  bool csi = rest[0] == '[';
  if (csi && rest.size() >= 2 && rest[1] == '[') {  // Linux console F keys
    return rest.size() >= 3 ? Extent{Extent::complete, 3} : Extent{Extent::incomplete, 0};
  }
  for (std::size_t i = 1; i < rest.size(); ++i) {
    auto c = static_cast<unsigned char>(rest[i]);
    bool parameter = (c >= '0' && c <= '9') || c == ';' || (csi && c >= 0x20 && c <= 0x2F && c != '$');
    if (parameter) continue;
    if ((c >= 0x40 && c <= 0x7E) || (csi && c == '$')) return {Extent::complete, i + 1};
    return {Extent::broken, i};
  }
  return {Extent::incomplete, 0};
}

int lookUp(std::string_view rest) {
  for (const Sequence& s : sequences) {
    if (s.bytes == rest) return s.key;
  }
  // F5 to F12 and any modified form of them.
  if (rest.size() >= 4 && rest[0] == '[' && (rest.back() == '~' || rest.back() == '^')) {
    int number = 0;
    std::size_t i = 1;
    // Numbers that long are no key's; stop before they overflow.
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && number < 1000) number = number * 10 + (rest[i++] - '0');
    if (number >= 11 && number <= 24) return key::functionKey;
  }
  return key::unknown;
}

// The number of bytes a UTF-8 sequence starting with `lead` has, 0 if invalid.
int utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::int64_t now) {
  if (bytes.empty()) return;
  if (buffer_.empty()) since_ = now;
  buffer_ += bytes;
}

std::optional<std::int64_t> KeyDecoder::pendingSince() const {
  if (buffer_.empty()) return std::nullopt;
  return since_;
}

std::optional<int> KeyDecoder::next(std::int64_t now) {
  if (buffer_.empty()) return std::nullopt;
  bool timedOut = now - since_ >= escapeTimeoutNanos;
  auto consume = [&](std::size_t count, int keyValue) -> std::optional<int> {
    buffer_.erase(0, count);
    since_ = now;
    return keyValue;
  };
  auto first = static_cast<unsigned char>(buffer_[0]);

  if (first == 0x1B) {
    std::string_view rest(buffer_);
    rest.remove_prefix(1);
    Extent extent = sequenceExtent(rest);
    switch (extent.state) {
      case Extent::complete:
        return consume(extent.length + 1, lookUp(rest.substr(0, extent.length)));
      case Extent::broken:
        return consume(extent.length + 1, key::unknown);
      case Extent::none:
        return consume(1, 0x1B);  // Esc, then whatever followed it
      case Extent::incomplete:
        break;
    }
    if (!timedOut) return std::nullopt;
    if (rest.empty()) return consume(1, 0x1B);
    return consume(buffer_.size(), key::unknown);  // a sequence broken off
  }
  if (first == erase_) return consume(1, key::backspace);
  if (first < 0x80) return consume(1, first == 0x7F ? key::unknown : first);

  int length = utf8Length(first);
  if (length == 0) return consume(1, key::unknown);
  char32_t glyph = first & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if (static_cast<std::size_t>(i) >= buffer_.size()) {
      if (!timedOut) return std::nullopt;
      return consume(buffer_.size(), key::unknown);
    }
    auto c = static_cast<unsigned char>(buffer_[static_cast<std::size_t>(i)]);
    if ((c & 0xC0) != 0x80) return consume(static_cast<std::size_t>(i), key::unknown);
    glyph = (glyph << 6) | (c & 0x3F);
  }
  auto code = codeOfGlyph(glyph);
  // Only characters a line may hold; a glyph of a control code that acts as
  // a key would smuggle that key in. An overlong form of a plain ASCII
  // character is no character.
  bool plain = glyph >= 0x80 && code && isTypableCode(*code);
  return consume(static_cast<std::size_t>(length), plain ? *code : key::unknown);
}

}  // namespace timelog
