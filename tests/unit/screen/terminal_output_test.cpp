// The renderer's output, fed into a terminal emulator, gives back exactly the
// model's cells, colours, blinking, cursor and its visibility.
#include "terminal_output.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <random>

#include "code_page.h"

namespace timelog {
namespace {

constexpr int ansiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A terminal with or without bce: without it an erase fills with the
// terminal's own colours, whatever colours are set.
struct Emulator {
  VTerm* vt = vterm_new(screenRows, screenColumns);
  VTermScreen* screen = nullptr;
  bool cursorVisible = true;
  bool backgroundColourErase = true;
  VTermScreenCallbacks callbacks{};

  explicit Emulator(bool utf8 = true, bool bce = true) : backgroundColourErase(bce) {
    vterm_set_utf8(vt, utf8 ? 1 : 0);
    screen = vterm_obtain_screen(vt);
    callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Emulator*>(user)->cursorVisible = value->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_reset(screen, 1);
  }
  ~Emulator() { vterm_free(vt); }
  void write(std::string_view bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
  void feed(std::string_view bytes) {
    if (backgroundColourErase) return write(bytes);
    expectNoOtherErase(bytes);
    for (std::size_t erase; (erase = bytes.find("\x1b[2J")) != std::string_view::npos; bytes.remove_prefix(erase + 4)) {
      write(bytes.substr(0, erase));
      std::string pen = penSequence();
      write("\x1b[0m\x1b[2J");
      write(pen);
    }
    write(bytes);
  }
  // The colours and attributes set, as one SGR sequence.
  std::string penSequence() {
    VTermState* state = vterm_obtain_state(vt);
    VTermValue fg{}, bg{}, blink{}, reverse{};
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &fg);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg);
    vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &blink);
    vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &reverse);
    auto code = [](const VTermColor& colour, int normal, int bright, int own) {
      if (!VTERM_COLOR_IS_INDEXED(&colour)) return own;
      return colour.indexed.idx < 8 ? normal + colour.indexed.idx : bright + colour.indexed.idx - 8;
    };
    return "\x1b[0;" + std::to_string(code(fg.color, 30, 90, 39)) + ";" + std::to_string(code(bg.color, 40, 100, 49)) +
           (blink.boolean ? ";5" : "") + (reverse.boolean ? ";7" : "") + "m";
  }
  // The fake's erase is ESC [ 2 J alone: no other erase, insert, delete or
  // scroll may reach it.
  static void expectNoOtherErase(std::string_view bytes) {
    for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos; at = bytes.find("\x1b[", at + 1)) {
      std::size_t end = at + 2;
      while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
      if (end == bytes.size()) break;
      std::string_view command = bytes.substr(at, end + 1 - at);
      if (std::string_view("JKX@LMPST").find(bytes[end]) != std::string_view::npos) {
        EXPECT_EQ(command, "\x1b[2J") << "an erase the fake does not take";
      }
    }
  }
  VTermScreenCell cellAt(int row, int column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }

  void expectShows(const ScreenModel& model) {
    for (int row = 1; row <= screenRows; ++row) {
      for (int column = 1; column <= screenColumns; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
        const Cell& want = model.at(row, column);
        char32_t glyph = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
        SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
        ASSERT_EQ(glyph, glyphOf(want.code));
        int foreground = want.attr & 0x0F;
        ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg));
        ASSERT_EQ(cell.fg.indexed.idx, foreground < 8 ? ansiOf[foreground] : 8 + ansiOf[foreground - 8]);
        ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.bg));
        ASSERT_EQ(cell.bg.indexed.idx, ansiOf[(want.attr >> 4) & 7]);
        ASSERT_EQ(cell.attrs.blink != 0, (want.attr & 0x80) != 0);
      }
    }
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
    EXPECT_EQ(cursor.row + 1, model.cursorRow);
    EXPECT_EQ(cursor.col + 1, model.cursorColumn);
    EXPECT_EQ(cursorVisible, model.cursorVisible);
  }
};

