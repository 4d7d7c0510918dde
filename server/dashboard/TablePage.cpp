/*
 * Shows a class's high-score tables as HTML and carries out a teacher's changes to them. A grade's
 * best entry is in the highest slot, while pages and forms count places from 1 for the best;
 * SlotOf translates. TablePageBody writes forms that carry the entry as it was shown, and
 * TableChange::Apply compares those fields with the current table before it removes an entry.
 * Changes act on the table passed in, so saving it is left to the caller. The shipped table
 * supplies the entries for a reset and for the place a removal frees.
 */
#include "server/dashboard/TablePage.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "console/CodePage437.h"
#include "console/NumberForm.h"
#include "console/PixelScreen.h"
#include "console/TextScreen.h"
#include "highscores/HighScoreFile.h"
#include "highscores/Ranking.h"
#include "results/ProgressHtml.h"
#include "shell/screen/Frame.h"

namespace rs {

namespace {

// The announcement of a new high score draws the table on a red frame,
// the best entry on row 14, each next one two rows below; names at column
// 12, scores at column 23.
constexpr int kFrameColour = 4;
constexpr int kFirstRow = 13;
constexpr int kLastRow = 23;

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// With five slots, place 1 is slot 4 and place 5 is slot 0.
int SlotOf(int place) { return kHighSlots - place; }

}  // namespace

std::vector<TableEntry> GradeEntries(const HighScoreTable& table, int grade) {
  std::vector<TableEntry> entries;
  for (int place = 1; place <= kHighSlots; ++place)
    entries.push_back(TableEntry{place, table.HighName[grade][SlotOf(place)], table.HighScore[grade][SlotOf(place)]});
  return entries;
}

std::string ScoreShown(float score) { return Trimmed(StandardForm(score)); }

void RemoveTableEntry(HighScoreTable& table, const HighScoreTable& shipped, int grade, int place) {
  auto& names = table.HighName[grade];
  auto& scores = table.HighScore[grade];
  // Removing place 2 starts at slot 3, which takes slot 2, then 2 takes 1 and 1 takes 0; slot 4,
  // the best, stays. For place 5 the loop does not run.
  for (int slot = SlotOf(place); slot > 0; --slot) {
    names[slot] = names[slot - 1];
    scores[slot] = scores[slot - 1];
  }
  // The freed lowest place: the best shipped entry that is not in the
  // table and keeps the order, else a blank one.
  const float ceiling = scores[1];
  // Slot 1 is now the fourth place and its score the ceiling. Slot 0 still holds an old entry, so
  // it is blanked first and stays blank if no shipped entry fits.
  names[0].clear();
  scores[0] = 0.0f;
  bool found = false;
  // Tries the shipped entries from the best down and takes the first that fits. With a ceiling of
  // 300 and shipped scores 600, 400 and 200, the 200 is taken; a score equal to the ceiling fits
  // too.
  for (int slot = kHighSlots - 1; slot >= 0 && !found; --slot) {
    const Text& name = shipped.HighName[grade][slot];
    const float score = shipped.HighScore[grade][slot];
    bool held = false;
    // Only the same name with the same score counts as held, so a name may appear again with
    // another score.
    for (int s = 1; s < kHighSlots; ++s) held = held || (names[s] == name && scores[s] == score);
    if (held || score > ceiling) continue;
    names[0] = name;
    scores[0] = score;
    found = true;
  }
}

void ResetTableGrade(HighScoreTable& table, const HighScoreTable& shipped, int grade) {
  table.HighName[grade] = shipped.HighName[grade];
  table.HighScore[grade] = shipped.HighScore[grade];
}

int RemoveNamedEntries(HighScoreTable& table, const HighScoreTable& shipped, int grade, const std::string& utf8Name) {
  int removed = 0;
  // Goes from the last place to the first, because a removal moves up only entries already looked
  // at. Going the other way, the entry that moves into the freed place would be skipped.
  for (int place = kHighSlots; place >= 1; --place) {
    if (Cp437ToUtf8(table.HighName[grade][SlotOf(place)]) != utf8Name) continue;
    RemoveTableEntry(table, shipped, grade, place);
    ++removed;
  }
  return removed;
}

int CountNamedEntries(const HighScoreTable& table, int grade, const std::string& utf8Name) {
  int count = 0;
  for (int slot = 0; slot < kHighSlots; ++slot)
    if (Cp437ToUtf8(table.HighName[grade][slot]) == utf8Name) ++count;
  return count;
}

std::optional<HighScoreTable> ReadShippedTable(const std::string& contentFolder) {
  std::ifstream in(contentFolder + "/HIGH.DAT", std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  // The last, short read fails but still delivers bytes, which gcount reports: a file of 5000
  // bytes comes as 4096 and then 904.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > 65536) return std::nullopt;
  }
  HighScoreTable table = HighScoreTable();
  if (ReadHighScoreBytes(bytes, table)) return std::nullopt;
  return table;
}

std::string TableScreenHtml(const HighScoreTable& table, int grade) {
  // Drawn on the game's own text screen, with its writing and wrapping
  // rules, then shown cell by cell.
  TextScreen screen;
  screen.SetWidth(40);
  screen.ClearScreen();
  screen.SetCursorVisible(false);
  screen.SetColour(7, kFrameColour);
  const std::string side(1, glyph::kDoubleVertical);
  for (int row = kFirstRow; row <= kLastRow; ++row) {
    screen.MoveCursor(row, 1);
    screen.PutText(side);
    screen.MoveCursor(row, 40);
    screen.PutText(side);
  }
  screen.SetColour(7, 0);
  // Row 14 gets slot 4, the best, and row 22 gets slot 0. The 14 and the 4 are written out for
  // five slots, so a change of kHighSlots must change them too.
  for (int k = 0; k < kHighSlots; ++k) {
    const int row = 14 + 2 * k;
    screen.MoveCursor(row, 12);
    screen.PutText(table.HighName[grade][4 - k]);
    screen.MoveCursor(row, 23);
    screen.PutText(StandardForm(table.HighScore[grade][4 - k]));
  }
  std::string html = "<pre class=\"screen\">";
  for (int row = kFirstRow; row <= kLastRow; ++row) {
    int open = -1;
    for (int column = 1; column <= 40; ++column) {
      const Cell& cell = screen.At(row, column);
      // One number per colour pair, as long as the background stays below 8: 7 on 4 gives 60, 7 on
      // 0 gives 56. A row starts with open at -1, which no pair gives, so its first cell opens a
      // span.
      const int colours = cell.foreground * 8 + cell.background;
      if (colours != open) {
        if (open >= 0) html += "</span>";
        html += "<span class=\"f" + std::to_string(cell.foreground) + " b" + std::to_string(cell.background) + "\">";
        open = colours;
      }
      html += HtmlEscape(Utf8Encode(Cp437ToUnicode(cell.code)));
    }
    html += "</span>\n";
  }
  html += "</pre>";
  return html;
}

std::string TableScreenCss() {
  std::string css =
      ".screen{display:inline-block;margin:0;padding:0;line-height:1.15;font-family:monospace;"
      "font-size:1rem;background:#000;white-space:pre}";
  auto hex = [](Pixel p) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", PixelRed(p), PixelGreen(p), PixelBlue(p));
    return std::string(text);
  };
  for (int c = 0; c < 16; ++c) css += ".f" + std::to_string(c) + "{color:" + hex(kTextPalette[c]) + "}";
  for (int c = 0; c < 8; ++c) css += ".b" + std::to_string(c) + "{background:" + hex(kTextPalette[c]) + "}";
  css += ".pair{display:flex;flex-wrap:wrap;gap:1em;align-items:flex-start}"
         ".entries td,.entries th{padding:0.2em 0.6em;text-align:left}.entries form{margin:0}";
  return css;
}

