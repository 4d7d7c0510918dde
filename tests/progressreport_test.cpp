// readsprint --progress: the report of the game log for the terminal, with
// its block charts in the terminal's width, and as a web page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "results/ProgressHtml.h"
#include "results/ProgressReport.h"

namespace rs {
namespace {

using test::TempFolder;

// Runs the progress command inside the test process on game logs written to temporary folders,
// then compares its status, output and error text with what is expected. Logs are put together
// from this header and from rows made by Game, and small helpers split, count or normalise the
// text that comes back. Other tests skip the command and hand records straight to the chart, scale
// and web page functions. PageOf joins the two halves: it runs the command with --html and returns
// the page. The header starts with the three-byte UTF-8 byte order mark, which a header repeated
// further down a log drops with substr(3).
const std::string kHeader = std::string("\xEF\xBB\xBF") + kProgressLogHeader + "\r\n";

// Gives one log row of ten comma-separated fields ending in CR LF. The name goes in as it is, so a
// name with a comma or a quote must be passed already quoted, with inner quotes doubled. The 15
// and 60 are the same in every row, and the field before the average is the average plus 5.
std::string Game(const std::string& when, const std::string& name, int grade, int correct, const std::string& comp,
                 int average, int score = 400) {
  return when + "," + name + "," + std::to_string(grade) + ",15," + std::to_string(correct) + "," + comp + ",60," +
         std::to_string(average + 5) + "," + std::to_string(average) + "," + std::to_string(score) + "\r\n";
}

// `from` must not be empty: an empty text is found at every position, and the loop would never
// reach the end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // Stepping by the length of `to` jumps over the text just put in, so a replacement that contains
  // `from` is not replaced again.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The lines of a report that start at the left: the title and each child's head line.
std::vector<std::string> HeadLines(const std::string& text) {
  // Blank lines and indented lines are dropped, so an expected text passed through here can leave
  // out the charts and the gaps between children.
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line[0] != ' ') out.push_back(line);
    pos = end + 1;
  }
  return out;
}

// A newline ends a line rather than starting another, so "a\n\nb\n" gives three lines: "a", "" and
// "b". The line counts in the tests rely on there being no empty last line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// Repeats a string, not a char, because a block character takes three bytes in UTF-8 and
// std::string(n, ch) could not hold it.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Characters of UTF-8 text.
std::size_t Width(const std::string& s) {
  std::size_t n = 0;
  // Continuation bytes have the form 10xxxxxx; counting the others counts each character once. The
  // axis character of three bytes therefore adds 1, not 3.
  for (unsigned char ch : s) n += (ch & 0xC0) != 0x80;
  return n;
}

// With kAnn2 this gives a chart that can be worked out by hand. The speeds 50 and 100 stand on a
// scale up to 100, so the first bar fills two of the four rows and the second all four. 86.6 % of
// the 32 eighths in four rows is 27.7, drawn as 28: three full rows and a half block.
const std::string kAnn1 = Game("2026-03-02T09:15:00+01:00", "ANN", 2, 13, "86.6", 50);
const std::string kAnn2 = Game("2026-03-09T10:00:00+01:00", "ANN", 2, 15, "100.0", 100, 900);