TerminalStyle styleWith(bool backgroundColourErase, Charset charset = Charset::utf8, bool colour = true) {
  TerminalStyle style;
  style.backgroundColourErase = backgroundColourErase;
  style.charset = charset;
  style.colour = colour;
  return style;
}

TEST(TerminalOutput, RandomChangesAreDrawnExactly) {
  for (bool bce : {true, false}) {
  SCOPED_TRACE(bce ? "bce" : "no bce");
  std::mt19937 random(2026);
  Emulator emulator(true, bce);
  TerminalOutput output(styleWith(bce));
  ScreenModel model;
  std::size_t bytes = 0;
  for (int step = 0; step < 300; ++step) {
    int changes = static_cast<int>(random() % 40);
    for (int i = 0; i < changes; ++i) {
      Cell& cell = model.at(static_cast<int>(random() % 25) + 1, static_cast<int>(random() % 80) + 1);
      cell.code = static_cast<std::uint8_t>(random() % 256);  // every code, controls and 0x1B included
      cell.attr = static_cast<std::uint8_t>(random() % 256);
    }
    model.cursorRow = static_cast<int>(random() % 25) + 1;
    model.cursorColumn = static_cast<int>(random() % 80) + 1;
    model.cursorVisible = random() % 2 == 0;
    std::string out = output.render(model);
    bytes += out.size();
    emulator.feed(out);
    ASSERT_NO_FATAL_FAILURE(emulator.expectShows(model)) << "step " << step;
  }
  // Unchanged screens cost nothing.
  EXPECT_EQ(output.render(model), "");
  EXPECT_LT(bytes, 300u * 40 * 20);
  }
}

TEST(TerminalOutput, FullRedrawAfterInvalidate) {
  for (bool bce : {true, false}) {
    SCOPED_TRACE(bce ? "bce" : "no bce");
    Emulator emulator(true, bce);
    TerminalOutput output(styleWith(bce));
    ScreenModel model;
    model.at(3, 4) = Cell{0xDA, 0x70};
    model.at(25, 80) = Cell{0x1B, 0x8F};
    emulator.feed(output.render(model));
    emulator.feed("\x1b[44m\x1b[2J\x1b[5;5Hgarbage");  // something else drew on the terminal
    output.invalidate();
    emulator.feed(output.render(model));
    emulator.expectShows(model);
  }
}

// A screen cleared after drawing goes out as an erase, in the colours of its
// blanks, not as blanks over every drawn cell; without bce an erase would
// leave the terminal's own background, and the blanks are drawn.
TEST(TerminalOutput, ClearedScreenIsErasedWhereTheEraseTakesTheColour) {
  for (bool bce : {true, false})
  for (std::uint8_t blank : {std::uint8_t{0x07}, std::uint8_t{0x1E}}) {
    SCOPED_TRACE((bce ? "bce, blank attribute " : "no bce, blank attribute ") + std::to_string(blank));
    Emulator emulator(true, bce);
    TerminalOutput output(styleWith(bce));
    ScreenModel model;
    for (int row = 5; row <= 12; ++row) {
      for (int column = 10; column <= 70; ++column) model.at(row, column) = Cell{'A', 0x70};
    }
    emulator.feed(output.render(model));
    for (Cell& cell : model.cells) cell = Cell{' ', blank};
    model.cursorRow = 2;
    model.cursorColumn = 1;
    std::string out = output.render(model);
    if (bce) {
      EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
      EXPECT_LT(out.size(), 20u);
    } else {
      EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
    }
    emulator.feed(out);
    emulator.expectShows(model);
  }
}

