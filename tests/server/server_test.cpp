// The class server as the classes meet it: the real readsprint-server
// started on 127.0.0.1 (a free port) over a real SQLite database in a
// scratch folder and over a real PostgreSQL database, spoken to over HTTP,
// by the game's own class client where the game would speak.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "classroom/ClassAddress.h"
#include "classroom/ClassClient.h"
#include "classroom/ClassCode.h"
#include "classroom/NativeTransport.h"
#include "console/Font8x16.h"
#include "highscores/HighScoreFile.h"
#include "highscores/Ranking.h"
#include "results/ProgressLog.h"
#include "server/BigLetters.h"
#include "server/store/ClassStore.h"
#include "server/WrongCodeBrake.h"
#include "shell/PlayFolder.h"
#include "tests/server/ServerHarness.h"
#include "tests/server/TestStores.h"

namespace fs = std::filesystem;
using namespace rs::servertest;

namespace {

// A fixed code lets the tests write it out in paths and answers. Its 0 is what the join test types
// as the letter o.
const std::string kCode = "K7M2Q90D";  // a class made by the fixture (with a 0, no 1)

// Scores are compared exactly. That works because the callers pass whole numbers below 2^24, such
// as 99999, which a float holds without rounding. A result of 2 would show a save that was applied
// twice, 0 one that was lost.
int CountEntries(const rs::HighScoreTable& t, int grade, const std::string& name, float score) {
  int n = 0;
  for (int slot = 0; slot < rs::kHighSlots; ++slot)
    if (t.HighName[grade][slot] == name && t.HighScore[grade][slot] == score) ++n;
  return n;
}

// A class 4B in a fresh database of the kind given, and the real server
// on it.
class ServedClass : public ::testing::Test {
 protected:
  // The kind picks the database, and data_ is handed on already built, which rests on the order of
  // the members below.
  explicit ServedClass(const std::string& kind) : store_(kind, data_) {}
  // Makes the site and the class but starts no server, because each test picks its own fault and
  // options for Start. The ClassStore is a local, so it is closed again before a server opens the
  // same database.
  void SetUp() override {
    site_ = scratch_.path() / "site";
    fs::create_directories(site_);
    std::ofstream(site_ / "index.html") << "<!doctype html><title>Read Sprint</title>\n";
    // The length 8 is needed because the bytes contain zeros. Without it the string would end at
    // the first byte and the file would be empty.
    std::ofstream(site_ / "readsprint.wasm") << std::string("\0asm\1\0\0\0", 8);
    // With no location there is no database to open. A fatal failure in SetUp also keeps
    // googletest from running the test body.
    ASSERT_FALSE(store_.location().empty());
    rs::ClassStore store(store_.location());
    ASSERT_TRUE(store.AddClass("4B", ShippedTable(), [] { return kCode; }));
  }
  // Ends the server while its database and scratch folder still exist, and before the members are
  // destroyed.
  void TearDown() override { server_.reset(); }

  // Can be called again within a test to restart on the same database, with another fault or none.
  // The old server is dropped first, since make_unique alone would build the new one while the old
  // still ran. The new server may get another port, so relay_ is aimed at it last; a client made
  // before the restart, or before the first Start, then reaches the new server without being
  // rebuilt.
  void Start(const std::string& fault = "", const std::vector<std::string>& more = {}) {
    server_.reset();
    server_ = std::make_unique<ServerProcess>(store_.Args(), site_, scratch_.path() / "server.err", fault, more);
    ASSERT_NE(server_->port(), 0) << "the server's first line: " << server_->first_line();
    relay_.To(server_->port());
  }
  // Made anew for each request, so it uses the port of the server running now. The timeouts, 2
  // seconds to connect and 5 to read, turn a server that hangs into a failed test instead of a
  // test that never ends.
  httplib::Client Http() {
    httplib::Client c("127.0.0.1", server_->port());
    c.set_connection_timeout(2, 0);
    c.set_read_timeout(5, 0);
    return c;
  }
  // Joins version and bytes, as in "1|" followed by the table, so one comparison notices a change
  // in either. A failed request gives "", and two failures would compare equal, so callers first
  // check that the string they keep is a real one.
  std::string Table() {
    auto r = Http().Get("/api/class/" + kCode + "/file/HIGH.DAT");
    return r && r->status == 200 ? r->get_header_value("X-Version") + "|" + r->body : "";
  }
  rs::HighScoreTable TableRead() {
    auto r = Http().Get("/api/class/" + kCode + "/file/HIGH.DAT");
    rs::HighScoreTable t = rs::HighScoreTable();  // clang 14 crashes on a plain declaration after <regex>
    EXPECT_TRUE(r && r->status == 200);
    if (r) {
      // The optional holds a complaint, so no value means that the bytes were read as a table.
      EXPECT_FALSE(rs::ReadHighScoreBytes(r->body, t).has_value());
    }
    return t;
  }
  // The class's PROGRESS.CSV as --log writes it.
  std::string Log() {
    // Asks the program's --log on the same database, not the running server over HTTP, so the
    // answer shows what was really stored.
    const Ran run = store_.Run({"--log", kCode});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  }
  // The UTF-8 byte order mark, the header line and CR LF: all that --log prints for a class
  // without games. Expected logs are this plus the games' lines.
  std::string Header() { return "\xEF\xBB\xBF" + std::string(rs::kProgressLogHeader) + "\r\n"; }