std::string TablePageBody(const HighScoreTable& table, long long version, const std::string& tokenField,
                          const std::string& base, const std::string& note) {
  std::string html;
  if (!note.empty()) html += "<p class=\"note\">" + note + "</p>\n";
  html += "<p>The five best scores of each grade, as the children see them in the game (version " +
          std::to_string(version) +
          " of the table). A removed entry makes room: the entries below it move up. The devices read the "
          "changed table before their next save.</p>\n";
  for (int grade = 1; grade <= kGrades; ++grade) {
    const std::string g = std::to_string(grade);
    html += "<section id=\"grade" + g + "\">\n<h2>Grade " + g + "</h2>\n";
    html += "<div class=\"pair\">" + TableScreenHtml(table, grade) + "\n";
    // Beside the block, each entry again with its button.
    html += "<table class=\"entries\">\n<tr><th>Place</th><th>Name</th><th>Score</th><th></th></tr>\n";
    for (const TableEntry& e : GradeEntries(table, grade)) {
      const std::string name = Cp437ToUtf8(e.name);
      const std::string score = ScoreShown(e.score);
      html += "<tr><td>" + std::to_string(e.place) + "</td><td class=\"name\">" + HtmlEscape(name) + "</td><td>" +
              HtmlEscape(score) +
              "</td><td><form method=\"post\" action=\"" + HtmlEscape(base) +
              "/table/remove\">" + tokenField + "<input type=\"hidden\" name=\"grade\" value=\"" + g +
              "\"><input type=\"hidden\" name=\"place\" value=\"" + std::to_string(e.place) +
              "\"><input type=\"hidden\" name=\"name\" value=\"" + HtmlEscape(name) +
              "\"><input type=\"hidden\" name=\"score\" value=\"" + HtmlEscape(score) +
              "\"><button type=\"submit\" title=\"Remove " + HtmlEscape(name) + " (" + HtmlEscape(score) +
              ")\">Remove</button></form></td></tr>\n";
    }
    html += "</table></div>\n<form method=\"post\" action=\"" + HtmlEscape(base) + "/table/reset\">" + tokenField +
            "<input type=\"hidden\" name=\"grade\" value=\"" + g +
            "\"><button type=\"submit\">Reset this grade</button></form>\n</section>\n";
  }
  return html;
}

std::string TableChange::Apply(HighScoreTable& table, const HighScoreTable& shipped) const {
  // The grade is checked before anything else because it indexes the table's arrays; a reset needs
  // no place, so it is done before the place is checked.
  if (grade < 1 || grade > kGrades) return "There is no grade " + std::to_string(grade) + ".";
  if (kind == Kind::kReset) {
    ResetTableGrade(table, shipped, grade);
    return "";
  }
  if (place < 1 || place > kHighSlots) return "There is no place " + std::to_string(place) + " in a table.";
  const int slot = SlotOf(place);
  // Compares the texts the form showed, made by the same conversions as in TablePageBody. If a new
  // score has pushed the shown entry from place 3 to place 4, place 3 holds another entry and the
  // removal is refused.
  if (Cp437ToUtf8(table.HighName[grade][slot]) != name || ScoreShown(table.HighScore[grade][slot]) != score)
    return "The table changed since the page was shown: nothing was removed. Look at it again.";
  RemoveTableEntry(table, shipped, grade, place);
  return "";
}

}  // namespace rs
