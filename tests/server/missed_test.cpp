// A game's missed sentences in a class: the real readsprint-server on
// 127.0.0.1 over SQLite in a scratch folder and over PostgreSQL, and the
// game's class client
// sending them under the game's id beside its line of the log; the store
// keeps them once, a device keeps them while the server is down, and the
// child's page piece shows them escaped.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "classroom/ClassAddress.h"
#include "classroom/ClassClient.h"
#include "classroom/NativeTransport.h"
#include "console/CodePage437.h"
#include "results/MissedLog.h"
#include "results/ProgressLog.h"
#include "server/dashboard/MissedSentences.h"
#include "server/store/ClassStore.h"
#include "shell/screen/Game.h"
#include "tests/server/ServerHarness.h"
#include "tests/server/TestStores.h"
#include "virtual/VirtualConsole.h"

namespace fs = std::filesystem;
using namespace rs::servertest;

namespace {

// The plain code goes to the store, the relay and the clients; kTyped is the same eight characters
// with a dash after the fourth. The tests put the dashed form into URLs and on the command line,
// so the server must find the class under either.
const std::string kCode = "M1SSED00";
const std::string kTyped = "M1SS-ED00";

// The lines of MISSED.CSV of one game of `name` in grade 3 at `when`:
// `missed` sentence numbers, each shown "THE CAT n SAT." and answered
// "THE DOG SAT." (odd ones) or not in time (even ones).
std::string MissedLines(const std::string& name, const std::string& when, std::vector<int> missed,
                        bool readingCheck = true, int seconds = 95) {
  // The base holds what all lines of one game share; the loop copies it and fills in the sentence,
  // so the lines differ in those fields alone.
  rs::MissedRecord base;
  base.when = when;
  base.name = name;
  base.grade = 3;
  base.readingCheck = readingCheck;
  base.seconds = seconds;
  std::vector<rs::MissedRecord> records;
  for (int n : missed) {
    rs::MissedRecord r = base;
    r.sentence = n;
    r.shown = "THE CAT " + std::to_string(n) + " SAT.";
    r.chosen = n % 2 == 1 ? "THE DOG SAT." : "";
    records.push_back(r);
  }
  // A game with nothing missed still gives one line, the bare base record. So MissedLines(..., {})
  // stands for "played, nothing missed" and not for "no game".
  if (records.empty()) records.push_back(base);
  return rs::MissedLogLines(records);
}

// Runs each test once for each kind of store. SetUp makes the class but starts no server: a test
// that needs one calls Start(), and the tests of the store and the page piece open the database
// directly. Clients talk through relay_, which Start() points at the current port, so one client
// can live through a restart.
class ClassMissed : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    site_ = scratch_.path() / "site";
    fs::create_directories(site_);
    std::ofstream(site_ / "index.html") << "<!doctype html><title>Read Sprint</title>\n";
    // A fatal failure in SetUp skips the test body, so no test runs on a store that has no
    // location.
    ASSERT_FALSE(Database().empty());
    rs::ClassStore store(Database());
    // The code maker returns the fixed kCode, so the tests can name the class in advance. The
    // store object ends with SetUp, before a server opens the same database.
    ASSERT_TRUE(store.AddClass("4B", ShippedTable(), [] { return kCode; }));
  }
  // TearDown runs before the members are destroyed, so the server is let go while its database and
  // scratch folder still exist.
  void TearDown() override { server_.reset(); }

  // The SQLite file or the PostgreSQL database's URL.
  std::string Database() const { return store_.location(); }
  // May be called again after a stop. The old process object goes first, as make_unique would
  // otherwise build the new one while the old still exists. The relay is set last, once the new
  // port is known. A failed assertion leaves this helper but not the calling test.
  void Start() {
    server_.reset();
    server_ = std::make_unique<ServerProcess>(store_.Args(), site_, scratch_.path() / "server.err");
    ASSERT_NE(server_->port(), 0) << "the server's first line: " << server_->first_line();
    relay_.To(server_->port());
  }
  // Makes a new client for the port of the moment, so a test must have called Start() first. The
  // timeouts of 2 and 5 seconds turn a server that hangs into a failed test.
  httplib::Client Http() {
    httplib::Client c("127.0.0.1", server_->port());
    c.set_connection_timeout(2, 0);
    c.set_read_timeout(5, 0);
    return c;
  }
  // What the command line writes: --log or --missed.
  std::string Written(const std::string& option) {
    // Runs the server program on the same database, also while the server process is up. A failing
    // run is recorded with its error text, and what it printed is still returned for the caller to
    // compare.
    const Ran run = store_.Run({option, kTyped});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  }
  // Byte order mark, column names and CR LF: this alone is the export of a class without lines,
  // and every expected export starts with it.
  static std::string Header(const char* header) { return "\xEF\xBB\xBF" + std::string(header) + "\r\n"; }

  // Must stay the first member: store_ takes its folder from it when it is built, and members are
  // destroyed in reverse order, so the folder outlasts the store and the server.
  Scratch scratch_;
  fs::path site_;
  TestStore store_{GetParam(), scratch_.path() / "data"};
  std::unique_ptr<ServerProcess> server_;
  Relay relay_{kCode};
};