  // The order of these members matters. They are built from top to bottom, data_ from scratch_ and
  // store_ from data_, and destroyed in reverse, so the scratch folder goes last.
  Scratch scratch_;
  fs::path data_ = scratch_.path() / "data", site_;
  TestStore store_;
  std::unique_ptr<ServerProcess> server_;
  // The transport handed to the game's ClassClient. It lives as long as the fixture, while Start
  // changes the server behind it.
  Relay relay_{kCode};
};

using ClassServer = OnEachStore<ServedClass>;
// What is SQLite's own, or no matter of the database.
using ClassServerOnSqlite = OnSqlite<ServedClass>;

// However the code was typed, the answer carries it in its one plain form, so a device can go on
// with that one.
TEST_P(ClassServer, JoinsWithTheCodeAsTypedAndRefusesOthers) {
  Start();
  struct Case {
    std::string typed;
    int status;
  };
  // The good spellings cover lower case, a dash, a space (%20) and the letter o for 0. The bad
  // ones are a wrong last character, one too short, one too long and an encoded <b>. With the
  // client's ZZZZZZZZ below that makes five wrong codes, the number the brake lets pass; another
  // one here could be answered 429 instead of 404.
  const Case cases[] = {
      {kCode, 200},        {"k7m2q90d", 200},  {"K7M2-Q90D", 200}, {"k7m2%20q9od", 200},
      {"K7M2Q90E", 404},   {"K7M2Q9", 404},    {"K7M2Q90D0", 404}, {"%3Cb%3E", 404},
  };
  for (const Case& c : cases) {
    auto r = Http().Get("/api/class/" + c.typed);
    ASSERT_TRUE(r) << c.typed;
    EXPECT_EQ(r->status, c.status) << c.typed;
    if (c.status == 200) {
      EXPECT_EQ(r->body, R"({"code":"K7M2Q90D","name":"4B"})") << c.typed;
      EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
    } else {
      EXPECT_EQ(r->body, "No class has this code.\n") << c.typed;
      EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    }
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
  }
  // The game's own client joins the same way.
  Scratch device;
  rs::ClassClient client(relay_, "k7m2-q9od", device.path().string());
  std::string why;
  EXPECT_EQ(client.JoinClass(why), rs::ClassClient::Join::kJoined) << why;
  EXPECT_EQ(client.Name(), "4B");
  // Has a folder of its own, so nothing the first client keeps on the device can help this one.
  rs::ClassClient wrong(relay_, "ZZZZZZZZ", device.path().string() + "/other");
  EXPECT_EQ(wrong.JoinClass(why), rs::ClassClient::Join::kWrongCode);
}

// The brake counts wrong codes by address, and all requests here come from one address. That is
// the case of a whole class behind one router: someone guessing must not lock out the children who
// have the right code.
TEST_P(ClassServer, WrongCodesAreBrakedWhileTheRightCodeWorks) {
  Start();
  for (int i = 0; i < rs::WrongCodeBrake::kFreeWrongCodes; ++i) {
    auto r = Http().Get("/api/class/ZZZZZZZ" + std::to_string(i));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404) << i;
  }
  // The first request is one wrong code too many and starts a brake of 30 seconds. The second
  // meets the brake already running and is told the time left, which may have dropped to 29. The
  // file path is braked like the join path, so it cannot be used to go on guessing.
  for (const std::string path : {"/api/class/ZZZZZZZZ", "/api/class/ZZZZZZZZ/file/KEY1.DAT"}) {
    auto r = Http().Get(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 429);
    const std::string wait = r->get_header_value("Retry-After");
    EXPECT_TRUE(wait == "30" || wait == "29") << wait;
    EXPECT_EQ(r->body, "Too many wrong class codes from this address; wait " + wait + " seconds.\n");
  }
  // Headers and table are in order here, so the 429 can come only from the wrong code.
  auto put = Http().Put("/api/class/ZZZZZZZZ/file/HIGH.DAT", {{"X-Version", "1"}, {"X-Save-Id", "abcdefgh12"}},
                        ShippedTable(), "application/octet-stream");
  ASSERT_TRUE(put);
  EXPECT_EQ(put->status, 429);
  // Same address, still braked: a right code is answered at once, for the class and for its files,
  // however it is spelled.
  auto right = Http().Get("/api/class/" + kCode);
  ASSERT_TRUE(right);
  EXPECT_EQ(right->status, 200);
  auto file = Http().Get("/api/class/k7m2-q90d/file/KEY1.DAT");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  EXPECT_EQ(file->body, ReadAll(fs::path(RS_SOURCE_DIR) / "data" / "KEY1.DAT"));
}

// Each device reads the table, places its entry and saves against the version it read. When the
// other device saved in between, the change has to be made again on the newer table, or one of the
// two entries would be lost.
TEST_P(ClassServer, TwoDevicesRankingAtOnceKeepEveryEntry) {
  Start();
  const rs::HighScoreTable before = TableRead();
  constexpr int kRounds = 30;
  // Distinct scores, in a random order, in random grades: some reach the
  // table, some are beaten before they are saved, many race each other.
  std::mt19937 random(std::random_device{}());
  std::vector<int> scores(2 * kRounds);
  // Runs from 500 to 500 + 37 * 59 = 2683 with no value twice. Equal scores would make the final
  // table depend on which device came first, and it could not be predicted.
  for (std::size_t i = 0; i < scores.size(); ++i) scores[i] = 500 + 37 * static_cast<int>(i);
  std::shuffle(scores.begin(), scores.end(), random);
  struct Placed {
    int grade;
    std::string name;
    float score;
  };
  // Device d owns the kRounds entries from d * kRounds on. Names such as D1R7 tell in a failure
  // whose entry is missing, and using three grades only makes the devices meet in the same lists.
  std::vector<Placed> placed;
  for (int d = 0; d < 2; ++d)
    for (int i = 0; i < kRounds; ++i)
      placed.push_back({1 + static_cast<int>(random() % 3), "D" + std::to_string(d) + "R" + std::to_string(i),
                        static_cast<float>(scores[static_cast<std::size_t>(d * kRounds + i)])});
  std::atomic<int> waiting{0};
  // Each thread has its own client and folder, as two real devices would. They share relay_, the
  // atomic counter and placed, which is only read from here on.
  auto device = [&](int d, unsigned seed) {
    Scratch folder;
    rs::ClassClient client(relay_, kCode, folder.path().string());
    std::mt19937 jitter(seed);
    for (int i = 0; i < kRounds; ++i) {
      const Placed& p = placed[static_cast<std::size_t>(d * kRounds + i)];
      // Up to 3 milliseconds of pause, different for each device, so that the reads and saves
      // interleave in another way each round.
      std::this_thread::sleep_for(std::chrono::microseconds(jitter() % 3000));
      rs::HighScoreTable now = rs::HighScoreTable();
      // The change is passed as a function, not as a finished table, so it can be applied to
      // whichever table is current. A null from PlaceEntry becomes false: the entry found no place
      // and there is nothing to save.
      const auto save = client.ChangeTable(
          [&](rs::HighScoreTable& t) { return rs::PlaceEntry(t, p.grade, p.name, p.score) != nullptr; }, now);
      if (save == rs::ClassFolder::Save::kWaiting) ++waiting;
    }
  };
  // The seeds are drawn here, on the main thread, because the generator must not be used by two
  // threads at once.
  std::thread a(device, 0, static_cast<unsigned>(random()));
  std::thread b(device, 1, static_cast<unsigned>(random()));
  a.join();
  b.join();
  // An entry left waiting would be missing from the server's table and make the comparison below
  // misleading.
  EXPECT_EQ(waiting.load(), 0);
  rs::HighScoreTable expected = before;
  // Places all entries one after the other, in an order the devices surely did not follow. With
  // distinct scores the best ones remain whatever the order, so the result must still match.
  for (const Placed& p : placed) rs::PlaceEntry(expected, p.grade, p.name, p.score);
  const rs::HighScoreTable after = TableRead();
  for (int grade = 1; grade <= rs::kGrades; ++grade) {
    EXPECT_EQ(after.HighName[grade], expected.HighName[grade]) << "grade " << grade;
    EXPECT_EQ(after.HighScore[grade], expected.HighScore[grade]) << "grade " << grade;
  }
}

