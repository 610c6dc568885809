// Key decoding. The bytes are read by the grammar of what terminals send:
//
//   ESC [ params intermediates final   CSI: params 0x30-0x3F, intermediates
//                                      0x20-0x2F, one final 0x40-0x7E
//   ESC O x                            SS3: one byte
//   ESC [ M b x y                      X10 mouse: three raw bytes
//   ESC P / ESC ] / ESC _ / ESC ^ ...  DCS, OSC, APC, PM strings, up to ST
//                                      (ESC \) or BEL, or 100 ms with no byte
//   ESC x, ESC ESC [ ..., ESC ESC O x  Alt with a character or a key
//   ESC alone for 100 ms               the Esc key (ESC ESC: two of them)
//   UTF-8                              a character, by its code page 437 code
//
// Complete sequences are looked up in the table of sequences below, then
// among the key strings of the terminal's terminfo entry, which the table of
// capabilities after it names; a string the first table has for another key
// keeps that meaning. What the terminal sends on its own is dropped without a
// sound: mouse events (X10, SGR ESC [ < ..., urxvt ESC [ b;x;y M), focus
// events (ESC [ I, ESC [ O), replies (ESC [ ? ... and ESC [ > ...), strings,
// bracketed paste markers. Anything else that names no key, Alt keys
// included, is key::unknown, which the editor answers with the reject sound.
// A byte below 0x20 inside a sequence ends it as key::unknown and is then
// taken as a key of its own.
//
// Backspace is 0x7F or 0x08, whatever the terminal's erase character says;
// that character, and the entry's kbs, are Backspace too when they are a
// control byte that would otherwise be typed as a character. A line feed
// right after a carriage return (CR LF, within 50 ms) is part of the same
// Enter.
#include "key_decoder.h"

#include <limits>

#include "code_page.h"