TEST_P(ClassMissed, AGamesLinesAreStoredOnceThoughSentTwice) {
  Start();
  const std::string lines = MissedLines("Anna", "2026-03-02T09:15:00+01:00", {3, 8});
  for (int i = 0; i < 2; ++i) {
    auto r = Http().Post("/api/class/" + kTyped + "/missed", {{"X-Game-Id", "GAME0000000001"}}, lines,
                         "application/octet-stream");
    ASSERT_TRUE(r);
    // The game id decides: the first send is stored with 201, the second under the same id is
    // answered 200 and adds nothing. The client can therefore repeat a send whose answer it never
    // got.
    EXPECT_EQ(r->status, i == 0 ? 201 : 200);
    EXPECT_EQ(r->body, i == 0 ? R"({"stored":true})" : R"({"already":true,"stored":false})");
  }
  // The game's client: its line and then its missed sentences, once each
  // (the second send of the same game is a retry of the device's own).
  Scratch device;
  rs::ClassClient client(relay_, kCode, device.path().string());
  const std::string line = GameLine("Ben", 3, 99);
  const std::string none = MissedLines("Ben", "2026-03-02T09:15:00+01:00", {});
  EXPECT_TRUE(client.SendGame(line, none));
  EXPECT_EQ(client.Waiting(), 0);
  // The lines come out in the order they were stored, and the game with nothing missed has its
  // line too. The log below holds one game, because the first child's missed sentences were posted
  // without a line of the log: the two are stored apart.
  EXPECT_EQ(Written("--missed"), Header(rs::kMissedLogHeader) + lines + none);
  EXPECT_EQ(Written("--log"), Header(rs::kProgressLogHeader) + line);
}

// Goes the whole way from the game's state through LogFinishedGame and the client to the stored
// text, so it fixes which field of the state ends up in which column.
TEST_P(ClassMissed, AFinishedGameInAClassSendsItsLineAndItsMissedSentences) {
  Start();
  Scratch device;
  rs::ClassClient client(relay_, kCode, device.path().string());
  rs::VirtualConsole vc;
  // The last number is the clock's offset in minutes: 60 becomes the +01:00 of the time stamp.
  vc.SetCalendar({2026, 11, 5, 14, 3, 9, 60});
  rs::Game g(vc.console(), device.path().string());
  // The game keeps a plain pointer, so the client is declared before the game and outlives it.
  g.classFolder = &client;
  rs::GameState& s = g.st;
  // One byte in the game becomes the two bytes C3 B6 in the stored lines. The escape ends before
  // the R because R is no hex digit; a following A to F or digit would be read into it.
  s.PlayerName = "J\x94RG";  // JÖRG in the PC's letters
  s.Grade = 3;
  s.SentenceNumber = 15;
  s.SentencesRead = 15;
  // 13 of 15 is 86.66... %, and the log shows 86.6: the tenths are cut off, not rounded.
  s.CorrectAnswers = 13;
  // 900 over 15 sentences gives the average speed of 60 in the log line, next to the start speed
  // 60 and the last speed 66.
  s.WpmTotal = 900;
  s.StartWpm = 60;
  s.Wpm = 66;
  s.Score = 480.0f;
  s.ReadingCheck = true;
  s.FirstShownAt = 0;
  // 125,400 ms after the first sentence appeared is logged as 125 whole seconds.
  s.LastAnswerAt = 125'400 * rs::kNanosPerMilli;
  // Two entries, matching the 15 - 13 wrong answers. The empty answer of the second means not in
  // time and leaves the last column of its line empty.
  s.MissedSentences = {{6, "J\x94RG SAT ON A MAT.", "J\x94RG SAT ON A HAT."}, {11, "A DOG RAN.", ""}};
  rs::LogFinishedGame(g);
  EXPECT_FALSE(g.lastGameWaiting);
  EXPECT_EQ(client.Waiting(), 0);
  const std::string game = "2026-11-05T14:03:09+01:00,J\xC3\xB6RG,3,";
  EXPECT_EQ(Written("--log"), Header(rs::kProgressLogHeader) + game + "15,13,86.6,60,66,60,480\r\n");
  EXPECT_EQ(Written("--missed"), Header(rs::kMissedLogHeader) + game + "ON,125,6,J\xC3\xB6RG SAT ON A MAT.,J\xC3\xB6RG SAT ON A HAT.\r\n" +
                                     game + "ON,125,11,A DOG RAN.,\r\n");
}