// The X-Game-Id decides, not the text: the first request gets 201, the repeat 200 with "already".
// This is what lets a client send a line again when it never heard the answer.
TEST_P(ClassServer, ALogLineSentTwiceIsStoredOnce) {
  Start();
  const std::string line = GameLine("Anna", 3, 1234.5);
  for (int i = 0; i < 2; ++i) {
    auto r = Http().Post("/api/class/" + kCode + "/log", {{"X-Game-Id", "GAME0000000001"}}, line,
                         "application/octet-stream");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, i == 0 ? 201 : 200);
    EXPECT_EQ(r->body, i == 0 ? R"({"stored":true})" : R"({"already":true,"stored":false})");
  }
  // The game's client: its line goes in once, after the first.
  Scratch device;
  rs::ClassClient client(relay_, kCode, device.path().string());
  const std::string second = GameLine("Ben", 2, 99);
  EXPECT_TRUE(client.SendLogLine(second));
  EXPECT_EQ(client.Waiting(), 0);
  EXPECT_EQ(Log(), Header() + line + second);
  const Ran classes = store_.Run({"--classes"});
  // The number at the end is the count of the class's stored games: two, although three lines were
  // sent.
  EXPECT_EQ(classes.out, kCode + "  4B  2\n");
}

// Each case breaks one rule and leaves the rest of the request in order, so that the status and
// the start of the answer belong to that rule.
TEST_P(ClassServer, BadUploadsAreRefusedWithOneLineAndNothingChanges) {
  Start();
  const std::string table = ShippedTable();
  const std::string api = "/api/class/" + kCode;
  const std::string line = GameLine("Anna", 3, 12);
  std::string longName = table;
  longName.replace(0, 5, std::string(300, 'N'));  // "WORST" made a name longer than the game reads
  struct Case {
    const char* what;
    std::string method, path;
    httplib::Headers headers;
    std::string body;
    int status;
    std::string answer;  // its start
  };
  // Good headers for a save: version 1 is the version of a new class's table, so cases that use
  // them fail by their body or path.
  const httplib::Headers saving = {{"X-Version", "1"}, {"X-Save-Id", "SAVE00000001"}};
  // The sizes sit by the limits. The padded table has 4097 bytes, one over 4096. The long line has
  // 1102 bytes, over the 1024 of a game's line but small enough to reach that check, while 9000
  // bytes are stopped by the limit for any request. Version 7 is well formed but not the current
  // 1, hence 409 and not 400.
  const Case cases[] = {
      {"a broken table", "PUT", api + "/file/HIGH.DAT", saving, "<b>WORST\r\n", 400, "HIGH.DAT: "},
      {"a name too long", "PUT", api + "/file/HIGH.DAT", saving, longName, 400, "HIGH.DAT: "},
      {"a table too long", "PUT", api + "/file/HIGH.DAT", saving, table + std::string(4097 - table.size(), ' '),
       413, "HIGH.DAT is at most 4096 bytes."},
      {"no version", "PUT", api + "/file/HIGH.DAT", {{"X-Save-Id", "SAVE00000001"}}, table, 428,
       "Saving HIGH.DAT needs the header X-Version"},
      {"a version that is no number", "PUT", api + "/file/HIGH.DAT", {{"X-Version", "1x"}, {"X-Save-Id", "SAVE00000001"}},
       table, 400, "The header X-Version is not a whole number."},
      {"no save id", "PUT", api + "/file/HIGH.DAT", {{"X-Version", "1"}}, table, 400,
       "Saving HIGH.DAT needs the header X-Save-Id."},
      {"a bad save id", "PUT", api + "/file/HIGH.DAT", {{"X-Version", "1"}, {"X-Save-Id", "a/b<c>d..e"}}, table,
       400, "The header X-Save-Id is not"},
      {"an old version", "PUT", api + "/file/HIGH.DAT", {{"X-Version", "7"}, {"X-Save-Id", "SAVE00000001"}}, table,
       409, "The table changed since version 7; read it again."},
      {"another file", "PUT", api + "/file/KEY1.DAT", saving, table, 405, "Only HIGH.DAT is saved by the game."},
      {"two lines", "POST", api + "/log", {{"X-Game-Id", "GAME00000001"}}, line + line, 400,
       "The game log takes one line ending CR LF."},
      {"no line end", "POST", api + "/log", {{"X-Game-Id", "GAME00000001"}}, line.substr(0, line.size() - 2), 400,
       "The game log takes one line ending CR LF."},
      {"LF alone", "POST", api + "/log", {{"X-Game-Id", "GAME00000001"}}, line.substr(0, line.size() - 2) + "\n",
       400, "The game log takes one line ending CR LF."},
      {"broken CSV", "POST", api + "/log", {{"X-Game-Id", "GAME00000001"}}, "\"<b>,1,2\r\n", 400,
       "Not a game's line of PROGRESS.CSV: broken quotes."},
      {"the header", "POST", api + "/log", {{"X-Game-Id", "GAME00000001"}}, std::string(rs::kProgressLogHeader) + "\r\n",
       400, "Not a game's line of PROGRESS.CSV: "},
      {"a date from elsewhere", "POST", api + "/log", {{"X-Game-Id", "GAME00000001"}},
       "<script>" + line.substr(line.find(',')), 400, "Not a game's line of PROGRESS.CSV: the date is not"},
      {"a line too long", "POST", api + "/log", {{"X-Game-Id", "GAME00000001"}}, std::string(1100, 'x') + "\r\n",
       413, "A game's line is at most 1024 bytes."},
      {"a bad game id", "POST", api + "/log", {{"X-Game-Id", "short"}}, line, 400, "The header X-Game-Id is not"},
      {"no game id", "POST", api + "/log", {}, line, 400, "A game's line needs the header X-Game-Id."},
      {"a body over the server's limit", "POST", api + "/log", {{"X-Game-Id", "GAME00000001"}},
       std::string(9000, 'x'), 413, "The request is too large."},
      {"a file name with ..", "GET", api + "/file/..", {}, "", 404, "No such file in a class."},
      {"..%2e", "GET", api + "/file/%2e%2e", {}, "", 404, "No such file in a class."},
      {"a path out of the site", "GET", "/%2e%2e/CMakeLists.txt", {}, "", 404, "No such page."},
      {"a path out of the site, encoded", "GET", "/..%2FCMakeLists.txt", {}, "", 404, "No such page."},
      {"a class file by a path", "GET", api + "/file/..%2F..%2Fdata%2FHIGH.DAT", {}, "", 404, "No such page."},
      {"an unknown name", "GET", api + "/file/PROGRESS.CSV", {}, "", 404, "No such file in a class."},
      {"no settings", "GET", api + "/file/SETTINGS.DAT", {}, "", 404, "No file SETTINGS.DAT in this class."},
      {"another method", "DELETE", api + "/file/HIGH.DAT", {}, "", 404, "No such page."},
      {"an unknown page", "GET", "/api/nothing", {}, "", 404, "No such page."},
  };
  const std::string tableBefore = Table();
  // Makes sure that a real table was read. Otherwise the comparison after the loop could hold
  // between two empty strings.
  ASSERT_EQ(tableBefore.substr(0, 2), "1|");
  for (const Case& c : cases) {
    // A new client for each case, so a connection the server closed after refusing one request
    // cannot disturb the next.
    httplib::Client http = Http();
    httplib::Result r = c.method == "PUT"    ? http.Put(c.path, c.headers, c.body, "application/octet-stream")
                        : c.method == "POST" ? http.Post(c.path, c.headers, c.body, "application/octet-stream")
                        : c.method == "GET"  ? http.Get(c.path, c.headers)
                                             : http.Delete(c.path, c.headers);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
    EXPECT_EQ(r->body.rfind(c.answer, 0), 0u) << c.what << ": " << r->body;
    // One line end, and the next check wants it last: the answer is a single complete line that a
    // client can show as it is.
    EXPECT_EQ(std::count(r->body.begin(), r->body.end(), '\n'), 1) << c.what;
    EXPECT_EQ(r->body.back(), '\n') << c.what;
    // Several cases put a < into the body, a header or a path. The fixed answers have none, so
    // finding one means that the request's text came back.
    EXPECT_EQ(r->body.find('<'), std::string::npos) << c.what << ": the request's bytes are echoed";
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; charset=utf-8") << c.what;
  }
  EXPECT_EQ(Table(), tableBefore);
  EXPECT_EQ(Log(), Header());
}

