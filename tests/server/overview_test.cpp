// The class overview, a child's page and the downloads of the teachers'
// pages: the figures of each column on a fixed "today", the marks, the
// week's bounds, sorting, averages, escaping, and the CSV and report
// downloads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "results/ProgressHtml.h"
#include "results/ProgressLog.h"
#include "results/ProgressReport.h"
#include "server/dashboard/ChildPage.h"
#include "server/dashboard/ClassOverview.h"
#include "server/dashboard/Downloads.h"
#include "tests/server/ServerHarness.h"

namespace rs {
namespace {

// Thursday; its week began on Monday 2026-12-14.
const char kToday[] = "2026-12-17";

// Builds a game of 15 sentences at ten o'clock on the given day. Start and end speed and the score
// are filled in so that the record is complete; the tests vary the percentage and the average
// speed.
GameRecord Game(const std::string& name, int grade, const std::string& day, int comprehensionPercent, int averageWpm) {
  GameRecord r;
  r.when = day + "T10:00:00+01:00";
  r.name = name;
  r.grade = grade;
  r.sentences = 15;
  // Adding 50 before the division rounds to the nearest whole sentence: 50 % gives 800 / 100 = 8,
  // 80 % gives 1250 / 100 = 12.
  r.correct = (comprehensionPercent * 15 + 50) / 100;
  // Taken from the percentage itself and not from the rounded count: 59 % stays 590 tenths,
  // although its 9 right answers of 15 would be 60 %.
  r.comprehensionTenths = comprehensionPercent * 10;
  r.startWpm = 60;
  r.endWpm = averageWpm;
  r.averageWpm = averageWpm;
  r.score = 1000;
  return r;
}

// The class of the tests, as log lines:
//  Anna (3): ten games, comprehension 60 % then 80 %, speed rising; two
//            games this week (Monday and today), the last one with its length known.
//  Ben (3):  five games at 40-55 %: low comprehension.
//  Cleo (4): speed 90, 80, 70 in the last three games: falling.
//  Dan (4):  fine, but last played on Tuesday of last week.
std::vector<OverviewGame> Fixture() {
  std::vector<OverviewGame> games;
  // Without seconds the length of the game is unknown, and the overview has to estimate it.
  auto add = [&](GameRecord r, std::optional<int> seconds = std::nullopt) { games.push_back({r, seconds}); };
  // Speeds 50 to 54 on the first five days of the month, then 60 to 62: these five at 60 % are the
  // games that the trend compares the last five with.
  for (int i = 0; i < 5; ++i) add(Game("Anna", 3, "2026-12-0" + std::to_string(1 + i), 60, 50 + i));
  for (int i = 0; i < 3; ++i) add(Game("Anna", 3, "2026-12-1" + std::to_string(i), 80, 60 + i));
  add(Game("Anna", 3, "2026-12-14", 80, 70));        // Monday: this week
  add(Game("Anna", 3, kToday, 80, 75), 300);         // today, 5 minutes
  // The mean is 240 / 5 = 48 %, below the limit of 60. All five fall on one day, so they add 5 to
  // the week's games.
  for (int p : {40, 50, 55, 45, 50}) add(Game("Ben", 3, "2026-12-15", p, 60));
  // The slower first game does not hide the fall, as the last three count; it also makes 90 the
  // best speed and 70 the last.
  for (int w : {60, 90, 80, 70}) add(Game("Cleo", 4, "2026-12-16", 90, w));
  for (int w : {70, 72}) add(Game("Dan", 4, "2026-12-08", 90, w));
  return games;
}

// Looks through all grades and returns the first row of that name, so names must be unique in a
// test. The result points into the overview and is valid no longer than it. A missing name throws,
// which fails the test with that name in the message.
const OverviewRow& Row(const ClassOverview& o, const std::string& name) {
  for (const OverviewGrade& g : o.grades)
    for (const OverviewRow& r : g.rows)
      if (r.name == name) return r;
  throw std::runtime_error("no row of " + name);
}

TEST(ClassOverview, EachColumnOfAChild) {
  const ClassOverview o = MakeOverview(Fixture(), kToday);
  ASSERT_EQ(o.grades.size(), 2u);
  EXPECT_EQ(o.grades[0].grade, 3);
  EXPECT_EQ(o.grades[1].grade, 4);
  EXPECT_EQ(o.weekStart, "2026-12-14");
  const OverviewRow& anna = Row(o, "Anna");
  EXPECT_EQ(anna.grade, 3);
  EXPECT_EQ(anna.gamesAll, 10);
  // Monday the 14th and today, the 17th; the game of the 12th belongs to the week before.
  EXPECT_EQ(anna.gamesWeek, 2);
  EXPECT_EQ(anna.lastSpeed, 75);
  EXPECT_EQ(anna.bestSpeed, 75);
  // The last five games are all at 80 %, the five before them at 60 %, which gives the rising
  // trend below.
  EXPECT_FLOAT_EQ(anna.comprehension, 80.0f);
  EXPECT_EQ(anna.trend, Trend::kUp);
  EXPECT_EQ(anna.daysSince, 0);
  // Monday's game estimated, today's 300 s as logged.
  EXPECT_TRUE(anna.minutesEstimated);
  EXPECT_NEAR(anna.minutesWeek, (EstimatedGameSeconds(3, 70) + 300.0f) / 60.0f, 1e-4);
  EXPECT_FALSE(anna.Marked());
  const OverviewRow& dan = Row(o, "Dan");
  EXPECT_EQ(dan.gamesWeek, 0);
  // No game this week gives 0 minutes, and a sum with nothing in it does not count as estimated.
  EXPECT_FLOAT_EQ(dan.minutesWeek, 0.0f);
  EXPECT_FALSE(dan.minutesEstimated);
  // From the 8th to the 17th.
  EXPECT_EQ(dan.daysSince, 9);
  EXPECT_EQ(dan.trend, Trend::kNone);  // no games before the last five
}

TEST(ClassOverview, MinutesOfAWeekWithEveryLengthKnownAreNotEstimated) {
  const ClassOverview o = MakeOverview({{Game("Eva", 2, kToday, 90, 60), 240}, {Game("Eva", 2, kToday, 90, 60), 180}},
                                       kToday);
  const OverviewRow& eva = Row(o, "Eva");
  EXPECT_FALSE(eva.minutesEstimated);
  // 240 + 180 seconds are 420, or 7 minutes.
  EXPECT_FLOAT_EQ(eva.minutesWeek, 7.0f);
}

TEST(ClassOverview, EstimatedLengthOfAGame) {
  // 15 sentences x (words / speed + 4 s to choose).
  EXPECT_NEAR(EstimatedGameSeconds(3, 60), 15.0f * (SentenceWords(3) + 4.0f), 1e-3);
  EXPECT_NEAR(EstimatedGameSeconds(1, 120), 15.0f * (SentenceWords(1) / 2.0f + 4.0f), 1e-3);
  // The same grade read twice as fast must take less time, and a sentence of grade 6 has more
  // words than one of grade 1.
  EXPECT_LT(EstimatedGameSeconds(6, 200), EstimatedGameSeconds(6, 100));
  EXPECT_GT(SentenceWords(6), SentenceWords(1));
}

TEST(ClassOverview, MarksAChildForEitherReasonOnly) {
  const ClassOverview o = MakeOverview(Fixture(), kToday);
  struct Case {
    const char* name;
    // The first of these is marked for 48 % comprehension, the other for speeds of 90, 80 and 70.
    // A row is marked when at least one of the two holds; the quick reader's 90 % comprehension
    // does not cancel the mark.
    bool low, falling;
  } cases[] = {{"Anna", false, false}, {"Ben", true, false}, {"Cleo", false, true}, {"Dan", false, false}};
  for (const Case& c : cases) {
    const OverviewRow& r = Row(o, c.name);
    EXPECT_EQ(r.lowComprehension, c.low) << c.name;
    EXPECT_EQ(r.speedFalling, c.falling) << c.name;
    EXPECT_EQ(r.Marked(), c.low || c.falling) << c.name;
  }
}

TEST(ClassOverview, SpeedFallsOnlyWhenEachOfTheLastThreeGamesIsSlower) {
  // An equal speed breaks the fall, two games are too few, and 90, 95, 85 rises before it drops.
  // In the last row the slow 50 lies before the three games that count, so 95, 90, 85 is a fall.
  struct Case {
    std::vector<int> speeds;
    bool falling;
  } cases[] = {{{90, 80, 70}, true},   {{90, 80, 80}, false},     {{90, 90, 80}, false}, {{80, 90, 70}, false},
               {{90, 80}, false},      {{100, 90, 95, 85}, false}, {{50, 95, 90, 85}, true}};
  for (const Case& c : cases) {
    std::vector<OverviewGame> games;
    // All games have the same time stamp, so their order in the list is their order of play.
    for (int w : c.speeds) games.push_back({Game("Finn", 5, "2026-12-16", 90, w), std::nullopt});
    // The overview is a temporary, so the field is read from the row within the same expression.
    EXPECT_EQ(Row(MakeOverview(games, kToday), "Finn").speedFalling, c.falling) << testing::PrintToString(c.speeds);
  }
}

TEST(ClassOverview, ComprehensionOfTheLastFiveGamesAndItsTrend) {
  // Exactly 60 % is not low, 59 % is. 20, 40, 60, 60, 60 has the mean 240 / 5 = 48 and is down
  // from 100. Two games before the last five are enough for a trend, but a rise from 70 to 74
  // still counts as the same, while 50 to 60 is up. In the last row the 20 is left out; with it
  // the earlier mean would be 500 / 7, about 71, and not 80.
  struct Case {
    std::vector<int> percents;
    float mean;
    bool low;
    Trend trend;
  } cases[] = {
      {{59}, 59.0f, true, Trend::kNone},
      {{60}, 60.0f, false, Trend::kNone},
      {{100, 100, 100, 100, 100, 20, 40, 60, 60, 60}, 48.0f, true, Trend::kDown},
      {{50, 50, 50, 50, 50, 50, 60, 60, 60, 60, 60}, 60.0f, false, Trend::kUp},
      {{70, 70, 74, 74, 74, 74, 74}, 74.0f, false, Trend::kSame},
      {{20, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80}, 80.0f, false, Trend::kSame},  // only the five before count
  };
  for (const Case& c : cases) {
    std::vector<OverviewGame> games;
    for (int p : c.percents) games.push_back({Game("Gus", 1, "2026-12-16", p, 60), std::nullopt});
    // Copied and not held by reference, because the overview it points into is gone after this
    // statement.
    const OverviewRow r = Row(MakeOverview(games, kToday), "Gus");
    EXPECT_NEAR(r.comprehension, c.mean, 1e-4) << testing::PrintToString(c.percents);
    EXPECT_EQ(r.lowComprehension, c.low) << testing::PrintToString(c.percents);
    EXPECT_EQ(r.trend, c.trend) << testing::PrintToString(c.percents);
  }
}

TEST(ClassOverview, TheWeekRunsFromMondayToSunday) {
  // A game dated after today still counts if it falls in the same week, as on the Sunday after
  // Thursday the 17th. With one game in each row gamesWeek can be only 0 or 1.
  struct Case {
    const char* today;
    const char* played;
    bool thisWeek;
  } cases[] = {
      {"2026-12-17", "2026-12-13", false},  // Sunday before
      {"2026-12-17", "2026-12-14", true},   // Monday
      {"2026-12-17", "2026-12-20", true},   // Sunday after
      {"2026-12-20", "2026-12-14", true},   // today Sunday, Monday's game
      {"2026-12-20", "2026-12-20", true},
      {"2026-12-21", "2026-12-20", false},  // today Monday: last week's Sunday
      {"2026-12-21", "2026-12-21", true},
      {"2027-01-01", "2026-12-28", true},   // across the year's end
      {"2027-01-01", "2026-12-27", false},
  };
  for (const Case& c : cases) {
    const ClassOverview o = MakeOverview({{Game("Hal", 2, c.played, 90, 60), std::nullopt}}, c.today);
    EXPECT_EQ(Row(o, "Hal").gamesWeek, c.thisWeek ? 1 : 0) << c.today << " " << c.played;
  }
  EXPECT_EQ(WeekStart("2026-12-17"), "2026-12-14");
  EXPECT_EQ(WeekStart("2026-12-20"), "2026-12-14");
  EXPECT_EQ(WeekStart("2026-12-21"), "2026-12-21");
  EXPECT_EQ(WeekStart("2027-01-01"), "2026-12-28");
  // From Friday 1 March back to Monday 26 February, across the 29th of a leap year.
  EXPECT_EQ(WeekStart("2024-03-01"), "2024-02-26");
  // A text that is no date gives an empty string.
  EXPECT_EQ(WeekStart("no day"), "");
  EXPECT_EQ(WeekStartText("2026-12-14"), "Monday 14 Dec");
  const std::string page = OverviewHtml(MakeOverview(Fixture(), kToday), {}, "/teacher/class/K7M2Q9XD");
  EXPECT_NE(page.find("this week (from Monday 14 Dec)"), std::string::npos);
}

// Takes the rows as they stand, so that a test can compare a whole order at once.
std::vector<std::string> Names(const OverviewGrade& g) {
  std::vector<std::string> names;
  for (const OverviewRow& r : g.rows) names.push_back(r.name);
  return names;
}

TEST(ClassOverview, SortsWithinEachGradeByAnyColumn) {
  std::vector<OverviewGame> games = Fixture();
  // A third child of grade 3, lower case, to check the names' order.
  for (int i = 0; i < 3; ++i) games.push_back({Game("bea", 3, "2026-12-16", 70, 65), std::nullopt});
  using V = std::vector<std::string>;
  // An unknown column sorts by name ascending even when "desc" is asked for, and an unknown order
  // counts as ascending. Equal values are ordered by name, ascending also when the column
  // descends: under attention the marked child comes first, then "Anna" before "bea". For the days
  // since the last game, descending means 2, 1, 0 in grade 3 and 9, 1 in grade 4.
  struct Case {
    const char* sort;
    const char* order;
    V grade3, grade4;
  } cases[] = {
      {"", "", {"Anna", "bea", "Ben"}, {"Cleo", "Dan"}},
      {"name", "desc", {"Ben", "bea", "Anna"}, {"Dan", "Cleo"}},
      {"nonsense", "desc", {"Anna", "bea", "Ben"}, {"Cleo", "Dan"}},
      {"games", "asc", {"bea", "Ben", "Anna"}, {"Dan", "Cleo"}},
      {"games", "desc", {"Anna", "Ben", "bea"}, {"Cleo", "Dan"}},
      {"week", "desc", {"Ben", "bea", "Anna"}, {"Cleo", "Dan"}},
      {"minutes", "asc", {"Anna", "bea", "Ben"}, {"Dan", "Cleo"}},
      {"last", "desc", {"Anna", "bea", "Ben"}, {"Dan", "Cleo"}},
      {"best", "asc", {"Ben", "bea", "Anna"}, {"Dan", "Cleo"}},
      {"comprehension", "asc", {"Ben", "bea", "Anna"}, {"Cleo", "Dan"}},
      {"days", "desc", {"Ben", "bea", "Anna"}, {"Dan", "Cleo"}},
      {"attention", "desc", {"Ben", "Anna", "bea"}, {"Cleo", "Dan"}},
      {"attention", "sideways", {"Anna", "bea", "Ben"}, {"Dan", "Cleo"}},
  };
  for (const Case& c : cases) {
    // The sort moves rows within their grade; the grades themselves keep their order, so index 0
    // stays grade 3 under all sorts.
    const ClassOverview o = MakeOverview(games, kToday, ParseOverviewSort(c.sort, c.order));
    EXPECT_EQ(Names(o.grades[0]), c.grade3) << c.sort << " " << c.order;
    EXPECT_EQ(Names(o.grades[1]), c.grade4) << c.sort << " " << c.order;
  }
}

TEST(ClassOverview, TheColumnHeadingsAreLinksAndTheCurrentSortIsMarked) {
  const OverviewSort sort = ParseOverviewSort("best", "asc");
  const std::string page = OverviewHtml(MakeOverview(Fixture(), kToday, sort), sort, "/teacher/class/K7M2Q9XD");
  for (const char* key : {"name", "games", "week", "minutes", "last", "best", "comprehension", "days", "attention"}) {
    // The sorted column's link turns its order round.
    const std::string order = std::string(key) == "best" ? "desc" : "asc";
    // The address stands in an attribute, so the & between its parameters is written as &amp;.
    EXPECT_NE(page.find("href=\"/teacher/class/K7M2Q9XD?sort=" + std::string(key) + "&amp;order=" + order + "\""),
              std::string::npos)
        << key;
  }
  // The attribute gives the order now in force, the link inside it the next one: ascending is
  // marked while the link asks for desc.
  EXPECT_NE(page.find("aria-sort=\"ascending\"><a href=\"/teacher/class/K7M2Q9XD?sort=best&amp;order=desc\""),
            std::string::npos);
  // With one sorted column, ascending, no heading may claim to be descending.
  EXPECT_EQ(page.find("aria-sort=\"descending\""), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST(ClassOverview, MarksShowASymbolAndAWordAndThePageSaysWhatTheyMean) {
  const std::string page = OverviewHtml(MakeOverview(Fixture(), kToday), {}, "/teacher/class/K7M2Q9XD");
  // Two marked children (Ben, Cleo), and the explanation once.
  std::size_t marks = 0;
  // The text looked for runs on to the next span, where the reason stands, so a flag without a
  // reason is not counted. Moving on by one keeps the search from finding the same hit again.
  for (std::size_t at = 0; (at = page.find("<span class=\"flag\">&#9873; help</span> <span", at)) != std::string::npos;
       ++at)
    ++marks;
  EXPECT_EQ(marks, 2u);
  EXPECT_NE(page.find("comprehension below 60 % over the last five games, or reading speed falling"),
            std::string::npos);
  EXPECT_NE(page.find("<span class=\"why\">comprehension below 60 %</span>"), std::string::npos);
  EXPECT_NE(page.find("<span class=\"why\">speed falling</span>"), std::string::npos);
  // The trend in words as well as the arrow; estimated minutes marked.
  EXPECT_NE(page.find("&#8593;</span><span class=\"vh\"> rising</span>"), std::string::npos);
  // The sign for "about" stands with minutes that were estimated; the fixture has one game this
  // week with its length logged, and all others need it.
  EXPECT_NE(page.find("&#8776;"), std::string::npos);
}

TEST(ClassOverview, AveragesPerGradeAndForTheClass) {
  const ClassOverview o = MakeOverview(Fixture(), kToday);
  // Each child counts once, however many games it played: the speeds 70 and 72 give 71 although
  // the first child has twice as many games.
  const OverviewAverage& g4 = o.grades[1].average;
  EXPECT_EQ(g4.children, 2u);
  EXPECT_FLOAT_EQ(g4.gamesAll, 3.0f);        // 4 and 2
  EXPECT_FLOAT_EQ(g4.lastSpeed, 71.0f);      // 70 and 72
  EXPECT_FLOAT_EQ(g4.bestSpeed, 81.0f);      // 90 and 72
  EXPECT_FLOAT_EQ(g4.daysSince, 5.0f);       // 1 and 9
  EXPECT_FLOAT_EQ(g4.comprehension, 90.0f);
  const OverviewAverage& all = o.average;
  EXPECT_EQ(all.children, 4u);
  EXPECT_FLOAT_EQ(all.gamesAll, (10 + 5 + 4 + 2) / 4.0f);
  // 11 / 4 = 2.75, which the page shows rounded to one decimal as 2.8.
  EXPECT_FLOAT_EQ(all.gamesWeek, (2 + 5 + 4 + 0) / 4.0f);
  // 308 / 4 = 77, the mean of each child's own mean over its last five games.
  EXPECT_FLOAT_EQ(all.comprehension, (80 + 48 + 90 + 90) / 4.0f);
  EXPECT_FLOAT_EQ(all.daysSince, (0 + 2 + 1 + 9) / 4.0f);
  const std::string page = OverviewHtml(o, {}, "/teacher/class/K7M2Q9XD");
  // The columns are checked in sequence: 4 and 0 games this week give 2.0, 4 and 2 in all give
  // 3.0. The label in each cell is part of the text looked for, so renaming a column breaks this
  // test.
  EXPECT_NE(page.find("average of grade 4</th><td data-label=\"games this week\">2.0</td>"
                      "<td data-label=\"games in all\">3.0</td>"),
            std::string::npos);
  EXPECT_NE(page.find("average of the class</th><td data-label=\"games this week\">2.8</td>"), std::string::npos);
}

TEST(ClassOverview, BrokenLinesAreSkippedAndCounted) {
  // An empty line counts as broken like any other text that is no game, so two of the four are
  // skipped and the good ones keep their order.
  std::vector<std::string> lines = {ProgressLogLine(Game("Anna", 3, kToday, 80, 70)), "not a game\r\n",
                                    ProgressLogLine(Game("Anna", 3, kToday, 80, 71)), ""};
  std::size_t skipped = 0;
  const std::vector<OverviewGame> games = OverviewGames(lines, skipped);
  EXPECT_EQ(games.size(), 2u);
  EXPECT_EQ(skipped, 2u);
  EXPECT_EQ(games[1].record.averageWpm, 71);
  ClassOverview o = MakeOverview(games, kToday);
  // MakeOverview sees the good games alone, so the caller has to carry the count over for the page
  // to mention it.
  o.skipped = skipped;
  EXPECT_NE(OverviewHtml(o, {}, "/c").find("2 lines of the log are not a game&#39;s and left out."), std::string::npos);
  // A class without games gets a sentence in place of a table.
  EXPECT_NE(OverviewHtml(MakeOverview({}, kToday), {}, "/c").find("No games yet"), std::string::npos);
}

// Names as the game writes them (code page 437 letters become UTF-8).
const std::vector<std::string> kHostileNames = {"<script>x</script>", "O\"Neil 'Jo'", "Tom & Jerry",
                                                "J\xC3\xA4n \xC3\xA9l\xC3\xB1"};

// All are in grade 2, which the links and FindChild below rely on.
std::vector<OverviewGame> HostileGames() {
  std::vector<OverviewGame> games;
  for (const std::string& name : kHostileNames) games.push_back({Game(name, 2, kToday, 90, 60), std::nullopt});
  return games;
}

// Shows merely that the raw forms are missing, which an empty page would satisfy too; the callers
// check beside it that the escaped forms are there. Looking for "<script" also means that these
// pages may have no script of their own. The name with accents has nothing to escape and is
// checked by the callers.
void ExpectEscaped(const std::string& page, const std::string& where) {
  EXPECT_EQ(page.find("<script"), std::string::npos) << where;
  EXPECT_EQ(page.find("O\"Neil"), std::string::npos) << where;
  EXPECT_EQ(page.find("'Jo'"), std::string::npos) << where;
  EXPECT_EQ(page.find("Tom & Jerry"), std::string::npos) << where;
}

TEST(ClassOverview, NamesAreEscapedOnEveryPage) {
  const std::string overview = OverviewHtml(MakeOverview(HostileGames(), kToday), {}, "/teacher/class/K7M2Q9XD");
  ExpectEscaped(overview, "overview");
  EXPECT_NE(overview.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(overview.find("O&quot;Neil &#39;Jo&#39;"), std::string::npos);
  EXPECT_NE(overview.find("Tom &amp; Jerry"), std::string::npos);
  // Letters beyond ASCII go into the text unchanged as UTF-8; in the link below each of their
  // bytes is percent-encoded, so the two bytes C3 A4 become %C3%A4.
  EXPECT_NE(overview.find(">J\xC3\xA4n \xC3\xA9l\xC3\xB1</a>"), std::string::npos);
  // The link to the child's page carries the name percent-encoded.
  EXPECT_NE(overview.find("/child?name=%3Cscript%3Ex%3C%2Fscript%3E&amp;grade=2\""), std::string::npos);
  EXPECT_NE(overview.find("/child?name=J%C3%A4n%20%C3%A9l%C3%B1&amp;grade=2\""), std::string::npos);

  for (const std::string& name : kHostileNames) {
    // Looked up by the raw name: escaping belongs to the page and not to the data.
    const std::optional<ChildProgress> child = FindChild(HostileGames(), name, 2);
    ASSERT_TRUE(child);
    const std::string page = ChildPageHtml(*child, kToday, "/teacher/class/K7M2Q9XD");
    ExpectEscaped(page, "child page of " + name);
    EXPECT_NE(page.find(HtmlEscape(name)), std::string::npos);
  }

  std::vector<std::string> lines;
  for (const OverviewGame& g : HostileGames()) lines.push_back(ProgressLogLine(g.record));
  // The class's name is a typed text as well, so it carries markup here and must come out escaped.
  const std::string report = ClassReportHtml(lines, "4<b>&", kToday);
  ExpectEscaped(report, "report.html");
  EXPECT_EQ(report.find("4<b>"), std::string::npos);
  EXPECT_NE(report.find("J\xC3\xA4n \xC3\xA9l\xC3\xB1"), std::string::npos);
}

TEST(ChildPage, ShowsTheChildsGamesTheWayBackAndTheRemoval) {
  const std::vector<OverviewGame> games = Fixture();
  EXPECT_FALSE(FindChild(games, "anna", 3));  // names exactly
  EXPECT_FALSE(FindChild(games, "Anna", 4));  // and the grade
  // Name and grade together make a child: the same name in another grade is somebody else, and
  // case matters here, unlike in the sort order.
  const std::optional<ChildProgress> anna = FindChild(games, "Anna", 3);
  ASSERT_TRUE(anna);
  EXPECT_EQ(anna->games.size(), 10u);
  // The last argument goes into the section as it is, without escaping, so the caller must hand
  // over finished HTML.
  const std::string page = ChildPageHtml(*anna, kToday, "/teacher/class/K7M2Q9XD", "<p>MISSED</p>");
  EXPECT_NE(page.find("<a href=\"/teacher/class/K7M2Q9XD\">"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"/teacher/class/K7M2Q9XD/remove?name=Anna&amp;grade=3\">Remove this child&#39;s data"),
            std::string::npos);
  EXPECT_NE(page.find("<section class=\"missed\" id=\"missed\">\n<p>MISSED</p></section>"), std::string::npos);
  // The report's own pieces: the card with the chart, a row for each game with its date.
  EXPECT_NE(page.find("<svg class=\"chart\""), std::string::npos);
  // The rows are numbered from 1 in the order of play, and each must equal what the report itself
  // would write for that game.
  for (std::size_t i = 0; i < anna->games.size(); ++i)
    EXPECT_NE(page.find(ProgressHtmlGameRow(i + 1, anna->games[i])), std::string::npos) << i;
  EXPECT_NE(page.find("2026-12-01"), std::string::npos);
  EXPECT_NE(page.find("Last game on 2026-12-17: today"), std::string::npos);
}

TEST(Downloads, FormulaCellsAreNeutralised) {
  // A text starting with =, +, -, @, a tab or a carriage return gets an apostrophe in front and is
  // put in quotes, so a spreadsheet reads it as text. Quotes inside are doubled: =a,"b" becomes
  // "'=a,""b""". A comma alone leads to plain quoting, and an = further inside changes nothing.
  struct Case {
    const char* text;
    const char* cell;
  } cases[] = {
      {"=1+1", "\"'=1+1\""}, {"+x", "\"'+x\""},   {"-x", "\"'-x\""},        {"@x", "\"'@x\""},
      {"\tx", "\"'\tx\""},   {"\rx", "\"'\rx\""}, {"=a,\"b\"", "\"'=a,\"\"b\"\"\""},
      {"Anna", "Anna"},      {"a,b", "\"a,b\""}, {"x=1", "x=1"},           {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NeutralisedCsvField(c.text), c.cell) << c.text;
}

TEST(Downloads, TheCsvIsTheGamesLogWithFormulasNeutralised) {
  const char kBom[] = "\xEF\xBB\xBF";
  std::vector<std::string> lines;
  std::string expected = std::string(kBom) + kProgressLogHeader + "\r\n";
  // Ordinary names: the game's own bytes, in the order they came.
  for (const char* name : {"Zoe", "Anna", "J\xC3\xA4n", "Li, Mo"}) {
    // The name with a comma is already quoted by ProgressLogLine and must come through as it is,
    // not quoted a second time.
    lines.push_back(ProgressLogLine(Game(name, 3, kToday, 80, 70)));
    expected += lines.back();
  }
  EXPECT_EQ(ClassProgressCsv(lines), expected);
  for (const char* name : {"=1+1", "+x", "-x", "@x"}) {
    const std::string line = ProgressLogLine(Game(name, 3, kToday, 80, 70));
    const std::string csv = ClassProgressCsv({line});
    std::string want = line;
    // The name is replaced where it first occurs. The date before it has - and + too, but followed
    // by digits, so the search lands on the name: +x becomes "'+x".
    want.replace(want.find(name), std::string(name).size(), "\"'" + std::string(name) + "\"");
    EXPECT_EQ(csv, std::string(kBom) + kProgressLogHeader + "\r\n" + want) << name;
  }
}

TEST(Downloads, TheReportIsTheCommandsPage) {
  servertest::Scratch scratch;
  std::string log = std::string("\xEF\xBB\xBF") + kProgressLogHeader + "\r\n";
  std::vector<std::string> lines;
  for (const OverviewGame& g : Fixture()) {
    lines.push_back(ProgressLogLine(g.record));
    log += lines.back();
  }
  {
    // The block closes the file before the command reads it, and binary mode keeps the CR LF and
    // the byte order mark as they are.
    std::ofstream out(scratch.path() / "PROGRESS.CSV", std::ios::binary);
    out << log;
  }
  const std::string html = (scratch.path() / "report.html").string();
  // The command gets the folder and finds PROGRESS.CSV in it; the page it writes is compared byte
  // for byte with the one made in memory.
  const ProgressRun run = RunProgressCommand({scratch.path().string(), "--html", html}, 80);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string source = (scratch.path() / "PROGRESS.CSV").string();
  EXPECT_EQ(ProgressHtmlOfLog(log, source, LocalToday()), servertest::ReadAll(html));
  // The class report is the same page over the same log, with the class named in place of the
  // file's path. It takes the lines without mark and header, which the log here has in front.
  EXPECT_EQ(ClassReportHtml(lines, "4B", LocalToday()), ProgressHtmlOfLog(log, "PROGRESS.CSV of class 4B", LocalToday()));
}

}  // namespace
}  // namespace rs

// ---- The pages on the real server ------------------------------------------

#include <httplib.h>

#include <memory>
#include <regex>

namespace rs {
namespace {

using namespace servertest;

// Shared by both teachers: AddTeacher sets it and Session logs in with it, so the two must not
// drift apart.
const std::string kPassword = "correct horse 7";

// Sets up two teachers with one class each and then starts the real server on that data. Tests log
// in with Session, hand the result to Get, and use Play to store games. What happens without a
// login or with another teacher's class can be tested because both classes exist.
class OverviewPages : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = scratch_.path() / "data";
    // The order matters: a class names its teacher, so the teachers come first, and the server
    // starts last on a folder that already holds them all.
    ASSERT_EQ(AddTeacher("Ms Berg"), 0);
    ASSERT_EQ(AddTeacher("Mr Dahl"), 0);
    mine_ = NewClass("4B", "Ms Berg");
    theirs_ = NewClass("5C", "Mr Dahl");
    server_ = std::make_unique<ServerProcess>(data_, scratch_.path() / "site", scratch_.path() / "err.txt");
    ASSERT_GT(server_->port(), 0) << server_->first_line() << ReadAll(scratch_.path() / "err.txt");
  }

  int AddTeacher(const std::string& name) {
    const fs::path file = scratch_.path() / "password.txt";
    {
      // The block closes the file, so the password is on disk before the shell reads it.
      std::ofstream out(file, std::ios::binary);
      out << kPassword << "\n";
    }
    // The password reaches the program through its standard input. After -c the first argument is
    // $0, here the file, and the rest are $@, the command; names with spaces stay whole through
    // the quotes. Thanks to exec the status returned is that of the server program itself.
    return RunProgram({"/bin/sh", "-c", "exec \"$@\" < \"$0\"", file.string(), RS_SERVER_BINARY, "--data",
                       data_.string(), "--add-teacher", name})
        .status;
  }

  std::string NewClass(const std::string& name, const std::string& teacher) {
    const Ran made =
        RunProgram({RS_SERVER_BINARY, "--data", data_.string(), "--new-class", name, "--teacher", teacher});
    std::smatch m;
    // The code is read from what the program prints. If none is found the result is empty, and the
    // tests' addresses would then name no class.
    return std::regex_search(made.out, m, std::regex("Class code: ([0-9A-Z]{8})")) ? std::string(m[1]) : "";
  }

  // A client does not follow redirects unless told to, which is why Session can see the 303 of the
  // login.
  httplib::Client Http() {
    httplib::Client c("127.0.0.1", server_->port());
    c.set_connection_timeout(2, 0);
    c.set_read_timeout(10, 0);
    return c;
  }

  std::string Session(const std::string& name) {
    // Logs in with the form's fields and takes the hex digits of the session from the cookie. If
    // the request fails or sets no cookie, the test is marked as failed or the result is empty,
    // and pages asked for with it answer as for nobody.
    const httplib::Result r = Http().Post("/teacher/login", httplib::Params{{"name", name}, {"password", kPassword}});
    EXPECT_TRUE(r && r->status == 303);
    std::smatch m;
    const std::string header = r ? r->get_header_value("Set-Cookie") : "";
    return std::regex_search(header, m, std::regex("rs_session=([0-9a-f]+)")) ? std::string(m[1]) : "";
  }

  // An empty session sends the cookie without a value, which is how a test asks for a page without
  // being logged in.
  httplib::Result Get(const std::string& path, const std::string& session) {
    return Http().Get(path.c_str(), {{"Cookie", "rs_session=" + session}});
  }

  // Sends a game's line as a device does.
  void Play(const std::string& code, const std::string& line) {
    // Each call counts games_ up for a new id, so that two equal lines are still two games and the
    // answer is 201. The assertions are allowed here because the method returns nothing.
    const httplib::Result r =
        Http().Post(("/api/class/" + code + "/log").c_str(), {{"X-Game-Id", "game-id-" + std::to_string(++games_)}},
                    line, "text/csv");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 201) << r->body;
  }

  // Declared before the server so that it is destroyed after it: the process ends while its data
  // folder is still there.
  Scratch scratch_;
  fs::path data_;
  std::string mine_, theirs_;
  std::unique_ptr<ServerProcess> server_;
  int games_ = 0;
};

TEST_F(OverviewPages, OnlyTheClasssTeacherSeesThem) {
  const std::string berg = Session("Ms Berg");
  // The empty rest is the overview itself. The class has no games, yet the child's address answers
  // 401 or 403 and not "no such child": the right to see the class is settled before anything is
  // looked up in it.
  for (const std::string rest : {"", "/child?name=Anna&grade=3", "/downloads", "/PROGRESS.CSV", "/report.html"}) {
    const httplib::Result none = Get("/teacher/class/" + mine_ + rest, "");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 401) << rest;
    // Without a login the answer carries the login form along with the 401.
    EXPECT_NE(none->body.find("action=\"/teacher/login\""), std::string::npos) << rest;
    const httplib::Result other = Get("/teacher/class/" + theirs_ + rest, berg);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 403) << rest;
    // A code that belongs to no class gives 404, unlike the 403 for a class of another teacher.
    const httplib::Result missing = Get("/teacher/class/00000000" + rest, berg);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404) << rest;
  }
}

