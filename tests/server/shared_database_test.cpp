// Class servers sharing one PostgreSQL database, as a school may run them
// behind one address: two real readsprint-server processes on 127.0.0.1
// over one database of the tests' own cluster, devices playing through
// both at once with the game's own class client, and the database
// restarted under a server while devices keep sending.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "classroom/ClassAddress.h"
#include "classroom/ClassClient.h"
#include "classroom/NativeTransport.h"
#include "highscores/HighScoreFile.h"
#include "highscores/Ranking.h"
#include "results/MissedLog.h"
#include "server/WrongCodeBrake.h"
#include "server/dashboard/Passwords.h"
#include "server/store/ClassStore.h"
#include "tests/server/ServerHarness.h"
#include "tests/server/TestStores.h"

namespace fs = std::filesystem;
using namespace rs::servertest;

namespace {

const std::string kCode = "K7M2Q90D";
const std::string kPassword = "correct horse 7";

std::unique_ptr<rs::NativeTransport> To(int port) {
  rs::ClassAddress address;
  address.host = "127.0.0.1";
  address.port = port;
  address.code = kCode;
  return std::make_unique<rs::NativeTransport>(address);
}

// The lines of a CSV file as --log and --missed write it, without the
// header, in order.
std::vector<std::string> CsvLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = text.find("\r\n");
  while (start != std::string::npos && start + 2 < text.size()) {
    const std::size_t end = text.find("\r\n", start + 2);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start + 2, end + 2 - (start + 2)));
    start = end;
  }
  return lines;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// A game as a device sends it: its line, its missed sentence, and the
// score it ranks.
struct Game {
  std::string name;
  int grade = 0;
  float score = 0;
  std::string line;
  std::string missed;
};

Game MakeGame(const std::string& name, int grade, float score) {
  Game g{name, grade, score, GameLine(name, grade, score), ""};
  // GameLine's line is of grade `grade`, played at this time.
  rs::MissedRecord r;
  r.when = "2026-03-02T09:15:00+01:00";
  r.name = name;
  r.grade = grade;
  r.readingCheck = true;
  r.seconds = 95;
  r.sentence = 7;
  r.shown = "THE CAT SAT.";
  r.chosen = "THE DOG SAT.";
  g.missed = rs::MissedLogLines({r});
  return g;
}

// Two servers on one fresh database holding the class 4B.
class SharedDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(store_.location().empty());
    site_ = scratch_.path() / "site";
    fs::create_directories(site_);
    std::ofstream(site_ / "index.html") << "<!doctype html><title>Read Sprint</title>\n";
    {
      rs::ClassStore store(store_.location());
      ASSERT_TRUE(store.AddClass("4B", ShippedTable(), [] { return kCode; }));
      ASSERT_TRUE(store.AddTeacher("Ms Berg", rs::HashPassword(kPassword)));
    }
    for (int i = 0; i < 2; ++i) {
      servers_[i] = std::make_unique<ServerProcess>(store_.Args(), site_,
                                                    scratch_.path() / ("server" + std::to_string(i) + ".err"));
      ASSERT_NE(servers_[i]->port(), 0) << servers_[i]->first_line();
      EXPECT_NE(servers_[i]->first_line().find("(database postgresql://"), std::string::npos)
          << servers_[i]->first_line();
    }
  }

  httplib::Client Http(int server) {
    httplib::Client c("127.0.0.1", servers_[server]->port());
    c.set_connection_timeout(2, 0);
    c.set_read_timeout(10, 0);
    return c;
  }
  std::string Written(const std::string& option) {
    const Ran run = store_.Run({option, kCode});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  }
  rs::HighScoreTable Table() {
    rs::HighScoreTable t = rs::HighScoreTable();
    auto r = Http(0).Get("/api/class/" + kCode + "/file/HIGH.DAT");
    EXPECT_TRUE(r && r->status == 200);
    if (r) {
      EXPECT_FALSE(rs::ReadHighScoreBytes(r->body, t).has_value());
    }
    return t;
  }

  Scratch scratch_;
  TestStore store_{kPostgresql, scratch_.path() / "data"};
  fs::path site_;
  std::unique_ptr<ServerProcess> servers_[2];
};