// The path /c/ with a code gives the same page as /, so a link with the code in it opens the game.
TEST_P(ClassServer, ServesTheSiteAndSaysWhatItIs) {
  Start();
  struct Case {
    std::string path;
    std::string type;
    std::string body;
  };
  const std::string index = ReadAll(site_ / "index.html");
  const Case cases[] = {
      {"/", "text/html; charset=utf-8", index},
      {"/index.html", "text/html; charset=utf-8", index},
      {"/c/" + kCode, "text/html; charset=utf-8", index},
      {"/readsprint.wasm", "application/wasm", ReadAll(site_ / "readsprint.wasm")},
      {"/api/server", "application/json", std::string(R"({"program":"readsprint-server","version":")") + RS_VERSION + "\"}"},
  };
  for (const Case& c : cases) {
    auto r = Http().Get(c.path);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, 200) << c.path;
    EXPECT_EQ(r->get_header_value("Content-Type"), c.type) << c.path;
    EXPECT_EQ(r->body, c.body) << c.path;
    EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff") << c.path;
  }
  // Every file of the class: the shipped ones, the table with its version.
  for (const std::string& name : rs::PlayFolderFiles()) {
    auto r = Http().Get("/api/class/" + kCode + "/file/" + name);
    ASSERT_TRUE(r) << name;
    EXPECT_EQ(r->status, 200) << name;
    EXPECT_EQ(r->body, ReadAll(fs::path(RS_SOURCE_DIR) / "data" / name)) << name;
    // Only the table changes, so only HIGH.DAT carries a version, 1 in a new class. A header that
    // is absent reads as "", which is what the other files must give.
    EXPECT_EQ(r->get_header_value("X-Version"), name == "HIGH.DAT" ? "1" : "") << name;
  }
  EXPECT_EQ(server_->Stop(), 0) << "SIGTERM ends the server with status 0";
}