TEST_P(ClassMissed, BrokenLinesAreRefusedWithOneLineAndNothingIsStored) {
  Start();
  const std::string good = MissedLines("Anna", "2026-03-02T09:15:00+01:00", {3});
  std::string seventeen;
  // Each line is valid by itself, so the refusal can only come from their number, one above the
  // limit of 16.
  for (int i = 0; i < 17; ++i) seventeen += good;
  // Each row breaks one thing in an otherwise good request. "<script>" has exactly 8 characters,
  // so its characters and not its length are refused; the unknown code has the right form but no
  // class. An empty answer, as for the body of 9000 bytes, means the text is not compared, though
  // it must still be one line of plain text.
  const struct {
    std::string code;
    httplib::Headers headers;
    std::string body;
    int status;
    std::string answer;
  } cases[] = {
      {kCode, {{"X-Game-Id", "GAME00000002"}}, "2026-03-02T09:15:00+01:00,Anna,9,ON,95,3,A.,B.\r\n", 400,
       "Not a game's lines of MISSED.CSV: line 1: the grade is not 1 to 6.\n"},
      {kCode, {{"X-Game-Id", "GAME00000002"}}, good.substr(0, good.size() - 2), 400,
       "Not a game's lines of MISSED.CSV: line 1 does not end CR LF.\n"},
      {kCode, {{"X-Game-Id", "GAME00000002"}}, seventeen, 400,
       "Not a game's lines of MISSED.CSV: more than 16 lines.\n"},
      {kCode, {{"X-Game-Id", "GAME00000002"}}, std::string(9000, 'x'), 413, ""},
      {kCode, {}, good, 400, "A game's missed sentences need the header X-Game-Id.\n"},
      {kCode, {{"X-Game-Id", "<script>"}}, good, 400,
       "The header X-Game-Id is not 8 to 64 letters, digits, '_' or '-'.\n"},
      {"ZZZZZZZZ", {{"X-Game-Id", "GAME00000002"}}, good, 404, "No class has this code.\n"},
  };
  for (const auto& c : cases) {
    auto r = Http().Post("/api/class/" + c.code + "/missed", c.headers, c.body, "application/octet-stream");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << c.body.substr(0, 60);
    EXPECT_EQ(std::count(r->body.begin(), r->body.end(), '\n'), 1) << r->body;
    if (!c.answer.empty()) {
      EXPECT_EQ(r->body, c.answer);
    }
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; charset=utf-8");
  }
  // Checked once after all cases: a line stored from any of them would show up behind the header.
  EXPECT_EQ(Written("--missed"), Header(rs::kMissedLogHeader));
}