TEST(ProgressReport, SmallLogsGiveTheExpectedText) {
  const struct Case {
    const char* what;
    // An empty string is a different case: the file then exists but has no bytes, and the message
    // differs from the one for a missing log.
    std::optional<std::string> log;  // nullopt: no log at all
    std::vector<std::string> options;
    int status;
    std::string out;  // <LOG> stands for the log's path
    // Compared in full even when headLinesOnly is set, so an unexpected warning fails the case.
    std::string err;
    // Set where the charts are beside the point; both the real and the expected text then go
    // through HeadLines.
    bool headLinesOnly = false;
  } cases[] = {
      {"one child",
       kHeader + kAnn1 + kAnn2,
       {},
       0,
       "Reading progress from <LOG>: 1 child, 2 games\n"
       "\n"
       "ANN, grade 2: 2 games, 2026-03-02 to 2026-03-09\n"
       "  Reading speed (a game's average): last 100, best 100 words per minute\n"
       "  Comprehension of the last 2 games: 86.6 %, 100.0 %\n"
       "  Reading speed (words per minute), games 1 to 2:\n"
       "   100 \u2502   \u2588\u2588\n"
       "       \u2502   \u2588\u2588\n"
       "       \u2502\u2588\u2588 \u2588\u2588\n"
       "     0 \u2502\u2588\u2588 \u2588\u2588\n"
       "  Comprehension (%):\n"
       "   100 \u2502\u2584\u2584 \u2588\u2588\n"
       "       \u2502\u2588\u2588 \u2588\u2588\n"
       "       \u2502\u2588\u2588 \u2588\u2588\n"
       "     0 \u2502\u2588\u2588 \u2588\u2588\n"
       "        2026-03-02 to 2026-03-09\n",
       ""},
      {"several children, by name and grade",
       kHeader + Game("2026-03-02T09:15:00+01:00", "BEN", 3, 9, "60.0", 40) + kAnn1 +
           Game("2026-03-03T09:15:00+01:00", "ANN", 3, 12, "80.0", 70) + kAnn2 +
           Game("2026-03-04T09:15:00+01:00", "\"ZO\u00cb, \"\"Z\"\"\"", 1, 3, "20.0", 20),
       {},
       0,
       "Reading progress from <LOG>: 4 children, 5 games\n"
       "ANN, grade 2: 2 games, 2026-03-02 to 2026-03-09\n"
       "ANN, grade 3: 1 game, on 2026-03-03\n"
       "BEN, grade 3: 1 game, on 2026-03-02\n"
       "ZO\u00cb, \"Z\", grade 1: 1 game, on 2026-03-04\n",
       "",
       true},
      {"a broken line, a header again and blank lines",
       kHeader + kAnn1 + Game("2026-03-05T09:15:00+01:00", "ANN", 9, 13, "86.6", 50) + "\r\n" + kHeader.substr(3) +
           kAnn2 + "\n",
       {},
       0,
       "Reading progress from <LOG>: 1 child, 2 games\n"
       "ANN, grade 2: 2 games, 2026-03-02 to 2026-03-09\n",
       "readsprint --progress: <LOG> line 3 skipped: the grade is not 1 to 6\n",
       true},
      {"one child by name", kHeader + Game("2026-03-02T09:15:00+01:00", "BEN", 3, 9, "60.0", 40) + kAnn1,
       {"--name", " ann "}, 0,
       "Reading progress from <LOG>: 1 child, 1 game\n"
       "ANN, grade 2: 1 game, on 2026-03-02\n",
       "", true},
      {"a name not in the log", kHeader + kAnn1, {"--name", "ZED"}, 1, "The game log <LOG> holds no games of ZED.\n", ""},
      {"an empty file", "", {}, 1, "The game log <LOG> holds no games yet.\n", ""},
      {"the header alone", kHeader, {}, 1, "The game log <LOG> holds no games yet.\n", ""},
      {"no log", std::nullopt, {}, 1,
       "There is no game log <LOG> yet: the game writes it when a child finishes a game.\n", ""},
      {"nothing but broken lines", "a,b\r\nc\r\n", {}, 1, "The game log <LOG> holds no games that can be read.\n",
       "readsprint --progress: <LOG> line 1 skipped: 2 fields, not 10\n"
       "readsprint --progress: <LOG> line 2 skipped: 1 field, not 10\n"},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case, so that a log written by one case cannot be found by the "no
    // log" case.
    TempFolder folder;
    if (c.log) folder.Write(kProgressLogName, *c.log);
    std::vector<std::string> args = {folder.str()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // At 40 columns there is room for 31 after the axis, so two games get their widest bars: two
    // columns each with a gap between, five in all.
    const ProgressRun run = RunProgressCommand(args, 40);
    // Must be spelled just as the command prints it, or the swap for <LOG> finds nothing and the
    // comparison fails.
    const std::string log = folder.str() + "/" + kProgressLogName;
    EXPECT_EQ(run.status, c.status) << c.what;
    const std::string out = Replace(run.out, log, "<LOG>");
    if (c.headLinesOnly)
      EXPECT_EQ(HeadLines(out), HeadLines(c.out)) << c.what << "\n" << out;
    else
      EXPECT_EQ(out, c.out) << c.what;
    EXPECT_EQ(Replace(run.err, log, "<LOG>"), c.err) << c.what;
  }
}

TEST(ProgressReport, WithoutAFolderThePlayFoldersLogIsRead) {
  TempFolder play;
  play.Write(kProgressLogName, kHeader + kAnn1);
  // The last argument supplies the folder when the command line names none. The name is given in
  // small letters to show that case does not matter in the match.
  const ProgressRun run = RunProgressCommand({"--name", "ann"}, 80, [&] { return play.str(); });
  EXPECT_EQ(run.status, 0);
  // rfind with position 0 can match only at the very start, so this is a "starts with" check; the
  // charts that follow are not compared.
  EXPECT_EQ(run.out.rfind("Reading progress from " + play.str() + "/" + kProgressLogName + ": 1 child, 1 game\n", 0),
            0u);
  // A folder given on the command line wins; none found is said plainly.
  auto none = []() -> std::string {
    throw std::runtime_error("readsprint: no play folder: neither READSPRINT_HOME nor HOME is set");
  };
  // `none` throws, and the last run below shows that this ends in status 1. Status 0 here
  // therefore means that the named folder was used.
  EXPECT_EQ(RunProgressCommand({play.str()}, 80, none).status, 0);
  // A play folder that does not exist counts as a log not yet written, with status 1. A missing
  // folder named on the command line is a mistake instead, with status 2.
  const ProgressRun fresh = RunProgressCommand({}, 80, [&] { return play.str() + "/NOT-MADE-YET"; });
  EXPECT_EQ(fresh.status, 1);
  EXPECT_EQ(fresh.out, "There is no game log " + play.str() + "/NOT-MADE-YET/" + kProgressLogName +
                           " yet: the game writes it when a child finishes a game.\n");
  // The text of the exception becomes the error output, with just a newline added.
  const ProgressRun lost = RunProgressCommand({}, 80, none);
  EXPECT_EQ(lost.status, 1);
  EXPECT_EQ(lost.err, "readsprint: no play folder: neither READSPRINT_HOME nor HOME is set\n");
}

TEST(ProgressReport, ManyBrokenLinesAreCountedAfterTheFirstTen) {
  TempFolder folder;
  std::string log = kHeader + kAnn1;
  for (int i = 0; i < 25; ++i) log += "nonsense\r\n";
  folder.Write(kProgressLogName, log);
  const ProgressRun run = RunProgressCommand({folder.str()}, 80);
  EXPECT_EQ(run.status, 0);
  const auto lines = SplitLines(run.err);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_NE(lines[0].find(" line 3 skipped: 1 field, not 10"), std::string::npos);
  EXPECT_NE(lines[9].find(" line 12 skipped: "), std::string::npos);
  EXPECT_NE(lines[10].find(": 15 more lines skipped"), std::string::npos);
}

TEST(ProgressReport, ChartsKeepToTheTerminalsWidth) {
  // Chosen to fall on both sides of the room there is: 1 and 7 games fit every width below, 500
  // fit none, and 40 fit from 80 columns up but must share columns at 20 and 40.
  for (int games : {1, 7, 40, 500}) {
    ChildProgress child{"ANN", 2, {}};
    for (int i = 0; i < games; ++i) {
      GameRecord g;
      g.when = "2026-03-02T09:15:00+01:00";
      // Index 9 is the last digit of the day in the ISO date, so the dates vary while the text
      // keeps its length.
      g.when[9] = static_cast<char>('0' + i % 10);
      // Speeds from 10 to 999 in a jumbled order, so that neighbouring bars differ; the
      // comprehension below covers 0 to 1000 tenths in the same way.
      g.averageWpm = 10 + (i * 37) % 990;
      g.comprehensionTenths = (i * 133) % 1001;
      child.games.push_back(g);
    }
    for (int width : {20, 40, 80, 132, 300}) {
      const std::string chart = ProgressChart(child, width);
      const auto lines = SplitLines(chart);
      // A heading and four rows for each of the two charts, then the line of dates: 2 * 5 + 1. It
      // is an ASSERT because lines[4] and lines.back() are read further down.
      ASSERT_EQ(lines.size(), 11u) << games << " games, " << width << " columns";
      std::size_t bars = 0;
      for (const auto& line : lines) {
        // The headings and the dates have no axis character; only bar rows are measured here.
        if (line.find("\u2502") == std::string::npos) continue;
        ++bars;
        // Strictly less: the last column of the terminal stays empty.
        EXPECT_LT(Width(line), static_cast<std::size_t>(width)) << line;
      }
      EXPECT_EQ(bars, 8u);
      EXPECT_LT(Width(lines.back()), static_cast<std::size_t>(width)) << lines.back();
      // Every game, or run of games, has its bar: the speed's lowest row
      // (no game is slower than 10) reaches across all of them.
      const int room = width - 9;
      int columns = room;
      if (games <= room) {
        // Columns per game with its gap, at most 3. Seven games at width 40 have room for 31, so 3
        // each and 7 * 3 - 1 = 20 columns, as no gap follows the last bar. At width 20 the room is
        // 11, so each game gets one column and there are no gaps.
        const int per = std::min(3, room / games);
        columns = games * per - (per > 1 ? 1 : 0);
      }
      EXPECT_EQ(Width(lines[4]), static_cast<std::size_t>(8 + columns)) << games << " games, " << width;
    }
    // Too narrow for a chart: none.
    EXPECT_EQ(ProgressChart(child, 18), "");
  }
}

TEST(ProgressReport, ManyGamesShareAColumnAsTheirMean) {
  ChildProgress child{"ANN", 2, {}};
  for (int i = 0; i < 100; ++i) {
    GameRecord g;
    g.when = "2026-03-02T09:15:00+01:00";
    // The change falls after game 50, which is also the edge between columns 10 and 11. No column
    // mixes the two speeds, so the means are exactly 20 and 100.
    g.averageWpm = i < 50 ? 20 : 100;  // slow, then fast
    g.comprehensionTenths = 1000;
    child.games.push_back(g);
  }
  // 20 columns of 5 games: the first 10 a fifth high, the last 10 full.
  const auto lines = SplitLines(ProgressChart(child, 29));
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "  Reading speed (words per minute), games 1 to 100, about 5 a column:");
  EXPECT_EQ(lines[1], "   100 \u2502" + std::string(10, ' ') + Repeat("\u2588", 10));
  // 20 of 100 is 6.4 eighths of the lowest row.
  EXPECT_EQ(lines[4], "     0 \u2502" + Repeat("\u2586", 10) + Repeat("\u2588", 10));
}