TEST_F(ClassServerOnSqlite, ServesHttpsWithTheGivenCertificate) {
  const std::string cert = (scratch_.path() / "cert.pem").string(), key = (scratch_.path() / "key.pem").string();
  const Ran made = RunProgram({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                               "-out", cert, "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                               "-days", "2"});
  // 127 is the usual status for a program that could not be found. Any other failure of openssl is
  // a real one and fails the test.
  if (made.status == 127) GTEST_SKIP() << "no openssl program to make a certificate";
  ASSERT_EQ(made.status, 0) << made.err;
  Start("", {"--tls-cert", cert, "--tls-key", key});
  EXPECT_EQ(server_->first_line().rfind("readsprint-server: serving https://127.0.0.1:", 0), 0u);
  httplib::SSLClient tls("127.0.0.1", server_->port());
  tls.set_ca_cert_path(cert.c_str());
  tls.enable_server_certificate_verification(true);
  tls.set_connection_timeout(2, 0);
  tls.set_read_timeout(5, 0);
  auto r = tls.Get("/api/class/" + kCode);
  ASSERT_TRUE(r) << httplib::to_string(r.error());
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, R"({"code":"K7M2Q90D","name":"4B"})");
  auto plain = Http().Get("/api/class/" + kCode);
  // Either outcome is fine, no answer at all or an answer other than 200, as long as the class is
  // not served in plain text.
  EXPECT_FALSE(plain && plain->status == 200) << "plain HTTP on the HTTPS port";
  server_.reset();
  // A certificate that is not there: one line, and no server.
  const Ran refused = RunProgram({RS_SERVER_BINARY, "--listen", "127.0.0.1:0", "--data", data_.string(),
                                  "--tls-cert", cert + ".missing", "--tls-key", key});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
}

// The server ended by SIGKILL between a store and its answer: the client
// gets no answer, and its retry after the server is back stores nothing
// twice and loses nothing.
// (The fault, and the kind of store.)
class KilledServer : public ServedClass,
                     public ::testing::WithParamInterface<std::tuple<const char*, std::string>> {
 protected:
  // The store's kind has to reach the base class's constructor, because the database is made
  // there, before any test code runs.
  KilledServer() : ServedClass(std::get<1>(GetParam())) {}
  std::string Fault() const { return std::get<0>(GetParam()); }
};

// Runs the same fault twice, first on a log line and then on a table save. Killed before the
// store, the retry is the first to store. Killed after it, the data is already there and the retry
// has to be recognised. The client cannot tell the two apart, so the expected results are the same
// for both.
TEST_P(KilledServer, TheRetryStoresEachGameAndScoreOnce) {
  Scratch device;
  // Made before any server runs and kept over all four starts, so what it holds back survives each
  // restart.
  rs::ClassClient client(relay_, kCode, device.path().string());
  const std::string line = GameLine("Cleo", 4, 2500);

  Start(Fault());
  EXPECT_FALSE(client.SendLogLine(line));
  EXPECT_TRUE(server_->EndedBySigkill());
  EXPECT_EQ(client.Waiting(), 1);
  Start();
  // The result is the number of items still waiting, so 0 means that everything was delivered.
  EXPECT_EQ(client.SendWaiting(), 0);
  EXPECT_EQ(Log(), Header() + line);

  Start(Fault());
  const std::string name = "CLEO";
  const float score = 99999.0f;
  rs::HighScoreTable now = rs::HighScoreTable();
  const auto save =
      client.ChangeTable([&](rs::HighScoreTable& t) { return rs::PlaceEntry(t, 4, name, score) != nullptr; }, now);
  EXPECT_EQ(save, rs::ClassFolder::Save::kWaiting);
  EXPECT_TRUE(server_->EndedBySigkill());
  // ChangeTable only reported that the save waits; the score has to be kept by this call for
  // SendWaiting to deliver it.
  client.KeepScore(4, name, score);  // as the game does with a score that waits
  Start();
  EXPECT_EQ(client.SendWaiting(), 0);
  EXPECT_EQ(CountEntries(TableRead(), 4, name, score), 1);
  // The new class's table is version 1. If the killed server had already stored the save, a retry
  // taken for a new one would have made version 3.
  EXPECT_EQ(Table().substr(0, 2), "2|") << "one save made one version";
  EXPECT_EQ(Log(), Header() + line);
}

INSTANTIATE_TEST_SUITE_P(Store, KilledServer,
                         ::testing::Combine(::testing::Values("kill-before-store", "kill-after-store"), EachStore()),
                         [](const auto& test) {
                           // The parameter is a const char*, so it is made a string first; == on
                           // the pointers would compare addresses. The fault's own name cannot be
                           // used, since googletest allows no dashes in test names.
                           return std::string(std::string(std::get<0>(test.param)) == "kill-before-store"
                                                  ? "BeforeTheCommit_"
                                                  : "AfterTheCommit_") +
                                  std::get<1>(test.param);
                         });

// A database that cannot be written (the server's file size limit, as a
// full disk does it, and for any user): 503 with the reason, nothing
// changes, and the client keeps what it could not send.
TEST_F(ClassServerOnSqlite, ADatabaseThatCannotBeWrittenAnswers503AndTheClientKeepsItsData) {
  Start();
  Scratch device;
  rs::ClassClient client(relay_, kCode, device.path().string());
  const std::string tableBefore = Table();
  ASSERT_FALSE(tableBefore.empty());
  // The old limit is read first so that it can be put back further down.
  rlimit limit{};
  ASSERT_EQ(::prlimit(server_->pid(), RLIMIT_FSIZE, nullptr, &limit), 0);
  rlimit small = limit;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be restored later
  // without any privilege. From now on the server cannot write to a file beyond its first 4096
  // bytes, while reading still works.
  small.rlim_cur = 4096;
  ASSERT_EQ(::prlimit(server_->pid(), RLIMIT_FSIZE, &small, nullptr), 0);

  const std::string line = GameLine("Dora", 5, 777);
  // Sent without the client in order to see the answer itself. By default the signal for passing
  // the size limit (SIGXFSZ) ends a process, so getting a 503 also shows that the server lives on.
  auto r = Http().Post("/api/class/" + kCode + "/log", {{"X-Game-Id", "GAME00000009"}}, line,
                       "application/octet-stream");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 503);
  EXPECT_EQ(r->get_header_value("Retry-After"), "5");
  EXPECT_EQ(r->body.rfind("The class's data cannot be stored now: the server's ", 0), 0u) << r->body;
  EXPECT_EQ(std::count(r->body.begin(), r->body.end(), '\n'), 1) << r->body;
  const std::string err = ReadAll(scratch_.path() / "server.err");
  EXPECT_NE(err.find("readsprint-server: cannot store POST /api/class/"), std::string::npos) << err;

  EXPECT_FALSE(client.SendLogLine(line));
  rs::HighScoreTable now = rs::HighScoreTable();
  const auto save =
      client.ChangeTable([&](rs::HighScoreTable& t) { return rs::PlaceEntry(t, 5, "DORA", 88888.0f) != nullptr; }, now);
  EXPECT_EQ(save, rs::ClassFolder::Save::kWaiting);
  client.KeepScore(5, "DORA", 88888.0f);
  // The line and the score. The request sent directly above is not among them, as the client knows
  // nothing of it.
  EXPECT_EQ(client.Waiting(), 2);
  EXPECT_EQ(Table(), tableBefore);

  // The same server goes on, with no restart: it has to recover as soon as writing is possible
  // again.
  ASSERT_EQ(::prlimit(server_->pid(), RLIMIT_FSIZE, &limit, nullptr), 0);
  EXPECT_EQ(client.SendWaiting(), 0);
  // One line only. Had the refused request left its line behind, under its own game id, there
  // would be two.
  EXPECT_EQ(Log(), Header() + line);
  EXPECT_EQ(CountEntries(TableRead(), 5, "DORA", 88888.0f), 1);
}