// A device's way to the class through both servers: its requests go to
// them in turn, and every change that was stored is sent again, the same
// (the same game id, the same save id), through the other server, as a
// device does whose answer was lost and whose retry reaches the other
// server. That second answer must say it was stored already.
class BothServers : public rs::Transport {
 public:
  BothServers(int port0, int port1, int first) : next_(first) {
    to_[0] = To(port0);
    to_[1] = To(port1);
  }
  rs::HttpAnswer Send(const std::string& method, const std::string& path, const rs::HttpHeaders& headers,
                      const std::string& body) override {
    const int first = next_;
    next_ = 1 - next_;
    const rs::HttpAnswer a = to_[first]->Send(method, path, headers, body);
    if (method == "GET" || (a.status != 200 && a.status != 201)) return a;
    const rs::HttpAnswer again = to_[1 - first]->Send(method, path, headers, body);
    EXPECT_EQ(again.status, 200) << method << " " << path << " again: " << again.body;
    if (method == "POST") {
      EXPECT_EQ(again.body, R"({"already":true,"stored":false})") << path;
      stored += a.status == 201 ? 1 : 0;
    } else {
      // The save the first server stored, with the version it made.
      EXPECT_EQ(again.body, R"({"already":true,)" + a.body.substr(1)) << a.body;
    }
    return a;
  }
  int stored = 0;  // games' lines and missed sentences stored, as the servers told

 private:
  int next_;
  std::unique_ptr<rs::NativeTransport> to_[2];
};