TEST(ProgressReport, SpeedScalesEndAtARoundNumberAboveTheFastestGame) {
  // A speed equal to a scale's end still fits it, while one more moves on to the next: 20 gives 20
  // but 21 gives 40, and 100 gives 100 but 101 gives 120.
  const struct {
    double fastest;
    int top;
  } cases[] = {{10, 20}, {20, 20}, {21, 40}, {84, 100}, {100, 100}, {101, 120}, {123, 160},
               {156, 160}, {601, 800}, {999, 1000}, {1000, 1000}};
  for (const auto& c : cases) EXPECT_EQ(SpeedScaleTop(c.fastest), c.top) << c.fastest;
}

TEST(ProgressReport, CommandLineMistakesAreOneLineWithStatus2) {
  TempFolder folder;
  // Never created, so the last case meets a path that does not exist.
  const std::string nowhere = folder.str() + "/NOWHERE";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--colour"}, "readsprint --progress: unknown option '--colour' (try --progress --help)\n"},
      {{".", "--name"}, "readsprint --progress: --name needs a value (try --progress --help)\n"},
      {{"--html"}, "readsprint --progress: --html needs a value (try --progress --help)\n"},
      {{"--name", "A", "--name", "B"}, "readsprint --progress: --name given twice (try --progress --help)\n"},
      {{"a", "b"}, "readsprint --progress: more than one folder: a and b (try --progress --help)\n"},
      {{nowhere}, "readsprint --progress: " + nowhere + " is not a folder\n"},
  };
  for (const auto& c : cases) {
    const ProgressRun run = RunProgressCommand(c.args, 80);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.err);
    // The report's stream must stay empty after a mistake; the usage text asked for with --help
    // goes there instead, with status 0.
    EXPECT_EQ(run.out, "");
  }
  const ProgressRun help = RunProgressCommand({"--help"}, 80);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: readsprint --progress [FOLDER] [--name NAME] [--html FILE]\n", 0), 0u);
}