TEST(ClassServerProgram, MakesAClassAndPrintsItsCodeLarge) {
  Scratch scratch;
  // Neither state nor server exists yet, so the program has to make both folders. Both are checked
  // below to be open to their owner alone.
  const std::string data = (scratch.path() / "state" / "server").string();
  const Ran made = RunProgram({RS_SERVER_BINARY, "--data", data, "--new-class", "4B"});
  ASSERT_EQ(made.status, 0) << made.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(made.out, m, std::regex("\nClass code: ([0-9A-Z]{8})\n"))) << made.out;
  const std::string code = m[1];
  // Reading the code gives it back unchanged, so what is printed is already in its plain form.
  EXPECT_EQ(rs::ReadClassCode(code), code);
  EXPECT_NE(made.out.find(rs::BigLetters(code)), std::string::npos);
  EXPECT_NE(made.out.find("Children join at /c/" + code + " on the server\n"), std::string::npos);
  // The mask keeps the read, write and execute bits only; a set-group-id bit taken over from a
  // parent folder would not fail the test.
  EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(scratch.path() / "state").permissions() & fs::perms::all, fs::perms::owner_all);

  // A second class of that name, and names that are none.
  struct Case {
    std::string name;
    int status;
  };
  // Status 1 means that a proper name is already taken, 2 that the name itself is not allowed:
  // empty, 41 characters, a control character, or a byte that is not UTF-8. A name of exactly 40
  // is accepted below.
  for (const Case& c : {Case{"4B", 1}, Case{"", 2}, Case{std::string(41, 'x'), 2}, Case{"4\tB", 2},
                        Case{"4\x1b[31mB", 2}, Case{"\xff", 2}}) {
    const Ran again = RunProgram({RS_SERVER_BINARY, "--data", data, "--new-class", c.name});
    EXPECT_EQ(again.status, c.status) << c.name;
    EXPECT_TRUE(again.out.empty()) << c.name;
    EXPECT_EQ(std::count(again.err.begin(), again.err.end(), '\n'), 1) << again.err;
    // The name with the escape sequence must not come back raw in the message, where it would
    // change the colours of the terminal.
    EXPECT_EQ(again.err.find('\x1b'), std::string::npos);
  }
  EXPECT_EQ(RunProgram({RS_SERVER_BINARY, "--data", data, "--new-class", std::string(40, 'x')}).status, 0);
  const Ran classes = RunProgram({RS_SERVER_BINARY, "--data", data, "--classes"});
  // Only the start is compared, because the class with the name of 40 characters is listed too.
  EXPECT_EQ(classes.out.rfind(code + "  4B  0\n", 0), 0u) << classes.out;
  const Ran log = RunProgram({RS_SERVER_BINARY, "--data", data, "--log", code});
  EXPECT_EQ(log.status, 0);
  EXPECT_EQ(log.out, "\xEF\xBB\xBF" + std::string(rs::kProgressLogHeader) + "\r\n");
}

TEST(ClassServerProgram, BadOptionsSayWhyInOneLine) {
  // In order: an unknown option, a missing value, an address without a port, a port above 65535, a
  // certificate without its key, two commands at once, a code that cannot be one, and an empty
  // folder name.
  const std::vector<std::vector<std::string>> cases = {
      {"--nothing"}, {"--listen"}, {"--listen", "127.0.0.1"}, {"--listen", "127.0.0.1:99999"},
      {"--tls-cert", "a.pem"}, {"--classes", "--log", "K7M2Q90D"}, {"--log", "not-a-class-code"}, {"--data="},
  };
  for (const auto& args : cases) {
    std::vector<std::string> argv = {RS_SERVER_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    const Ran run = RunProgram(argv);
    EXPECT_EQ(run.status, 2) << args[0];
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.rfind("readsprint-server: ", 0), 0u) << run.err;
  }
  EXPECT_EQ(RunProgram({RS_SERVER_BINARY, "--version"}).out, std::string("readsprint-server ") + RS_VERSION + "\n");
}

// The options of --help and of the manual page are the same.
TEST(ClassServerProgram, ManualPageHasTheOptionsOfHelp) {
  auto options = [](const std::string& text) {
    std::set<std::string> found;
    // The first group wants the start of the text or a character that cannot belong to a word or
    // path, so the dash in a word like read-only starts no option. The second group is the option
    // itself, and the set drops repeats.
    static const std::regex option("(^|[^A-Za-z0-9_/.-])(--?[a-z][a-z0-9-]*)");
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) found.insert((*it)[2]);
    return found;
  };
  const std::string help = RunProgram({RS_SERVER_BINARY, "--help"}).out;
  // Cuts out the option list, from the first line indented by two spaces and a dash to the next
  // blank line, so that options named elsewhere in the help do not count.
  const std::string helpOptions = help.substr(help.find("\n  -"), help.find("\n\n", help.find("\n  -")) - help.find("\n  -"));
  std::string page = ReadAll(fs::path(RS_SOURCE_DIR) / "packaging" / "readsprint-server.8");
  const std::size_t start = page.find("\n.SH OPTIONS\n");
  ASSERT_NE(start, std::string::npos);
  page = page.substr(start, page.find("\n.SH ", start + 1) - start);
  // These three steps turn the page's markup into plain text. Font changes go first: in
  // \fB\-\-data the letter B would otherwise stand right before the dashes and hide the option.
  // Then \- becomes -, and last the request names at the start of a line are removed.
  page = std::regex_replace(page, std::regex(R"(\\f[BIRP])"), "");
  page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
  page = std::regex_replace(page, std::regex(R"((^|\n)\.[A-Z]+)"), "$1");
  EXPECT_EQ(options(helpOptions), options(page));
  // Two empty sets would be equal as well, so one option that must exist shows that the search
  // found something.
  EXPECT_EQ(options(helpOptions).count("--new-class"), 1u);
}