TEST_F(SharedDatabase, DevicesPlayingThroughBothServersStoreEachGameOnceAndTheBestScores) {
  constexpr int kDevices = 8;
  constexpr int kGames = 25;
  const rs::HighScoreTable before = Table();
  // Distinct scores in three grades, each round's better than the
  // round's before, in a random order within the round: nearly every game
  // saves the table, and the devices' saves race each other through the
  // two servers.
  std::mt19937 random(std::random_device{}());
  std::vector<std::vector<int>> slots(kGames, std::vector<int>(kDevices));
  for (std::vector<int>& round : slots) {
    for (int d = 0; d < kDevices; ++d) round[static_cast<std::size_t>(d)] = d;
    std::shuffle(round.begin(), round.end(), random);
  }
  std::vector<Game> games;
  for (int d = 0; d < kDevices; ++d)
    for (int g = 0; g < kGames; ++g)
      games.push_back(MakeGame("D" + std::to_string(d) + "G" + std::to_string(g), 1 + static_cast<int>(random() % 3),
                               static_cast<float>(1000 + 3 * (g * kDevices + slots[static_cast<std::size_t>(g)]
                                                                                  [static_cast<std::size_t>(d)]))));

  std::vector<int> waiting(kDevices, -1), stored(kDevices, 0);
  auto device = [&](int d) {
    Scratch folder;
    BothServers way(servers_[0]->port(), servers_[1]->port(), d % 2);
    rs::ClassClient client(way, kCode, folder.path().string());
    for (int g = 0; g < kGames; ++g) {
      const Game& game = games[static_cast<std::size_t>(d * kGames + g)];
      client.SendGame(game.line, game.missed);
      rs::HighScoreTable now = rs::HighScoreTable();
      const auto save = client.ChangeTable(
          [&](rs::HighScoreTable& t) { return rs::PlaceEntry(t, game.grade, game.name, game.score) != nullptr; }, now);
      if (save == rs::ClassFolder::Save::kWaiting) client.KeepScore(game.grade, game.name, game.score);
    }
    for (int attempt = 0; attempt < 10 && client.SendWaiting() > 0; ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    waiting[static_cast<std::size_t>(d)] = client.Waiting();
    stored[static_cast<std::size_t>(d)] = way.stored;
  };
  std::vector<std::thread> devices;
  for (int d = 0; d < kDevices; ++d) devices.emplace_back(device, d);
  for (std::thread& t : devices) t.join();

  EXPECT_EQ(waiting, std::vector<int>(kDevices, 0));
  std::vector<std::string> lines, missed;
  for (const Game& g : games) {
    lines.push_back(g.line);
    missed.push_back(g.missed);
  }
  EXPECT_EQ(Sorted(CsvLines(Written("--log"))), Sorted(lines)) << "each game once";
  EXPECT_EQ(Sorted(CsvLines(Written("--missed"))), Sorted(missed)) << "each game's missed sentences once";
  int told = 0;
  for (int s : stored) told += s;
  EXPECT_EQ(told, 2 * kDevices * kGames) << "each line and each game's missed sentences told stored once";

  rs::HighScoreTable expected = before;
  for (const Game& g : games) rs::PlaceEntry(expected, g.grade, g.name, g.score);
  const rs::HighScoreTable after = Table();
  for (int grade = 1; grade <= rs::kGrades; ++grade) {
    EXPECT_EQ(after.HighName[grade], expected.HighName[grade]) << "grade " << grade;
    EXPECT_EQ(after.HighScore[grade], expected.HighScore[grade]) << "grade " << grade;
  }
}

TEST_F(SharedDatabase, TheWrongCodeBrakeAndATeachersLoginHoldOnBothServers) {
  // Wrong class codes on one server brake the address on the other.
  for (int i = 0; i < rs::WrongCodeBrake::kFreeWrongCodes; ++i) {
    auto r = Http(0).Get("/api/class/ZZZZZZZ" + std::to_string(i));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404) << i;
  }
  auto braked = Http(1).Get("/api/class/ZZZZZZZZ");
  ASSERT_TRUE(braked);
  EXPECT_EQ(braked->status, 429);
  const std::string wait = braked->get_header_value("Retry-After");
  EXPECT_TRUE(wait == "30" || wait == "29") << wait;
  EXPECT_EQ(Http(0).Get("/api/class/ZZZZZZZZ")->status, 429);
  EXPECT_EQ(Http(1).Get("/api/class/" + kCode)->status, 200) << "the right code still works";

  // A session made on one server is good on the other, and a logout on
  // that one ends it on both.
  auto login = Http(0).Post("/teacher/login", httplib::Params{{"name", "Ms Berg"}, {"password", kPassword}});
  ASSERT_TRUE(login);
  ASSERT_EQ(login->status, 303);
  const std::string cookie = login->get_header_value("Set-Cookie").substr(0, login->get_header_value("Set-Cookie").find(';'));
  ASSERT_EQ(cookie.rfind("rs_session=", 0), 0u) << cookie;
  const httplib::Headers session = {{"Cookie", cookie}};
  auto page = Http(1).Get("/teacher", session);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("Ms Berg"), std::string::npos);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(page->body, m, std::regex(R"re(name="token" value="([0-9a-f]+)")re")));
  auto out = Http(1).Post("/teacher/logout", session, httplib::Params{{"token", m[1]}});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->status, 303);
  EXPECT_EQ(Http(0).Get("/teacher", session)->status, 401) << "logged out on both";

  // Wrong passwords counted on both servers together brake the name on both.
  for (int i = 0; i < rs::ClassStore::kLoginTries; ++i) {
    auto r = Http(i % 2).Post("/teacher/login", httplib::Params{{"name", "Ms Berg"}, {"password", "wrong"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401) << i;
  }
  for (int server = 0; server < 2; ++server) {
    auto r = Http(server).Post("/teacher/login", httplib::Params{{"name", "Ms Berg"}, {"password", kPassword}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 429) << server;
  }
}

// Servers started together on an empty database bring it up to the layout
// one after another: none fails, and the layout is made once.
TEST(PostgresStore, ServersStartingTogetherOnAnEmptyDatabaseAllComeUp) {
  Scratch scratch;
  const TestStore db(kPostgresql, scratch.path());
  ASSERT_FALSE(db.location().empty());
  constexpr int kPrograms = 4;
  std::vector<Ran> runs(kPrograms);
  std::vector<std::thread> programs;
  for (int i = 0; i < kPrograms; ++i)
    programs.emplace_back([&, i] { runs[static_cast<std::size_t>(i)] = db.Run({"--classes"}); });
  for (std::thread& t : programs) t.join();
  for (const Ran& run : runs) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(db.Sql("SELECT version FROM schema_version"), std::to_string(rs::ClassStore::kSchemaVersion) + ";");
}

// The way to one server, noting every answer: how many came as 503, and
// whether any took long or never came.
class Watched : public rs::Transport {
 public:
  explicit Watched(int port) : to_(To(port)) {}
  rs::HttpAnswer Send(const std::string& method, const std::string& path, const rs::HttpHeaders& headers,
                      const std::string& body) override {
    const auto start = std::chrono::steady_clock::now();
    rs::HttpAnswer a = to_->Send(method, path, headers, body);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_NE(a.status, 0) << method << " " << path << ": no answer (" << a.error << ")";
    EXPECT_LT(took, std::chrono::seconds(4)) << method << " " << path << " answered " << a.status << " late";
    if (a.status == 503) ++refused;
    return a;
  }
  std::atomic<int> refused{0};

 private:
  std::unique_ptr<rs::NativeTransport> to_;
};

// PostgreSQL restarted while devices send their games through both
// servers: meanwhile the servers answer 503 at once, the devices keep what
// was refused and send it again, and every game is stored once.
TEST_F(SharedDatabase, GamesSentWhileTheDatabaseRestartsAreStoredOnceWhenItIsBack) {
  constexpr int kDevices = 4;
  constexpr int kMostGames = 400;  // a device's games at most (a bound: it stops long before)
  std::mutex mutex;
  std::condition_variable progress;
  std::vector<int> sent(kDevices, 0);
  bool stop = false;
  std::vector<std::vector<std::string>> lines(kDevices);
  std::vector<int> waiting(kDevices, -1), refused(kDevices, 0);
  auto device = [&](int d) {
    Scratch folder;
    Watched way(servers_[d % 2]->port());
    rs::ClassClient client(way, kCode, folder.path().string());
    for (int g = 0; g < kMostGames; ++g) {
      {
        std::unique_lock lock(mutex);
        if (stop) break;
      }
      const Game game = MakeGame("R" + std::to_string(d) + "G" + std::to_string(g), 2, static_cast<float>(100 + g));
      lines[static_cast<std::size_t>(d)].push_back(game.line);
      client.SendGame(game.line, game.missed);
      {
        std::lock_guard lock(mutex);
        ++sent[static_cast<std::size_t>(d)];
      }
      progress.notify_all();
      // A game takes a while to play.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (int attempt = 0; attempt < 20 && client.SendWaiting() > 0; ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    waiting[static_cast<std::size_t>(d)] = client.Waiting();
    refused[static_cast<std::size_t>(d)] = way.refused;
  };
  // Until each device has sent `more` games beyond `from`.
  auto afterGames = [&](const std::vector<int>& from, int more) {
    std::unique_lock lock(mutex);
    return progress.wait_for(lock, std::chrono::seconds(30), [&] {
      for (int d = 0; d < kDevices; ++d)
        if (sent[static_cast<std::size_t>(d)] < from[static_cast<std::size_t>(d)] + more) return false;
      return true;
    });
  };
  std::vector<std::thread> devices;
  for (int d = 0; d < kDevices; ++d) devices.emplace_back(device, d);

  const std::vector<int> none(kDevices, 0);
  EXPECT_TRUE(afterGames(none, 3));
  PostgresCluster& pg = TestCluster();
  pg.Stop();
  std::vector<int> down;
  {
    std::lock_guard lock(mutex);
    down = sent;
  }
  // Games go on being played while the database is away.
  EXPECT_TRUE(afterGames(down, 3));
  pg.Start();
  EXPECT_TRUE(pg.Running()) << pg.Error();
  std::vector<int> back;
  {
    std::lock_guard lock(mutex);
    back = sent;
  }
  EXPECT_TRUE(afterGames(back, 3));
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  for (std::thread& t : devices) t.join();

  EXPECT_EQ(waiting, std::vector<int>(kDevices, 0));
  int refusals = 0;
  for (int r : refused) refusals += r;
  EXPECT_GT(refusals, 0) << "the servers were asked while the database was away";
  std::vector<std::string> all;
  for (const auto& some : lines) all.insert(all.end(), some.begin(), some.end());
  EXPECT_EQ(Sorted(CsvLines(Written("--log"))), Sorted(all)) << "each game once";
  for (int i = 0; i < 2; ++i) {
    const std::string err = ReadAll(scratch_.path() / ("server" + std::to_string(i) + ".err"));
    EXPECT_NE(err.find("readsprint-server: cannot store POST /api/class/"), std::string::npos) << err;
  }
}

}  // namespace

// Two servers' groups of changes over the same classes, the changes of one
// server coming in the other's order of classes. A group holds each row it
// changes until it commits, so two groups that took them in opposite
// orders would each wait for the other (PostgreSQL's deadlock: a second
// lost, and the group written again); the groups take them in one order,
// and no change is lost or made twice.
TEST(PostgresStore, TwoServersGroupsOverTheSameClassesNeverWaitForEachOther) {
  Scratch scratch;
  const TestStore db(kPostgresql, scratch.path());
  ASSERT_FALSE(db.location().empty());
  constexpr int kClasses = 6, kThreads = 8, kRounds = 12;
  std::vector<long long> ids;
  const std::string table = ShippedTable();
  {
    rs::ClassStore store(db.location());
    for (int c = 0; c < kClasses; ++c) {
      const auto made = store.AddClass("C" + std::to_string(c), table, [c] { return "K7M2Q9C" + std::to_string(c); });
      ASSERT_TRUE(made);
      ids.push_back(made->id);
    }
  }
  const auto deadlocks = [] {
    const std::string log = TestCluster().Log();
    long long n = 0;
    for (std::size_t at = log.find("deadlock detected"); at != std::string::npos;
         at = log.find("deadlock detected", at + 1))
      ++n;
    return n;
  };
  const long long before = deadlocks();
  {
    rs::ClassStore servers[2] = {rs::ClassStore(db.location()), rs::ClassStore(db.location())};
    std::vector<std::thread> threads;
    for (int s = 0; s < 2; ++s)
      for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, s, t] {
          for (int r = 0; r < kRounds; ++r)
            for (int k = 0; k < kClasses; ++k) {
              const int c = s == 0 ? (k + t) % kClasses : kClasses - 1 - (k + t) % kClasses;
              const long long id = ids[static_cast<std::size_t>(c)];
              const std::string game = std::to_string(s) + "-" + std::to_string(t) + "-" + std::to_string(r);
              EXPECT_TRUE(servers[s].AddGame(id, game, game + "\r\n"));
              EXPECT_TRUE(servers[s].ChangeTable(id, [](const std::string& bytes) { return bytes + "x"; }));
            }
        });
    for (std::thread& t : threads) t.join();
  }
  EXPECT_EQ(deadlocks() - before, 0) << TestCluster().Log();
  rs::ClassStore store(db.location());
  for (long long id : ids) {
    EXPECT_EQ(store.GameLines(id).size(), 2u * kThreads * kRounds);
    const auto now = store.ReadFile(id, "HIGH.DAT");
    ASSERT_TRUE(now);
    EXPECT_EQ(now->bytes, table + std::string(2 * kThreads * kRounds, 'x'));
  }
}