TEST(ProgressReport, TheWidthComesFromColumns) {
  const char* saved = std::getenv("COLUMNS");
  // Copied because setenv may change or free the text that getenv pointed to.
  const std::string keep = saved ? saved : "";
  setenv("COLUMNS", "123", 1);
  EXPECT_EQ(TerminalWidth(), 123);
  // The fallback of 80 is expected only when the output is not a terminal; run from a real one,
  // the width may be the terminal's own.
  if (!isatty(STDOUT_FILENO)) {
    for (const char* bad : {"", "wide", "0", "-5", "80x"}) {
      setenv("COLUMNS", bad, 1);
      EXPECT_EQ(TerminalWidth(), 80) << bad;
    }
    unsetenv("COLUMNS");
    EXPECT_EQ(TerminalWidth(), 80);
  }
  // COLUMNS belongs to the whole process, so it is put back for later tests, and a variable that
  // was unset is unset again rather than left empty. The checks above are EXPECTs, so a failed one
  // still reaches this step.
  if (saved) setenv("COLUMNS", keep.c_str(), 1);
  else unsetenv("COLUMNS");
}

// ---- The web page ----------------------------------------------------------

std::string PageOf(const std::string& log, std::vector<std::string> options = {}) {
  // Runs the command with --html into the log's own folder and reads the page back while that
  // folder still exists. The error output must be empty, so logs passed in may not hold broken
  // lines. The checks are EXPECTs because gtest's ASSERT macros cannot be used in a function that
  // returns a value.
  TempFolder folder;
  folder.Write(kProgressLogName, log);
  const std::string html = (folder.path() / "report.html").string();
  std::vector<std::string> args = {folder.str(), "--html", html};
  args.insert(args.end(), options.begin(), options.end());
  const ProgressRun run = RunProgressCommand(args, 80);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.rfind("Wrote the progress report of ", 0), 0u) << run.out;
  return folder.Read("report.html");
}