TEST_F(OverviewPages, TheOverviewChildPageAndDownloadsOfTheClass) {
  const std::vector<std::string> names = {"Anna", "<script>x</script>", "=1+1", "J\xC3\xA4n & \"Co\""};
  std::vector<std::string> lines;
  for (const std::string& name : names) {
    // Dated by the real clock and not by kToday, since the server works with its own date. The
    // lines are kept to compare the downloads with later.
    lines.push_back(ProgressLogLine(Game(name, 3, LocalToday(), 80, 70)));
    Play(mine_, lines.back());
  }
  const std::string berg = Session("Ms Berg");

  const httplib::Result overview = Get("/teacher/class/" + mine_ + "?sort=games&order=desc", berg);
  ASSERT_TRUE(overview);
  ASSERT_EQ(overview->status, 200);
  // The pages hold children's data, so browsers are told not to keep a copy, and not to show the
  // page inside another site's frame.
  EXPECT_EQ(overview->get_header_value("Cache-Control"), "no-store");
  EXPECT_EQ(overview->get_header_value("X-Frame-Options"), "DENY");
  EXPECT_NE(overview->get_header_value("Content-Type").find("text/html"), std::string::npos);
  // The page was asked for in descending order, so the heading says so and its link offers asc.
  EXPECT_NE(overview->body.find("aria-sort=\"descending\"><a href=\"/teacher/class/" + mine_ + "?sort=games&amp;order=asc\""),
            std::string::npos);
  ExpectEscaped(overview->body, "overview");
  EXPECT_NE(overview->body.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(overview->body.find("J\xC3\xA4n &amp; &quot;Co&quot;"), std::string::npos);

  // Each name's link leads to the child's page.
  for (const std::string& name : names) {
    // Two layers: ChildQuery percent-encodes the name for the address, and HtmlEscape then turns
    // the & between the parameters into &amp; for the attribute. The request below uses the
    // address without the second layer, as a browser would.
    const std::string href = "/teacher/class/" + mine_ + "/child?" + ChildQuery(name, 3);
    EXPECT_NE(overview->body.find("href=\"" + HtmlEscape(href) + "\""), std::string::npos) << name;
    const httplib::Result child = Get(href, berg);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->status, 200) << name;
    EXPECT_NE(child->body.find(HtmlEscape(name)), std::string::npos) << name;
    EXPECT_NE(child->body.find("<svg class=\"chart\""), std::string::npos) << name;
    ExpectEscaped(child->body, "child page of " + name);
  }
  // Another grade, another case, no grade and a grade that is no number all get the same 404 as a
  // child that does not exist.
  for (const std::string query : {"name=Anna&grade=4", "name=anna&grade=3", "name=Anna", "name=Anna&grade=x"}) {
    const httplib::Result child = Get("/teacher/class/" + mine_ + "/child?" + query, berg);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->status, 404) << query;
  }

  const httplib::Result downloads = Get("/teacher/class/" + mine_ + "/downloads", berg);
  ASSERT_TRUE(downloads);
  EXPECT_EQ(downloads->status, 200);
  EXPECT_NE(downloads->body.find("href=\"/teacher/class/" + mine_ + "/PROGRESS.CSV\""), std::string::npos);
  EXPECT_NE(downloads->body.find("href=\"/teacher/class/" + mine_ + "/report.html\""), std::string::npos);

  const httplib::Result csv = Get("/teacher/class/" + mine_ + "/PROGRESS.CSV", berg);
  ASSERT_TRUE(csv);
  EXPECT_EQ(csv->status, 200);
  // The file's name carries the class code, so downloads of several classes do not overwrite each
  // other.
  EXPECT_EQ(csv->get_header_value("Content-Disposition"), "attachment; filename=\"PROGRESS-" + mine_ + ".csv\"");
  EXPECT_EQ(csv->get_header_value("Cache-Control"), "no-store");
  // The same bytes as from the function itself, in the order the games were sent.
  EXPECT_EQ(csv->body, ClassProgressCsv(lines));
  // The commas on both sides pin it to the name's column, with grade 3 behind it; the line below
  // rules out the bare form.
  EXPECT_NE(csv->body.find(",\"'=1+1\",3,"), std::string::npos);
  EXPECT_EQ(csv->body.find(",=1+1,"), std::string::npos);

  const httplib::Result report = Get("/teacher/class/" + mine_ + "/report.html", berg);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->status, 200);
  // The server passes on the class's name and today's date, so the page equals the one made here
  // from the same lines.
  EXPECT_EQ(report->body, ClassReportHtml(lines, "4B", LocalToday()));
  ExpectEscaped(report->body, "report.html");
}

}  // namespace
}  // namespace rs
