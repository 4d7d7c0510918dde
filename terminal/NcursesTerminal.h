#pragma once
// The game's text screen and keyboard in a terminal, through ncursesw.
//
// The 25-row screen stands centred in any terminal of at least 40 columns
// by 25 rows; while the terminal is smaller a short message asks for a
// larger window, and the screen comes back whole when it grows. Each cell
// shows its code page 437 glyph in one of 16 foreground and 8 background
// colours (bright foregrounds through bold on 8-colour terminals). Only
// changed cells are sent. While the screen cannot be shown the game's clock
// stands still, and keys typed meanwhile are dropped. The terminal runs raw, so Ctrl-C, Ctrl-Z and
// Ctrl-\ arrive as keys; Ctrl-C also counts as the break key.
#include <array>
#include <deque>
#include <string>

#include "console/GameClock.h"
#include "terminal/NcursesKeys.h"
#include "console/Platform.h"
#include "console/TextScreen.h"

namespace rs {

class NcursesTerminal : public ScreenPresenter, public EventKeyboard {
 public:
  static constexpr int kMinColumns = 40;
  static constexpr int kMinRows = TextScreen::kRows;

  // Takes over the terminal on standard input and output. Installs the
  // handlers that give the terminal back on SIGTERM, SIGHUP, SIGINT and on
  // crashes. Throws std::runtime_error when the terminal cannot be used.
  // Stops and starts `clock` as the screen goes out of sight and back.
  explicit NcursesTerminal(GameClock& clock);
  ~NcursesTerminal() override;
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  void Present(const TextScreen& screen) override;
  // Leaves the alternate screen (or clears the screen where there is none),
  // normal colours, the cursor shown, echo and line mode back.
  void Restore() override;

  void WaitForEvents(Time baseDeadline) override;

 private:
  // Gives the screen back; safe to call again. Not virtual: the
  // constructor and destructor call it.
  void ReleaseScreen();
  void Pump() override { ReadInput(); }
  bool Closed() const override { return restored_; }
  void ReadInput();
  void BindKeypad();
  bool Layout();
  void Redraw();
  void DrawCell(int row, int column);
  void DrawEnlargeMessage();
  void PlaceCursor();
  void SetCursorShape(int visibility);
  short PairFor(int foreground, int background);
  void Style(const Cell& cell, unsigned& attributes, short& pair);

  KeyDecoder decoder_;
  bool restored_ = false;

  // What the game last presented, kept for redrawing after a resize.
  std::array<std::array<Cell, TextScreen::kMaxColumns>, TextScreen::kRows> shown_{};
  int width_ = 40;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  bool cursorVisible_ = false;
  bool presented_ = false;

  // Where the screen stands in the terminal.
  int lines_ = 0;
  int columns_ = 0;
  bool tooSmall_ = false;
  int top_ = 0;
  int left_ = 0;
  int visibleColumns_ = 0;
  int cursorShape_ = -1;

  // Colours: 0 none, 8, or 16 and more.
  int colours_ = 0;
  std::array<short, 16 * 8> pairs_{};
  int nextPair_ = 1;
};

}  // namespace rs