// Counts matches that do not overlap. `what` must not be empty, or the search would never move on.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// Changes A to Z only and leaves the bytes of UTF-8 characters alone, whatever the locale.
std::string Lower(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}

TEST(ProgressHtml, APageWithATableAndAChartPerChildAndNothingFromElsewhere) {
  // Written as a quoted log field: the outer quotes fall away and the doubled one becomes a single
  // quote, which is the one &quot; in the escaped text below.
  const std::string evil = "\"<script>alert('x')</script>\"\" & <b>\"";
  const std::string page =
      PageOf(kHeader + kAnn1 + kAnn2 + Game("2026-03-04T09:15:00+01:00", evil, 5, 3, "20.0", 20) +
             Game("2026-03-05T09:15:00+01:00", "BEN", 3, 9, "60.0", 40));
  // The name stands escaped wherever it appears, and whole: in the
  // overview's row, the heading, the chart's title and its label, and over
  // the table of its games.
  const std::string escaped =
      "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&quot; &amp; &lt;b&gt;";
  EXPECT_EQ(Count(page, escaped), 5u);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  // Apart from the name's text: no scripts, no handlers, nothing to load.
  const std::string lower = Lower(Replace(page, escaped, "NAME"));
  // "http:" also rules out a namespace address on the charts; svg placed directly in an HTML page
  // needs none.
  for (const char* banned : {"<script", "onerror", "onload", "javascript:", "src=", "href=", "url(", "@import",
                             "http:", "https:", "<img", "<link", "<iframe", "<object", "<embed"})
    EXPECT_EQ(Count(lower, banned), 0u) << banned;
  EXPECT_EQ(Count(page, "<svg"), 3u);
  EXPECT_EQ(Count(page, "<table class=\"summary\">"), 3u);
  EXPECT_EQ(Count(page, "<table class=\"games\">"), 3u);
  // Each chart in its grade's colour, with a point per game.
  EXPECT_NE(page.find(std::string("stroke=\"") + GradeColour(2)), std::string::npos);
  EXPECT_NE(page.find(std::string("stroke=\"") + GradeColour(5)), std::string::npos);
  EXPECT_EQ(Count(page, "<circle"), 4u + 3u);  // games and the three legends
  EXPECT_NE(page.find(">2026-03-09</text>"), std::string::npos);  // the dates on the x axis
  EXPECT_NE(page.find("reading speed (words per minute)</text>"), std::string::npos);
  EXPECT_NE(page.find("comprehension (%)</text>"), std::string::npos);
}