TEST_P(ClassMissed, TheyWaitWhileTheServerIsDownAndGoWhenItIsBack) {
  Start();
  server_->Stop();  // the port no longer answers
  Scratch device;
  rs::ClassClient client(relay_, kCode, device.path().string());
  const std::string line1 = GameLine("Cleo", 3, 2500);
  const std::string missed1 = MissedLines("Cleo", "2026-03-02T09:15:00+01:00", {1, 2, 15});
  const std::string line2 = GameLine("Dan", 3, 900);
  const std::string missed2 = MissedLines("Dan", "2026-03-02T09:15:00+01:00", {});
  EXPECT_FALSE(client.SendGame(line1, missed1));
  EXPECT_FALSE(client.SendGame(line2, missed2));
  // A game waits with two files, its line and its missed sentences, but counts once: two games
  // give 2, not 4.
  EXPECT_EQ(client.WaitingGames(), 2);
  EXPECT_EQ(client.Waiting(), 2);
  // Each game's two files, under one id.
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(device.path())) files.push_back(e.path().filename().string());
  // A directory is listed in no fixed order. Sorted by name, the first MISSED- file is that of the
  // game sent first, as its content below shows.
  std::sort(files.begin(), files.end());
  // Must be an assertion that stops the test: the search below dereferences its result, which
  // would be the end of the list if no such file existed.
  ASSERT_EQ(std::count_if(files.begin(), files.end(), [](const std::string& f) { return f.rfind("MISSED-", 0) == 0; }),
            2);
  const std::string firstMissed = *std::find_if(files.begin(), files.end(),
                                                [](const std::string& f) { return f.rfind("MISSED-", 0) == 0; });
  // Cutting the 7 characters of "MISSED-" leaves the part of the name that both files of a game
  // share.
  EXPECT_TRUE(fs::exists(device.path() / ("GAME-" + firstMissed.substr(7))));
  EXPECT_EQ(ReadAll(device.path() / firstMissed), missed1);

  Start();
  // SendWaiting returns how many games still wait. The same client reaches the new server process,
  // since Start() has pointed the relay at its port.
  EXPECT_EQ(client.SendWaiting(), 0);
  EXPECT_EQ(client.SendWaiting(), 0);  // nothing is sent twice
  // The waiting games went in the order they were played, the oldest first.
  EXPECT_EQ(Written("--log"), Header(rs::kProgressLogHeader) + line1 + line2);
  EXPECT_EQ(Written("--missed"), Header(rs::kMissedLogHeader) + missed1 + missed2);
  for (const auto& e : fs::directory_iterator(device.path())) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name.rfind("GAME-", 0) != 0 && name.rfind("MISSED-", 0) != 0) << name;
  }
}

TEST_P(ClassMissed, LinesTheServerRefusesAreKeptAsideAndHoldNothingUp) {
  Start();
  Scratch device;
  rs::ClassClient client(relay_, kCode, device.path().string());
  // MAYBE stands where ON or OFF belongs, so the server refuses these lines, while the game's line
  // of the log is a good one.
  const std::string broken = "2026-03-02T09:15:00+01:00,Eve,3,MAYBE,95,,,\r\n";
  // True although the missed sentences are refused: a refusal is final, so nothing is left waiting
  // and the next game goes straight through.
  EXPECT_TRUE(client.SendGame(GameLine("Eve", 3, 10), broken));
  const std::string next = MissedLines("Fay", "2026-03-02T09:15:00+01:00", {4});
  EXPECT_TRUE(client.SendGame(GameLine("Fay", 3, 20), next));
  EXPECT_EQ(client.Waiting(), 0);
  int refused = 0;
  for (const auto& e : fs::directory_iterator(device.path()))
    if (e.path().filename().string().rfind("REFUSED-MISSED-", 0) == 0) {
      ++refused;
      // The file set aside keeps the refused bytes unchanged.
      EXPECT_EQ(ReadAll(e.path()), broken);
    }
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(Written("--missed"), Header(rs::kMissedLogHeader) + next);
}

TEST_P(ClassMissed, AVersion2DatabaseIsBroughtUpToDateKeepingItsData) {
  const std::string line = GameLine("Gus", 3, 321);
  {
    // The inner block closes this store before the tables are changed underneath it.
    rs::ClassStore store(Database());
    const auto c = store.FindClass(kCode);
    ASSERT_TRUE(c);
    ASSERT_TRUE(store.AddGame(c->id, "GAME00000007", line));
  }
  // The layout as the version before this one left it.
  store_.Sql("DROP TABLE missed; DROP TABLE wrong_codes; UPDATE schema_version SET version = 2");

  {
    // Opening the store is what brings the layout up to date; the test calls nothing else for it.
    rs::ClassStore store(Database());
    const auto c = store.FindClass(kCode);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name, "4B");
    EXPECT_EQ(store.GameLines(c->id), std::vector<std::string>{line});
    const std::string missed = MissedLines("Gus", "2026-03-02T09:15:00+01:00", {5});
    // The game id already belongs to a line of the log, yet its missed sentences are new: repeats
    // are looked for within each kind. The second call finds them stored and returns false.
    EXPECT_TRUE(store.AddMissed(c->id, "GAME00000007", missed));
    EXPECT_FALSE(store.AddMissed(c->id, "GAME00000007", missed));
    EXPECT_EQ(store.MissedLines(c->id), std::vector<std::string>{missed});
  }
  EXPECT_EQ(store_.Sql("SELECT version FROM schema_version"), std::to_string(rs::ClassStore::kSchemaVersion) + ";");
}