// The last screen's erase is made in the terminal's own colours, with or
// without bce, so that the shell goes on in them: the blanks are left in
// them and what is not blank keeps its colours. Each way to the erase: a
// screen cleared at the end, one blank already, and one after a resume (its
// contents unknown).
TEST(TerminalOutput, ReleaseErasesInTheTerminalsOwnColours) {
  struct Case {
    const char* name;
    bool drawn;        // the screen before the end has text and a frame
    bool resumed;      // the terminal's contents unknown at the end
    bool textAtEnd;    // the last screen keeps a line of text
  };
  const Case cases[] = {{"cleared at the end", true, false, false},
                        {"blank already", false, false, false},
                        {"after a resume", true, true, true}};
  for (bool bce : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (bce ? ", bce" : ", no bce"));
      Emulator emulator(true, bce);
      emulator.write("\x1b[0m\x1b[2J");
      TerminalOutput output(styleWith(bce));
      ScreenModel screen;
      if (c.drawn) {
        for (int column = 2; column <= 79; ++column) screen.at(16, column) = Cell{0xC4, 0x07};
        for (int column = 30; column <= 45; ++column) screen.at(2, column) = Cell{'D', 0x70};
      }
      emulator.feed(output.render(screen));
      ScreenModel last;
      const std::string text = "*Break*";
      if (c.textAtEnd) {
        for (std::size_t i = 0; i < text.size(); ++i) last.at(2, static_cast<int>(i) + 1) = Cell{static_cast<std::uint8_t>(text[i]), 0x07};
      }
      last.cursorRow = 4;
      last.cursorColumn = 1;
      last.cursorVisible = true;
      if (c.resumed) {
        output.invalidate();
        emulator.write("\x1b[0m\x1b[2Jthe shell's lines");
      }
      std::string out = output.release(last);
      std::size_t erase = out.find("\x1b[2J");
      ASSERT_NE(erase, std::string::npos);
      EXPECT_EQ(out.substr(0, erase).rfind("\x1b[0m"), erase - 4) << "the colours were not reset just before the erase";
      EXPECT_EQ(out.find("\x1b[2J", erase + 1), std::string::npos) << "a second erase";
      emulator.feed(out);
      for (int row = 1; row <= screenRows; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
          SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
          VTermScreenCell cell = emulator.cellAt(row, column);
          const Cell& want = last.at(row, column);
          ASSERT_EQ(cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]), glyphOf(want.code));
          if (want.code == ' ') {
            ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
          } else {
            ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.bg));
            ASSERT_EQ(cell.bg.indexed.idx, 0);
          }
        }
      }
      EXPECT_EQ(emulator.penSequence(), "\x1b[0;39;49m") << "the colours left set";
    }
  }
}