// A child's row of the overview: days played counted once each, in any
// order of the log; the days since the last game counted to the day given.
TEST(ProgressHtml, TheOverviewCountsDaysPlayedAndDaysSinceTheLastGame) {
  const struct {
    const char* what;
    std::vector<const char*> days;  // of the games, in the order of the log
    const char* today;
    std::string cells;  // games, days played, last day, days since
  } cases[] = {
      {"one game today", {"2026-03-02"}, "2026-03-02", "<td>1</td><td>1</td><td>2026-03-02</td><td>0</td>"},
      {"three games on two days",
       {"2026-03-02", "2026-03-02", "2026-03-09"},
       "2026-03-10",
       "<td>3</td><td>2</td><td>2026-03-09</td><td>1</td>"},
      {"a day typed in later, out of order",
       {"2026-03-09", "2026-03-02", "2026-03-05", "2026-03-02"},
       "2026-03-10",
       "<td>4</td><td>3</td><td>2026-03-09</td><td>1</td>"},
      {"over a month and a year's end",
       {"2025-12-30", "2026-01-02"},
       "2026-03-01",
       "<td>2</td><td>2</td><td>2026-01-02</td><td>58</td>"},
      {"over a leap day", {"2028-02-27"}, "2028-03-01", "<td>1</td><td>1</td><td>2028-02-27</td><td>3</td>"},
      {"no clock to count to", {"2026-03-02"}, "", "<td>1</td><td>1</td><td>2026-03-02</td><td></td>"},
      {"a clock behind the log", {"2026-03-02"}, "2026-03-01", "<td>1</td><td>1</td><td>2026-03-02</td><td>0</td>"},
  };
  // The longer counts by hand: from 2 January to 1 March is 29 days left in January, 28 in
  // February and 1 more, 58. From 27 February 2028 to 1 March is 3, as the 29th exists that year.
  for (const auto& c : cases) {
    ChildSummary child;
    for (const char* day : c.days) {
      GameRecord g;
      g.when = std::string(day) + "T09:15:00+01:00";
      g.name = "A<B";
      g.grade = 3;
      g.averageWpm = 40;
      g.comprehensionTenths = 866;
      child.Add(g);
    }
    const std::string row = ProgressHtmlOverviewRow(child, c.today);
    EXPECT_EQ(row.rfind("<tr><td class=\"text\">A&lt;B</td><td>3</td>", 0), 0u) << c.what << ": " << row;
    // Every game has the average 40, so the two speed cells after the day counts are both 40. They
    // tie the counts to their place in the row.
    EXPECT_NE(row.find(c.cells + "<td>40</td><td>40</td>"), std::string::npos) << c.what << ": " << row;
  }
}