TEST_P(ClassMissed, AChildsLastFiveGamesComeLatestFirstWithTheirSeconds) {
  rs::ClassStore store(Database());
  const auto c = store.FindClass(kCode);
  ASSERT_TRUE(c);
  // Seven games of Hana in grade 3, stored out of their order of play, one
  // of a Hana in another grade and one of another child.
  const int order[] = {3, 1, 7, 2, 6, 4, 5};
  // Every value follows from the day, so a result shows which game it is: day 4 is HANA0004 on
  // 2026-03-04 with sentence 4 missed and 60 + 4 = 64 seconds.
  for (int day : order)
    ASSERT_TRUE(store.AddMissed(c->id, "HANA000" + std::to_string(day),
                                MissedLines("Hana", "2026-03-0" + std::to_string(day) + "T09:15:00+01:00",
                                            {day}, day % 2 == 0, 60 + day)));
  std::string other = MissedLines("Hana", "2026-03-09T09:15:00+01:00", {9});
  // The first ",3," of the line is the grade, as the date and the name before it hold none.
  other.replace(other.find(",3,"), 3, ",4,");
  ASSERT_TRUE(store.AddMissed(c->id, "HANA4GRADE", other));
  ASSERT_TRUE(store.AddMissed(c->id, "IVAN0001", MissedLines("Ivan", "2026-03-09T09:15:00+01:00", {})));

  const auto games = store.ChildMissed(c->id, "Hana", 3, 5);
  ASSERT_EQ(games.size(), 5u);
  for (std::size_t i = 0; i < games.size(); ++i) {
    // Day 7 comes first and day 3 last; days 1 and 2 fall outside the limit of five.
    const int day = 7 - static_cast<int>(i);
    EXPECT_EQ(games[i].gameId, "HANA000" + std::to_string(day));
    ASSERT_EQ(games[i].lines.size(), 1u);
    EXPECT_EQ(games[i].lines[0].sentence, day);
  }
  const auto seconds = store.GameSeconds(c->id);
  // Seven games and the two others: the lengths cover the whole class. The key is time, name and
  // grade together, so the same child and time under grade 4 finds nothing.
  EXPECT_EQ(seconds.size(), 9u);
  EXPECT_EQ(seconds.at({"2026-03-04T09:15:00+01:00", "Hana", 3}), 64);
  EXPECT_EQ(seconds.at({"2026-03-09T09:15:00+01:00", "Ivan", 3}), 95);
  EXPECT_EQ(seconds.count({"2026-03-09T09:15:00+01:00", "Ivan", 4}), 0u);
}