// ---- The server's pieces ----------------------------------------------

TEST(WrongCodeBrake, BrakesAfterFiveWrongCodesAndDoublesWhileItGoesOn) {
  using namespace std::chrono_literals;
  // The brake asks this variable for the time, so the test moves through more than an hour without
  // waiting.
  rs::WrongCodeBrake::Clock::time_point now{};
  rs::WrongCodeBrake brake([&] { return now; });
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(brake.WrongCode("10.0.0.1"), 0) << i;
    now += 10s;
  }
  EXPECT_EQ(brake.WrongCode("10.0.0.1"), 30);
  EXPECT_EQ(brake.WrongCode("10.0.0.2"), 0) << "another address";
  now += 12s;
  // Asking during a brake neither lengthens it nor starts another: 30 - 12 = 18 seconds remain.
  EXPECT_EQ(brake.WrongCode("10.0.0.1"), 18) << "braked: the time left";
  // Wrong codes going on every 10 seconds: each brake twice as long.
  long expected = 30;
  auto until = now + 18s;
  // Each round asks every 10 seconds while braked, then once at the very end of the brake, which
  // starts the next one at once instead of granting five free tries again. The lengths are 60,
  // 120, 240, 480 and then 900, since 960 is cut to the maximum.
  for (int i = 0; i < 8; ++i) {
    while (now + 10s < until) {
      now += 10s;
      EXPECT_EQ(brake.WrongCode("10.0.0.1"), std::chrono::ceil<std::chrono::seconds>(until - now).count());
    }
    now = until;
    expected = std::min(expected * 2, 900L);
    EXPECT_EQ(brake.WrongCode("10.0.0.1"), expected) << i;
    until = now + std::chrono::seconds(expected);
  }
  EXPECT_EQ(expected, 900);
  // Quiet for ten minutes: free again, and the next brake is short.
  now += 900s + 600s;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(brake.WrongCode("10.0.0.1"), 0) << i;
  EXPECT_EQ(brake.WrongCode("10.0.0.1"), 30);
  // Five wrong codes spread over more than ten minutes never brake.
  for (int i = 0; i < 20; ++i) {
    // At 200 seconds apart, no ten minutes hold more than four of them, so old wrong codes must
    // drop out of the count.
    now += 200s;
    EXPECT_EQ(brake.WrongCode("10.0.0.3"), 0) << i;
  }
}

TEST(BigLetters, DrawsEachCharacterFromTheGamesFont) {
  const std::string code = "K7M2Q90D";
  const std::string big = rs::BigLetters(code);
  std::vector<std::u32string> lines;
  std::u32string line;
  for (std::size_t i = 0; i < big.size();) {
    // A small UTF-8 reader for just what the drawing may contain: line ends, spaces and block
    // characters of three bytes. For instance E2 96 88 gives 0x2000 + 0x580 + 0x08 = U+2588.
    const unsigned char c = static_cast<unsigned char>(big[i]);
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
      ++i;
    } else if (c == ' ') {
      line += U' ';
      ++i;
    } else {
      ASSERT_EQ(c, 0xE2);  // U+2580 ... U+2588
      line += static_cast<char32_t>(((c & 0x0F) << 12) | ((big[i + 1] & 0x3F) << 6) | (big[i + 2] & 0x3F));
      i += 3;
    }
  }
  ASSERT_FALSE(lines.empty());
  // A glyph has 16 rows and a line of text shows two of them, so more than 8 lines cannot be
  // needed.
  EXPECT_LE(lines.size(), 8u);
  // Read back into pixels: every character's glyph rows, top to bottom.
  std::vector<std::vector<bool>> pixels;
  for (const std::u32string& l : lines) {
    EXPECT_LE(l.size(), 80u);
    // Nine columns for each character, eight of glyph and one of gap, make 72 for a code of eight.
    // A line that ends early leaves the rest unlit.
    std::vector<bool> upper(code.size() * 9), lower(code.size() * 9);
    for (std::size_t x = 0; x < l.size(); ++x) {
      ASSERT_TRUE(l[x] == U' ' || l[x] == U'\u2580' || l[x] == U'\u2584' || l[x] == U'\u2588');
      // U+2580 fills the upper half of a cell, U+2584 the lower half and U+2588 both, so each line
      // of text yields two rows of pixels.
      upper[x] = l[x] == U'\u2580' || l[x] == U'\u2588';
      lower[x] = l[x] == U'\u2584' || l[x] == U'\u2588';
    }
    pixels.push_back(upper);
    pixels.push_back(lower);
  }
  // Finds the first row in which any character of the code has a pixel. The drawing leaves out the
  // empty rows above it, so its row 0 is the font's row top.
  int top = 16;
  for (char c : code)
    for (int row = 0; row < 16; ++row)
      if (rs::kFont8x16[static_cast<unsigned char>(c)][static_cast<std::size_t>(row)] != 0) top = std::min(top, row);
  for (std::size_t i = 0; i < code.size(); ++i)
    for (int row = top; row < 16 && static_cast<std::size_t>(row - top) < pixels.size(); ++row)
      for (int x = 0; x < 8; ++x) {
        // The highest bit is the leftmost pixel. In the drawing, character i begins at column i *
        // 9, so the M at index 2 covers columns 18 to 25.
        const bool lit = rs::kFont8x16[static_cast<unsigned char>(code[i])][static_cast<std::size_t>(row)] >> (7 - x) & 1;
        EXPECT_EQ(pixels[static_cast<std::size_t>(row - top)][i * 9 + static_cast<std::size_t>(x)], lit)
            << code[i] << " row " << row << " column " << x;
      }
}

// Saves against one version and games of one id, all at once from many
// threads: exactly one save wins the version, and the game is stored once.
using ClassStore = StoreTest;