// A made-up school's log: `children` children with `each` games each, one
// a school day, the children's lines mixed as a shared log has them.
std::string SchoolLog(int children, int each) {
  std::string log = kHeader;
  for (int game = 0; game < each; ++game)
    for (int k = 0; k < children; ++k) {
      // Months stop at day 28 so that every date is valid, and game 28 moves on to the next month.
      // This holds for up to 336 games a child, the twelve months of one year.
      const int day = 1 + game % 28, month = 1 + game / 28;
      char when[32];
      std::snprintf(when, sizeof when, "2026-%02d-%02dT09:%02d:00+01:00", month, day, k % 60);
      log += Game(when, "CHILD " + std::to_string(k), 1 + k % 6, 10, "66.6", 30 + game % 40);
    }
  return log;
}

// A school's page has an overview and a chart per child, but not the table
// of every game, which only a child's own page (--name) holds.
TEST(ProgressHtml, ASchoolsPageSummarisesAndOnlyAChildsPageHoldsEveryGame) {
  const int children = 120, each = 20;  // 2400 games, over the limit of the table of every game
  // Stops the build if the limit is raised past this log's size, since the page would then hold
  // the table and the checks below would test the wrong case.
  static_assert(static_cast<std::size_t>(children * each) > kEveryGameLimit);
  const std::string log = SchoolLog(children, each);
  const std::string page = PageOf(log);
  EXPECT_EQ(Count(page, "<table class=\"overview\">"), 1u);
  // One head row and 120 children in the overview, then two rows in each child's summary: 1 + 120
  // + 240 = 361.
  EXPECT_EQ(Count(page, "<tr>"), 1u + children + 2u * children);  // the overview, and each card's summary
  EXPECT_EQ(Count(page, "<svg"), static_cast<std::size_t>(children));
  EXPECT_EQ(Count(page, "<table class=\"games\">"), 0u);
  EXPECT_NE(page.find("The table of every game is left out of a page of 2400 games"), std::string::npos);
  EXPECT_LT(page.find("<table class=\"overview\">"), page.find("<svg"));  // the overview first
  // Child 7 has grade 1 + 7 % 6 = 2, and its 20 games fall on 1 to 20 January, one a day.
  EXPECT_NE(page.find("<td class=\"text\">CHILD 7</td><td>2</td><td>20</td><td>20</td><td>2026-01-20</td>"),
            std::string::npos);

  const std::string one = PageOf(log, {"--name", "child 7"});
  EXPECT_EQ(Count(one, "<table class=\"games\">"), 1u);
  // 2 + 2 + 1 + 20 = 25. The overview's two rows also show that "child 7" matched a single child
  // and not CHILD 70 to 79 as well.
  EXPECT_EQ(Count(one, "<tr>"), 2u + 2u + 1u + each);  // overview, summary, the table's head and games
  EXPECT_NE(one.find("<tr><td>20</td><td class=\"text\">2026-01-20</td>"), std::string::npos);
}