namespace timelog {

namespace {


struct Sequence {
  std::string_view bytes;  // after the ESC
  int key;
};

// Every sequence that names a key, with the terminals that send it.
constexpr Sequence sequences[] = {
    // Arrows: xterm and descendants, tmux, screen, rxvt, the Linux console;
    // ESC O in application cursor mode.
    {"[A", key::up}, {"[B", key::down}, {"[C", key::right}, {"[D", key::left},
    {"OA", key::up}, {"OB", key::down}, {"OC", key::right}, {"OD", key::left},
    // Home, End: xterm, VTE, kitty (ESC [ H/F, ESC O H/F in application
    // mode); tmux, screen, the Linux console, VT220 (1~, 4~); rxvt (7~, 8~).
    {"[H", key::home}, {"[F", key::end}, {"OH", key::home}, {"OF", key::end},
    {"[1~", key::home}, {"[4~", key::end}, {"[7~", key::home}, {"[8~", key::end},
    // Ins, Del, PgUp, PgDn: all.
    {"[2~", key::ins}, {"[3~", key::del}, {"[5~", key::pageUp}, {"[6~", key::pageDown},
    // st with the keypad in its normal mode: Del, Ins and Ctrl-End as the
    // screen's own delete-character, insert-mode and erase-below sequences.
    {"[P", key::del}, {"[4h", key::ins}, {"[J", key::ctrlEnd},
    // Ctrl with arrows, Home, End: xterm, tmux (1;5X); rxvt (ESC O a-d).
    {"[1;5A", key::ctrlUp}, {"[1;5B", key::ctrlDown}, {"[1;5C", key::ctrlRight}, {"[1;5D", key::ctrlLeft},
    {"[1;5H", key::ctrlHome}, {"[1;5F", key::ctrlEnd},
    {"Oa", key::ctrlUp}, {"Ob", key::ctrlDown}, {"Oc", key::ctrlRight}, {"Od", key::ctrlLeft},
    // Ctrl with the ~ keys: xterm, tmux (N;5~); rxvt (N^).
    {"[1;5~", key::ctrlHome}, {"[4;5~", key::ctrlEnd}, {"[5;5~", key::ctrlPageUp}, {"[6;5~", key::ctrlPageDown},
    {"[7^", key::ctrlHome}, {"[8^", key::ctrlEnd}, {"[1^", key::ctrlHome}, {"[4^", key::ctrlEnd},
    {"[5^", key::ctrlPageUp}, {"[6^", key::ctrlPageDown},
    // The keypad in application mode (after ESC =): Enter, the digits 0-9,
    // + - * / and the point, typed as the characters the keys show.
    {"OM", key::enter},
    {"Op", '0'}, {"Oq", '1'}, {"Or", '2'}, {"Os", '3'}, {"Ot", '4'},
    {"Ou", '5'}, {"Ov", '6'}, {"Ow", '7'}, {"Ox", '8'}, {"Oy", '9'},
    {"Ok", '+'}, {"Om", '-'}, {"Oj", '*'}, {"Oo", '/'}, {"On", '.'},
    // F1-F4: xterm, tmux, VT220 (ESC O P-S); rxvt (11~-14~); the Linux
    // console's F1-F5 (ESC [ [ A-E). F5-F12: all (15~-24~).
    {"OP", key::functionKey}, {"OQ", key::functionKey}, {"OR", key::functionKey}, {"OS", key::functionKey},
    {"[11~", key::functionKey}, {"[12~", key::functionKey}, {"[13~", key::functionKey}, {"[14~", key::functionKey},
    {"[[A", key::functionKey}, {"[[B", key::functionKey}, {"[[C", key::functionKey},
    {"[[D", key::functionKey}, {"[[E", key::functionKey},
    {"[15~", key::functionKey}, {"[17~", key::functionKey}, {"[18~", key::functionKey}, {"[19~", key::functionKey},
    {"[20~", key::functionKey}, {"[21~", key::functionKey}, {"[23~", key::functionKey}, {"[24~", key::functionKey},
};

// The terminfo key capabilities and the keys they name.
struct Capability {
  std::string_view name;
  int key;
};

constexpr Capability capabilities[] = {
    {"kbs", key::backspace}, {"kdch1", key::del}, {"kich1", key::ins}, {"khome", key::home}, {"kend", key::end},
    {"kcub1", key::left}, {"kcuf1", key::right}, {"kcuu1", key::up}, {"kcud1", key::down},
    {"kpp", key::pageUp}, {"knp", key::pageDown}, {"kent", key::enter},
    // With Ctrl: user-defined capabilities, modifier 5.
    {"kLFT5", key::ctrlLeft}, {"kRIT5", key::ctrlRight}, {"kUP5", key::ctrlUp}, {"kDN5", key::ctrlDown},
    {"kHOM5", key::ctrlHome}, {"kEND5", key::ctrlEnd}, {"kPRV5", key::ctrlPageUp}, {"kNXT5", key::ctrlPageDown},
    // Clear to the end of the screen: st's name for its Ctrl-End.
    {"ked", key::ctrlEnd},
    {"kf1", key::functionKey}, {"kf2", key::functionKey}, {"kf3", key::functionKey}, {"kf4", key::functionKey},
    {"kf5", key::functionKey}, {"kf6", key::functionKey}, {"kf7", key::functionKey}, {"kf8", key::functionKey},
    {"kf9", key::functionKey}, {"kf10", key::functionKey}, {"kf11", key::functionKey}, {"kf12", key::functionKey},
};

int builtInKey(std::string_view sequence) {
  for (const Sequence& s : sequences) {
    if (s.bytes == sequence) return s.key;
  }
  return key::unknown;
}

int capabilityKey(std::string_view name) {
  for (const Capability& c : capabilities) {
    if (c.name == name) return c.key;
  }
  return key::unknown;
}

// The number of bytes a UTF-8 sequence starting with `lead` has, 0 if invalid.
std::size_t utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The key a typed character is: its code, when a line may hold that code; a
// glyph of a control code that acts as a key would smuggle that key in.
int typedKey(char32_t glyph) {
  auto code = codeOfGlyph(glyph);
  return code && isTypableCode(*code) ? *code : key::unknown;
}

// A sequence that grows past this without its final byte is broken off.
constexpr std::size_t longestSequence = 4096;

}  // namespace

std::vector<std::string_view> keyCapabilityNames() {
  std::vector<std::string_view> names;
  for (const Capability& c : capabilities) names.push_back(c.name);
  return names;
}

KeyDecoder::KeyDecoder(std::uint8_t eraseCharacter, Charset charset, const TerminalEntry& entry)
    : erase_(eraseCharacter), charset_(charset) {
  for (const auto& [name, bytes] : entry.keys) {
    int key = capabilityKey(name);
    if (key == key::unknown || bytes.empty()) continue;
    if (key == key::backspace && bytes.size() == 1) entryBackspace_ = static_cast<std::uint8_t>(bytes[0]);
    if (bytes.size() > 1 && bytes[0] == '\x1b') entrySequences_.emplace_back(bytes.substr(1), key);
  }
}

int KeyDecoder::lookUp(std::string_view sequence) const {
  int key = builtInKey(sequence);
  if (key != key::unknown) return key;
  for (const auto& [bytes, entryKey] : entrySequences_) {
    if (bytes == sequence) return entryKey;
  }
  return key::unknown;
}

// The erase character and the entry's Backspace count where they would
// otherwise be typed as a control character; one that is a key of its own
// keeps its meaning.
bool KeyDecoder::isErase(unsigned char byte) const {
  if (byte == 0x7F || byte == 0x08) return true;
  bool control = byte < 0x20 && isTypableCode(byte);
  return control && (byte == erase_ || (entryBackspace_ && byte == *entryBackspace_));
}

// What the bytes at the front make: a key, bytes dropped, or a wait for more.
struct KeyDecoder::Scan {
  enum Kind { key, drop, wait } kind = wait;
  std::size_t length = 0;  // the bytes taken
  int value = 0;           // the key
  std::int64_t until = 0;  // a wait: when it is decided with no more bytes
  enum StringChange { stay, enter, leave } string = stay;