TEST_P(ClassMissed, ThePagePieceEscapesEveryText) {
  rs::ClassStore store(Database());
  const auto c = store.FindClass(kCode);
  ASSERT_TRUE(c);
  EXPECT_EQ(rs::MissedSentencesHtml(store, c->id, "Hana", 3),
            "<section class=\"missed\">\n<h2>Missed sentences</h2>\n"
            "<p>No missed sentences recorded yet.</p>\n</section>\n");

  // A name as a child may type it, with letters of the PC character set.
  const std::string name = "<script>\"&'" + rs::Cp437ToUtf8("\x8E\x81");
  rs::MissedRecord r;
  r.when = "2026-03-02T09:15:00+01:00";
  r.name = name;
  r.grade = 2;
  r.readingCheck = true;
  r.seconds = 101;
  r.sentence = 4;
  r.shown = name + " SAW <b>A</b> \"CAT\" & 'DOG'.";
  r.chosen = "</td><img src=x>";
  // Copied before it is changed, so both sentences share time, name and length and are stored as
  // one game.
  rs::MissedRecord late = r;
  late.sentence = 9;
  late.shown = "A HEN RAN.";
  late.chosen = "";
  ASSERT_TRUE(store.AddMissed(c->id, "GAME00000042", rs::MissedLogLines({r, late})));
  rs::MissedRecord none = r;
  none.when = "2026-03-01T10:00:00+01:00";
  none.readingCheck = false;
  // Sentence 0 with empty texts is the record of a game with nothing missed. It still counts among
  // the "last 2 games" and keeps the 101 seconds copied from r.
  none.sentence = 0;
  none.shown = none.chosen = "";
  ASSERT_TRUE(store.AddMissed(c->id, "GAME00000041", rs::MissedLogLines({none})));

  const std::string html = rs::MissedSentencesHtml(store, c->id, name, 2);
  // Pieces taken from the name and the two texts that the page's own markup does not contain, so
  // one hit means a text went in unescaped.
  for (const char* raw : {"<script>", "<b>", "</td><img", "\"&'", "\"CAT\""})
    EXPECT_EQ(html.find(raw), std::string::npos) << raw << " in " << html;
  const std::string escapedName = "&lt;script&gt;&quot;&amp;&#39;\xC3\x84\xC3\xBC";
  EXPECT_NE(html.find("<p>The sentences " + escapedName + " (grade 2) answered wrongly or not in time in the last 2 games"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<tr><td>4</td><td>" + escapedName +
                      " SAW &lt;b&gt;A&lt;/b&gt; &quot;CAT&quot; &amp; &#39;DOG&#39;.</td>"
                      "<td>&lt;/td&gt;&lt;img src=x&gt;</td></tr>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<tr><td>9</td><td>A HEN RAN.</td><td><em>not in time</em></td></tr>"), std::string::npos);
  // The latest game first; the one with nothing missed says so.
  const std::size_t latest = html.find("<h3>2026-03-02 09:15</h3>\n<p>Reading check on, 101 seconds, 2 sentences missed.</p>");
  const std::size_t earlier = html.find("<h3>2026-03-01 10:00</h3>\n<p>Reading check off, 101 seconds, 0 sentences missed.</p>");
  // Both are checked before they are compared: npos is the largest value, so a missing earlier
  // game would pass the comparison below.
  EXPECT_NE(latest, std::string::npos) << html;
  EXPECT_NE(earlier, std::string::npos) << html;
  EXPECT_LT(latest, earlier);
}

INSTANTIATE_TEST_SUITE_P(Stores, ClassMissed, EachStore(), StoreName);

// A server from before missed sentences (on 127.0.0.1, answering the log
// and nothing about them): the missed sentences wait on the device, and
// the games after them still go.
TEST(ClassMissedOlderServer, MissedSentencesItCannotTakeHoldNoGameUp) {
  httplib::Server older;
  std::mutex mutex;
  std::vector<std::string> log;
  older.Post("/api/class/([^/]+)/log", [&](const httplib::Request& req, httplib::Response& res) {
    // The handler runs on a thread of the server, so adding to the log needs the lock.
    std::lock_guard lock(mutex);
    log.push_back(req.body);
    res.status = 201;
    res.set_content(R"({"stored":true})", "application/json");
  });
  const int port = older.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  // From here to the join the test uses checks that do not return, because destroying a running
  // std::thread would end the whole program.
  std::thread serving([&] { older.listen_after_bind(); });

  Scratch device;
  rs::ClassAddress address;
  address.host = "127.0.0.1";
  address.port = port;
  address.code = kCode;
  rs::NativeTransport transport(address);
  rs::ClassClient client(transport, kCode, device.path().string());
  const std::string line1 = GameLine("Kai", 3, 10), line2 = GameLine("Lea", 3, 20);
  // The line is taken but the missed sentences find no route, so the game counts as waiting and
  // SendGame returns false.
  EXPECT_FALSE(client.SendGame(line1, MissedLines("Kai", "2026-03-02T09:15:00+01:00", {2})));
  EXPECT_FALSE(client.SendGame(line2, MissedLines("Lea", "2026-03-02T09:15:00+01:00", {})));
  EXPECT_EQ(client.SendWaiting(), 2);  // the two games' missed sentences, kept
  EXPECT_EQ(client.WaitingGames(), 2);
  older.stop();
  // After the join no handler can run any more, so the log is read without the lock.
  serving.join();
  // Each line arrived once, though SendWaiting ran again afterwards: what the server has taken is
  // not sent again with the part still waiting.
  EXPECT_EQ(log, (std::vector<std::string>{line1, line2}));
  int kept = 0;
  for (const auto& e : fs::directory_iterator(device.path()))
    kept += e.path().filename().string().rfind("MISSED-", 0) == 0 ? 1 : 0;
  EXPECT_EQ(kept, 2);
}

}  // namespace