// A chart has a point for each game up to its columns, fewer columns the
// more children share the page, never fewer than the weeks of a year.
TEST(ProgressHtml, ChartsOfAManyChildrenPageHaveFewerPoints) {
  // The expected values fit 64000 points shared among the children, kept between 52 and 640: 64000
  // / 101 rounds down to 633, 1000 children get 64, and 5000 would get 12 but are held at 52.
  const struct {
    std::size_t children, columns;
  } cases[] = {{1, 640}, {100, 640}, {101, 633}, {1000, 64}, {5000, 52}};
  for (const auto& c : cases) EXPECT_EQ(SvgColumns(c.children), c.columns) << c.children;
  ChildProgress child{"ANN", 2, {}};
  for (int i = 0; i < 300; ++i) {
    GameRecord g;
    g.when = "2026-03-02T09:15:00+01:00";
    g.averageWpm = 50;
    g.comprehensionTenths = 800;
    child.games.push_back(g);
  }
  for (const auto& c : cases) {
    // The series is told the number of games before any is added, so that it can settle how many
    // share a point; the games then follow in log order.
    ChartSeries series = SvgSeries(child.games.size(), c.children);
    for (const GameRecord& g : child.games) series.Add(g);
    const std::string svg = ProgressSvg(SummaryOf(child), series);
    // The 300 games have a point each in the first three cases; in the last two they share 64 and
    // 52.
    const std::size_t points = std::min<std::size_t>(300, c.columns);
    const std::size_t bars = svg.find("<path class=\"bars\" d=\"");
    ASSERT_NE(bars, std::string::npos);
    // Each bar is a closed shape ending in "z". The search for the closing quote starts at 24,
    // past the 22 characters up to and including the opening quote.
    EXPECT_EQ(Count(svg.substr(bars, svg.find('"', bars + 24) - bars), "z"), points) << c.children;  // a bar each
    const std::size_t line = svg.find("<polyline points=\"");
    ASSERT_NE(line, std::string::npos);
    // Each point is written as x,y, so commas count points. The opening text is 18 characters
    // long, so the search starts at the first coordinate.
    EXPECT_EQ(Count(svg.substr(line, svg.find('"', line + 18) - line), ","), points) << c.children;
  }
}

TEST(ProgressHtml, EscapingCoversEveryMarkupCharacter) {
  EXPECT_EQ(HtmlEscape("<a href=\"x\">O'N & co</a>"), "&lt;a href=&quot;x&quot;&gt;O&#39;N &amp; co&lt;/a&gt;");
  // Bytes beyond ASCII pass through unchanged; only markup characters are escaped.
  EXPECT_EQ(HtmlEscape("J\xC3\x96RG"), "J\xC3\x96RG");
}

TEST(ProgressHtml, TheLogItselfIsNeverOverwritten) {
  TempFolder folder;
  const std::string log = kHeader + kAnn1;
  folder.Write(kProgressLogName, log);
  const std::string path = folder.str() + "/" + kProgressLogName;
  // The extra "/./" makes the path differ as text while naming the same file, so comparing the two
  // strings would not be enough to protect the log.
  const ProgressRun run = RunProgressCommand({folder.str(), "--html", folder.str() + "/./" + kProgressLogName}, 80);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "readsprint --progress: the web page would replace the game log " + path + "\n");
  EXPECT_EQ(folder.Read(kProgressLogName), log);
}

TEST(ProgressHtml, AFileThatCannotBeWrittenSaysWhy) {
  TempFolder folder;
  folder.Write(kProgressLogName, kHeader + kAnn1);
  // The target is the folder itself, which cannot be opened as a file. The command line is well
  // formed and the log readable, so this is status 1, not the 2 of a mistaken command.
  const ProgressRun run = RunProgressCommand({folder.str(), "--html", folder.str()}, 80);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "readsprint --progress: cannot write " + folder.str() + " (Not a file)\n");
}

}  // namespace
}  // namespace rs