  static Scan take(std::size_t length, int value) { return {key, length, value, 0, stay}; }
  static Scan dropped(std::size_t length, StringChange change = stay) { return {drop, length, 0, 0, change}; }
  // Waits until `until`; then, with no more bytes, it is `then`.
  static Scan waitFor(std::int64_t until, std::int64_t now, Scan then) {
    return now >= until ? then : Scan{wait, 0, 0, until, stay};
  }
};

void KeyDecoder::feed(std::string_view bytes, std::int64_t now) {
  bytes_ += bytes;
  arrivals_.insert(arrivals_.end(), bytes.size(), now);
}

void KeyDecoder::consume(std::size_t count) {
  bytes_.erase(0, count);
  arrivals_.erase(arrivals_.begin(), arrivals_.begin() + static_cast<std::ptrdiff_t>(count));
}

std::optional<int> KeyDecoder::next(std::int64_t now) {
  while (!bytes_.empty()) {
    Scan s = scan(now);
    if (s.kind == Scan::wait) return std::nullopt;
    std::int64_t lastAt = s.length > 0 ? at(s.length - 1) : now;
    if (s.string == Scan::enter) inString_ = true;
    if (s.string == Scan::leave) inString_ = false;
    if (inString_) stringByteAt_ = lastAt;
    bool enter = s.kind == Scan::key && s.value == '\r';
    consume(s.length);
    returnAt_.reset();
    if (enter) returnAt_ = lastAt;
    if (s.kind == Scan::key) return s.value;
  }
  return std::nullopt;
}

std::optional<std::int64_t> KeyDecoder::deadline() const {
  if (bytes_.empty()) return std::nullopt;
  Scan s = scan(std::numeric_limits<std::int64_t>::min());
  return s.kind == Scan::wait ? s.until : at(0);
}

KeyDecoder::Scan KeyDecoder::scan(std::int64_t now) const {
  if (inString_) return scanString(now);
  auto first = static_cast<unsigned char>(bytes_[0]);
  if (first == 0x1B) return scanEscape(now);
  if (first == '\n' && returnAt_ && at(0) - *returnAt_ <= lineFeedAfterReturnNanos) return Scan::dropped(1);
  if (isErase(first)) return Scan::take(1, key::backspace);
  if (first < 0x80) return Scan::take(1, first);
  return scanCharacter(0, false, now);
}

KeyDecoder::Scan KeyDecoder::scanEscape(std::int64_t now) const {
  Scan esc = Scan::take(1, 0x1B);
  if (bytes_.size() == 1) return Scan::waitFor(at(0) + escapeTimeoutNanos, now, esc);
  // A byte that came later than that is a key of its own.
  if (at(1) - at(0) > escapeTimeoutNanos) return esc;
  auto second = static_cast<unsigned char>(bytes_[1]);
  switch (second) {
    case '[':
    case 'O':
      return scanControlSequence(1, now);
    case 'P':
    case ']':
    case '_':
    case '^':
      return Scan::dropped(2, Scan::enter);
    case 0x1B: {
      // Alt with a key (rxvt: ESC ESC [ D), or Esc pressed twice.
      if (bytes_.size() == 2) return Scan::waitFor(at(1) + escapeTimeoutNanos, now, esc);
      auto third = bytes_[2];
      if (at(2) - at(1) > escapeTimeoutNanos || (third != '[' && third != 'O')) return esc;
      Scan inner = scanControlSequence(2, now);
      if (inner.kind == Scan::wait) return inner;
      return Scan::take(inner.length, key::unknown);
    }
    case breakByte:
      return Scan::take(1, key::unknown);  // the break key follows
    default:
      break;
  }
  // Alt with a character or a control key (Alt+x, Alt+Enter, Alt+Backspace).
  if (second >= 0x80) return scanCharacter(1, true, now);
  return Scan::take(2, key::unknown);
}

KeyDecoder::Scan KeyDecoder::scanControlSequence(std::size_t start, std::int64_t now) const {
  // `start` is the [ or O; the rest may take up to the sequence timeout.
  std::int64_t until = at(start) + sequenceTimeoutNanos;
  auto late = [&](std::size_t i) { return at(i) > until; };
  auto missing = [&] { return Scan::waitFor(until, now, Scan::take(bytes_.size(), key::unknown)); };
  auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes_[i]); };
  std::size_t i = start + 1;
  auto finalAt = [&](std::size_t index) -> Scan {
    if (index >= bytes_.size()) return missing();
    if (late(index) || byteAt(index) < 0x20 || byteAt(index) >= 0x7F) return Scan::take(index, key::unknown);
    return Scan::take(index + 1, lookUp(std::string_view(bytes_).substr(start, index + 1 - start)));
  };
  if (bytes_[start] == 'O') return finalAt(i);
  // The Linux console's F1-F5: ESC [ [ and one byte.
  if (i < bytes_.size() && bytes_[i] == '[' && !late(i)) return finalAt(i + 1);
  // X10 mouse: ESC [ M and three raw bytes, dropped.
  if (i < bytes_.size() && bytes_[i] == 'M' && !late(i)) {
    if (bytes_.size() >= i + 4 && !late(i + 3)) return Scan::dropped(i + 4);
    for (std::size_t j = i + 1; j < bytes_.size(); ++j) {
      if (late(j)) return Scan::dropped(j);
    }
    return Scan::waitFor(until, now, Scan::dropped(bytes_.size()));
  }
  bool digitsOnly = true;
  for (; i < bytes_.size(); ++i) {
    if (late(i) || i - start > longestSequence) return Scan::take(i, key::unknown);
    unsigned char c = byteAt(i);
    if (c >= 0x40 && c <= 0x7E) break;
    // rxvt's shifted keys end in $ (ESC [ 2 $), which is otherwise an intermediate.
    if (c == '$' && digitsOnly && i > start + 1) break;
    if (c < 0x20 || c > 0x3F) return Scan::take(i, key::unknown);
    digitsOnly = digitsOnly && c >= '0' && c <= '9';
  }
  if (i >= bytes_.size()) return missing();
  std::string_view sequence = std::string_view(bytes_).substr(start, i + 1 - start);
  char parameter = sequence.size() > 2 ? sequence[1] : 0;
  char last = sequence.back();
  bool sentByTerminal = parameter == '<' || parameter == '?' || parameter == '>' ||  // mouse, replies
                        (last == 'M' && sequence.size() > 2) ||                         // urxvt mouse
                        sequence == "[I" || sequence == "[O" ||                         // focus
                        sequence == "[200~" || sequence == "[201~";                     // paste markers
  if (sentByTerminal) return Scan::dropped(i + 1);
  return Scan::take(i + 1, lookUp(sequence));
}