// The keypad's mode and the cursor's colour are set with each full set-up
// (the first screen, a resume) and given back on release, and in the
// sequence the signal handlers write.
TEST(TerminalOutput, KeypadAndCursorColourAroundTheRun) {
  TerminalStyle style;
  style.keypadOn = "\x1b[?1h\x1b=";
  style.keypadOff = "\x1b[?1l\x1b>";
  style.cursorColourOn = "\x1b]12;rgb:aa/aa/aa\x07";
  style.cursorColourOff = "\x1b]112\x07";
  auto count = [](const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  TerminalOutput output(style);
  ScreenModel screen;
  screen.at(1, 1) = Cell{'A', 0x07};
  std::string first = output.render(screen);
  EXPECT_EQ(count(first, style.keypadOn), 1);
  EXPECT_EQ(count(first, style.cursorColourOn), 1);
  EXPECT_GT(first.find(style.keypadOn), first.find("\x1b[2J")) << "before the screen is set up";
  screen.at(1, 2) = Cell{'B', 0x07};
  EXPECT_EQ(count(output.render(screen), style.keypadOn), 0);
  output.invalidate();
  std::string resumed = output.render(screen);
  EXPECT_EQ(count(resumed, style.keypadOn), 1);
  EXPECT_EQ(count(resumed, style.cursorColourOn), 1);
  const std::string back = style.keypadOff + style.cursorColourOff;
  std::string released = output.release(screen);
  EXPECT_EQ(released.substr(released.size() - back.size()), back);
  EXPECT_EQ(count(released, style.keypadOn), 0);
  std::string handlers = output.releaseSequence();
  EXPECT_EQ(handlers.substr(handlers.size() - back.size()), back);
  // After a resume the release sets neither again.
  output.invalidate();
  EXPECT_EQ(count(output.release(screen), style.keypadOn), 0);
}

// The last screen and the release go out together; the terminal is left with
// its own cursor shown and auto-wrap back on, which went off for the last
// column.
TEST(TerminalOutput, ReleaseDrawsTheLastScreen) {
  Emulator emulator;
  TerminalOutput output;
  ScreenModel model;
  model.at(3, 80) = Cell{'X', 0x07};
  model.at(1, 1) = Cell{'A', 0x70};
  std::string first = output.render(model);
  EXPECT_NE(first.find("\x1b[?7l"), std::string::npos);
  emulator.feed(first);
  model.at(3, 80) = Cell{' ', 0x07};
  model.cursorRow = 2;
  model.cursorColumn = 1;
  model.cursorVisible = true;
  std::string out = output.release(model);
  const std::string released = "\x1b[0m\x1b[?7h\x1b[?25h";  // no cursor shape was ever set
  ASSERT_GT(out.size(), released.size());
  EXPECT_EQ(out.substr(out.size() - released.size()), released);
  emulator.feed(out);
  emulator.expectShows(model);
}


TEST(TerminalOutput, FullDrawUndoesOriginModeAndScrollRegionLeftOn) {
  Emulator emulator;
  emulator.feed("\x1b[5;20r\x1b[?6h");  // what an earlier program left behind
  TerminalOutput output;
  ScreenModel model;
  model.at(1, 1) = Cell{'A', 0x07};
  model.at(25, 80) = Cell{'Z', 0x70};
  for (int column = 1; column <= screenColumns; ++column) model.at(24, column) = Cell{0xC4, 0x07};
  model.cursorRow = 25;
  model.cursorColumn = 1;
  emulator.feed(output.render(model));
  emulator.expectShows(model);
}

TEST(WrapWords, BreaksAtBlanksOnlyWhereTheLineIsFull) {
  const std::string notice = "tmlog needs 80x25; this terminal is 60x20. Enlarge it or press Ctrl-C to quit.";
  const struct {
    std::size_t width;
    std::vector<std::string> lines;
  } cases[] = {
      {80, {notice}},
      {78, {notice}},
      {77, {"tmlog needs 80x25; this terminal is 60x20. Enlarge it or press Ctrl-C to", "quit."}},
      {60, {"tmlog needs 80x25; this terminal is 60x20. Enlarge it or", "press Ctrl-C to quit."}},
      {12, {"tmlog needs", "80x25; this", "terminal is", "60x20.", "Enlarge it", "or press", "Ctrl-C to", "quit."}},
      {5, {"tmlog", "needs", "80x25", ";", "this", "termi", "nal", "is", "60x20", ".", "Enlar", "ge it", "or", "press",
           "Ctrl-", "C to", "quit."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(wrapWords(notice, c.width), c.lines);
  }
}

TEST(TerminalOutput, NoDataByteIsAControlByte) {
  TerminalOutput output;
  ScreenModel model;
  for (int code = 0; code < 256; ++code) model.cells[static_cast<std::size_t>(code)] = Cell{static_cast<std::uint8_t>(code), 0x07};
  std::string out = output.render(model);
  // Past the first sequences, every ESC starts a sequence of ours: no
  // 0x00-0x1F byte but ESC appears, and each ESC is followed by '['.
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto byte = static_cast<unsigned char>(out[i]);
    if (byte == 0x1B) {
      ASSERT_LT(i + 1, out.size());
      EXPECT_EQ(out[i + 1], '[');
    } else {
      EXPECT_GE(byte, 0x20) << "at " << i;
    }
  }
  EXPECT_NE(out.find("\xe2\x86\x90"), std::string::npos);  // 0x1B as its glyph
}

// Every code in the single-byte sets: what the set has is sent in it, the
// box pieces in the line-drawing set, the rest as one ASCII character; no
// C1 byte, and no control byte but the ESC of our own sequences.
TEST(TerminalOutput, SingleByteCharacterSets) {
  struct Case {
    const char* name;
    Charset charset;
    std::string eAcute;  // what code 0x82 is sent as
    std::string half;    // and code 0xAB
  };
  const Case cases[] = {{"ISO-8859-1", Charset::latin1, "\xE9", "\xBD"},
                        {"ISO-8859-15", Charset::latin9, "\xE9", "?"},
                        {"ASCII", Charset::ascii, "e", "?"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalOutput output(styleWith(true, c.charset));
    ScreenModel model;
    for (int code = 0; code < 256; ++code) model.cells[static_cast<std::size_t>(code)] = Cell{static_cast<std::uint8_t>(code), 0x07};
    std::string out = output.render(model);
    for (std::size_t i = 0; i < out.size(); ++i) {
      auto byte = static_cast<unsigned char>(out[i]);
      ASSERT_FALSE(byte >= 0x80 && byte <= 0x9F) << "C1 byte at " << i;
      if (byte == 0x1B) {
        ASSERT_LT(i + 2, out.size());
        bool ours = out[i + 1] == '[' || (out[i + 1] == '(' && (out[i + 2] == '0' || out[i + 2] == 'B'));
        EXPECT_TRUE(ours) << "at " << i;
      } else {
        ASSERT_GE(byte, 0x20) << "at " << i;
        if (c.charset == Charset::ascii) {
          ASSERT_LT(byte, 0x80) << "at " << i;
        }
      }
    }
    // The update ends back in the normal set.
    ASSERT_NE(out.rfind("\x1b(B"), std::string::npos);
    EXPECT_GT(out.rfind("\x1b(B"), out.rfind("\x1b(0"));

    Emulator emulator(false);
    emulator.feed(out);
    auto shown = [&](int code) {
      VTermScreenCell cell = emulator.cellAt(code / 80 + 1, code % 80 + 1);
      return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    };
    for (int code : {0xB3, 0xBF, 0xC0, 0xC4, 0xD9, 0xDA, 0xC3, 0xC5}) EXPECT_EQ(shown(code), glyphOf(static_cast<std::uint8_t>(code))) << code;
    EXPECT_EQ(shown(0xCD), U'\u2500');  // a double line as the single one
    EXPECT_EQ(shown('A'), U'A');
    EXPECT_EQ(shown(0x01), U'?');
    EXPECT_EQ(shown(0x1B), U'<');  // the left arrow

    // One changed cell: its bytes come first.
    for (auto [code, sent] : {std::pair{0x82, c.eAcute}, std::pair{0xAB, c.half}}) {
      TerminalOutput update(styleWith(true, c.charset));
      ScreenModel screen;
      update.render(screen);
      screen.at(1, 1).code = static_cast<std::uint8_t>(code);
      EXPECT_EQ(update.render(screen).substr(0, sent.size()), sent) << code;
    }
  }
}

// Without colours the normal pair is the terminal's own, the highlight
// reverse video.
TEST(TerminalOutput, WithoutColours) {
  TerminalOutput output(styleWith(true, Charset::utf8, false));
  ScreenModel model;
  model.at(1, 1) = Cell{'N', 0x07};
  model.at(1, 2) = Cell{'H', 0x70};
  std::string out = output.render(model);
  EXPECT_EQ(out.find("\x1b[0;3"), std::string::npos) << "a colour was sent";
  Emulator emulator;
  emulator.feed(out);
  VTermScreenCell normal = emulator.cellAt(1, 1);
  VTermScreenCell highlight = emulator.cellAt(1, 2);
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&normal.fg));
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&normal.bg));
  EXPECT_FALSE(normal.attrs.reverse);
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&highlight.fg));
  EXPECT_TRUE(highlight.attrs.reverse);
}

}  // namespace
}  // namespace timelog