TEST_P(ClassStore, ChangesAtTheSameTimeNeverBothWin) {
  rs::ClassStore store(store_.location());
  const auto made = store.AddClass("4B", ShippedTable(), [] { return kCode; });
  ASSERT_TRUE(made);
  constexpr int kThreads = 12;
  std::mutex mutex;
  std::condition_variable go;
  // The starting gate: the threads wait for it, so that they reach the store together and not in
  // the order they were made.
  bool started = false;
  std::vector<rs::ClassStore::TableSave> saves(kThreads);
  std::vector<bool> games(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      {
        std::unique_lock lock(mutex);
        go.wait(lock, [&] { return started; });
      }
      // All saves name version 1 but have different save ids, so none can pass as a repeat of
      // another. The games are the other way round: one id with different lines, of which only the
      // first to arrive may be stored.
      saves[static_cast<std::size_t>(i)] = store.SaveTable(made->id, 1, "SAVE-" + std::to_string(i) + "-0000", ShippedTable());
      games[static_cast<std::size_t>(i)] = store.AddGame(made->id, "GAME00000001", GameLine("Anna", 3, i));
    });
  {
    // Set under the mutex and tested by the waiting threads' condition, so a thread that gets
    // there after the notify sees it and does not wait for ever.
    std::lock_guard lock(mutex);
    started = true;
  }
  go.notify_all();
  for (std::thread& t : threads) t.join();
  int stored = 0;
  for (const auto& save : saves) {
    if (save.kind == rs::ClassStore::TableSave::kStored) {
      ++stored;
      EXPECT_EQ(save.version, 2);
    } else {
      EXPECT_EQ(save.kind, rs::ClassStore::TableSave::kChanged);
      // A save that lost is told the version that beat it, 2, the same number the winner gets.
      EXPECT_EQ(save.version, 2);
    }
  }
  EXPECT_EQ(stored, 1);
  EXPECT_EQ(std::count(games.begin(), games.end(), true), 1);
  EXPECT_EQ(store.GameLines(made->id).size(), 1u);
  EXPECT_EQ(store.ReadFile(made->id, "HIGH.DAT")->version, 2);
}

// The database's layout has a version: an empty database (version 0) is
// brought up to the layout of this server, one of a later server refused.
TEST(SqliteStore, TheLayoutIsBroughtUpToDateAndALaterOneRefused) {
  Scratch scratch;
  const std::string path = (scratch.path() / "readsprint.sqlite").string();
  // Opens and closes its own connection for each statement, so it sees what is in the file and
  // holds nothing open while a store is in use. Each value is followed by a semicolon, with NULL
  // as an empty one, so a single 5 reads "5;".
  auto sql = [&](const char* statement) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string result;
    EXPECT_EQ(sqlite3_exec(
                  db, statement,
                  [](void* out, int n, char** values, char**) {
                    for (int i = 0; i < n; ++i) *static_cast<std::string*>(out) += std::string(values[i] ? values[i] : "") + ";";
                    return 0;
                  },
                  &result, nullptr),
              SQLITE_OK)
        << statement;
    sqlite3_close(db);
    return result;
  };
  // Makes a database that is not empty but has no schema_version table. It must be treated as
  // version 0, and the foreign table must still be there afterwards.
  sql("CREATE TABLE unrelated (x)");
  {
    rs::ClassStore store(path);
    ASSERT_TRUE(store.AddClass("4B", ShippedTable(), [] { return kCode; }));
  }
  EXPECT_EQ(sql("SELECT version FROM schema_version"), std::to_string(rs::ClassStore::kSchemaVersion) + ";");
  // SQLite keeps this mode in the file, so a new connection can see that the store has set it.
  EXPECT_EQ(sql("PRAGMA journal_mode"), "wal;");
  EXPECT_EQ(sql("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
            "class_files;classes;games;login_failures;missed;saves;schema_version;sessions;teachers;unrelated;wrong_codes;");
  {
    rs::ClassStore again(path);
    EXPECT_EQ(again.Classes().size(), 1u) << "opened again, nothing made twice";
  }
  const std::string next = "UPDATE schema_version SET version = " + std::to_string(rs::ClassStore::kSchemaVersion + 1);
  sql(next.c_str());
  // The constructor has to throw. If it returns, the line after it reports the failure, and an
  // exception of another type would fail the test too.
  try {
    rs::ClassStore later(path);
    ADD_FAILURE() << "a later layout was opened";
  } catch (const rs::StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("made by a later readsprint-server"), std::string::npos) << e.what();
  }
}

// The same on PostgreSQL: the real program, serving or not, refuses a
// database of a later layout with one line and status 1, and changes
// nothing in it.
TEST(PostgresStore, ALaterLayoutIsRefusedByTheProgramInOneLine) {
  Scratch scratch;
  const TestStore db(kPostgresql, scratch.path());
  ASSERT_FALSE(db.location().empty());
  {
    // Brings the new database up to the current layout, then closes before its version is raised
    // by hand.
    rs::ClassStore store(db.location());
    ASSERT_TRUE(store.AddClass("4B", ShippedTable(), [] { return kCode; }));
  }
  EXPECT_EQ(db.Sql("SELECT version FROM schema_version"), std::to_string(rs::ClassStore::kSchemaVersion) + ";");
  const std::string later = std::to_string(rs::ClassStore::kSchemaVersion + 1);
  db.Sql("UPDATE schema_version SET version = " + later);
  // A command that reads, one that writes and the serving itself. The last must end with status 1
  // instead of starting to listen, or the run would not return.
  const std::vector<std::vector<std::string>> runs = {
      {"--classes"}, {"--new-class", "5C"}, {"--listen", "127.0.0.1:0", "--site", scratch.path().string()}};
  for (const auto& args : runs) {
    const Ran run = db.Run(args);
    EXPECT_EQ(run.status, 1) << args[0];
    EXPECT_TRUE(run.out.empty()) << args[0] << ": " << run.out;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("the database was made by a later readsprint-server (layout version " + later + ")"),
              std::string::npos)
        << run.err;
  }
  // No 5C: the refusal came before anything was written, and the version still is the later one.
  EXPECT_EQ(db.Sql("SELECT name FROM classes"), "4B;");
  EXPECT_EQ(db.Sql("SELECT version FROM schema_version"), later + ";");
}

// StoreName supplies the ending of each test's name, which the KilledServer suite above builds for
// itself because it also has the fault to name.
INSTANTIATE_TEST_SUITE_P(Stores, ClassServer, EachStore(), StoreName);
INSTANTIATE_TEST_SUITE_P(Stores, ClassStore, EachStore(), StoreName);

}  // namespace