KeyDecoder::Scan KeyDecoder::scanCharacter(std::size_t start, bool alt, std::int64_t now) const {
  auto lead = static_cast<unsigned char>(bytes_[start]);
  // Typed characters come in the locale's character set; outside UTF-8 each
  // is one byte.
  if (charset_ != Charset::utf8) {
    std::optional<char32_t> glyph = singleByteGlyph(charset_, lead);
    return Scan::take(start + 1, glyph && !alt ? typedKey(*glyph) : key::unknown);
  }
  std::size_t length = utf8Length(lead);
  if (length == 0) return Scan::take(start + 1, key::unknown);
  std::int64_t until = at(start) + sequenceTimeoutNanos;
  char32_t glyph = lead & (0x7F >> length);
  for (std::size_t i = start + 1; i < start + length; ++i) {
    if (i >= bytes_.size()) return Scan::waitFor(until, now, Scan::take(bytes_.size(), key::unknown));
    auto c = static_cast<unsigned char>(bytes_[i]);
    if ((c & 0xC0) != 0x80 || at(i) > until) return Scan::take(i, key::unknown);
    glyph = (glyph << 6) | (c & 0x3F);
  }
  std::size_t end = start + length;
  bool overlong = (length == 3 && glyph < 0x800) || (length == 4 && glyph < 0x10000);
  if (alt || overlong) return Scan::take(end, key::unknown);
  if (glyph >= 0x300 && glyph <= 0x36F) return Scan::take(end, key::combining + static_cast<int>(glyph));
  return Scan::take(end, typedKey(glyph));
}

KeyDecoder::Scan KeyDecoder::scanString(std::int64_t now) const {
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    // A pause ends the string: what follows is typed.
    if (at(i) - (i == 0 ? stringByteAt_ : at(i - 1)) > escapeTimeoutNanos) return Scan::dropped(i, Scan::leave);
    auto c = static_cast<unsigned char>(bytes_[i]);
    if (c == 0x07) return Scan::dropped(i + 1, Scan::leave);
    if (c == 0x1B) {
      if (i + 1 >= bytes_.size()) {
        return Scan::waitFor(at(i) + escapeTimeoutNanos, now, Scan::dropped(i + 1, Scan::leave));
      }
      if (bytes_[i + 1] == '\\') return Scan::dropped(i + 2, Scan::leave);
      return Scan::dropped(i, Scan::leave);  // the ESC begins something new
    }
    if (c < 0x20) {
      Scan broken = Scan::take(i, key::unknown);
      broken.string = Scan::leave;
      return broken;
    }
  }
  return Scan::dropped(bytes_.size());
}

}  // namespace timelog
