// The tests' throw-away PostgreSQL: a real server reached through libpq,
// over its Unix socket and over 127.0.0.1; rows outlive a restart,
// connections do not, and nothing of it is left once it is gone.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/server/PostgresCluster.h"

namespace fs = std::filesystem;
using rs::servertest::PostgresCluster;

namespace {

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;

Connection Connect(const std::string& url) { return Connection(PQconnectdb(url.c_str()), &PQfinish); }

// The first value of a query's answer, or "error: " and libpq's message.
std::string Value(PGconn* c, const std::string& sql) {
  std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(c, sql.c_str()), &PQclear);
  const ExecStatusType status = PQresultStatus(r.get());
  if (status == PGRES_COMMAND_OK) return "";
  if (status != PGRES_TUPLES_OK) return std::string("error: ") + PQerrorMessage(c);
  if (PQntuples(r.get()) < 1) return "(no rows)";
  return PQgetvalue(r.get(), 0, 0);
}

// The real user id of a process, from /proc.
long ProcessUid(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Uid:", 0) == 0) return std::stol(line.substr(4));
  return -1;
}

// The processes whose working folder lies in `folder` (the server and its
// backends work in its data folder).
int ProcessesWorkingIn(const fs::path& folder) {
  int n = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const fs::path cwd = fs::read_symlink(entry.path() / "cwd", ec);
    if (!ec && cwd.string().rfind(folder.string() + "/", 0) == 0) ++n;
  }
  return n;
}

}  // namespace

TEST(PostgresCluster, RowsOutliveARestartAndConnectionsMadeBeforeItEnd) {
  ASSERT_TRUE(PostgresCluster::Available()) << PostgresCluster::Why();
  PostgresCluster pg(PostgresCluster::Listen::kSocketAndTcp);
  ASSERT_TRUE(pg.Running()) << pg.Error();

  Connection before = Connect(pg.Url());
  ASSERT_EQ(PQstatus(before.get()), CONNECTION_OK) << pg.Url() << ": " << PQerrorMessage(before.get());
  EXPECT_EQ(Value(before.get(), "SELECT current_database() || ' ' || current_setting('server_encoding') || ' ' || "
                                "current_setting('lc_collate') || ' ' || current_setting('fsync')"),
            "readsprint UTF8 C on");
  ASSERT_EQ(Value(before.get(), "CREATE TABLE games (name text NOT NULL, score real NOT NULL)"), "");
  ASSERT_EQ(Value(before.get(), "INSERT INTO games VALUES ('Zoë', 1234.5)"), "");

  // The TCP port reaches the same database, on 127.0.0.1.
  Connection tcp = Connect(pg.TcpUrl());
  ASSERT_EQ(PQstatus(tcp.get()), CONNECTION_OK) << pg.TcpUrl() << ": " << PQerrorMessage(tcp.get());
  EXPECT_EQ(Value(tcp.get(), "SELECT host(inet_server_addr()) || ' ' || name FROM games"), "127.0.0.1 Zoë");

  pg.Restart();
  ASSERT_TRUE(pg.Running()) << pg.Error();

  EXPECT_EQ(Value(before.get(), "SELECT count(*) FROM games").rfind("error: ", 0), 0u);
  EXPECT_EQ(PQstatus(before.get()), CONNECTION_BAD);
  Connection after = Connect(pg.Url());
  ASSERT_EQ(PQstatus(after.get()), CONNECTION_OK) << PQerrorMessage(after.get());
  EXPECT_EQ(Value(after.get(), "SELECT string_agg(name || ' ' || score, ',') FROM games"), "Zoë 1234.5");
  Connection tcp_after = Connect(pg.TcpUrl());
  EXPECT_EQ(PQstatus(tcp_after.get()), CONNECTION_OK) << PQerrorMessage(tcp_after.get());
}

TEST(PostgresCluster, ListensOnlyOnItsSocketUnlessAskedAndStartsAgainAfterAStop) {
  ASSERT_TRUE(PostgresCluster::Available()) << PostgresCluster::Why();
  PostgresCluster pg;
  ASSERT_TRUE(pg.Running()) << pg.Error();
  EXPECT_EQ(pg.TcpUrl(), "");
  {
    Connection c = Connect(pg.Url());
    ASSERT_EQ(PQstatus(c.get()), CONNECTION_OK) << PQerrorMessage(c.get());
    EXPECT_EQ(Value(c.get(), "SHOW listen_addresses"), "");
    ASSERT_EQ(Value(c.get(), "CREATE TABLE kept AS SELECT 7 AS n"), "");
  }

  pg.Stop();
  EXPECT_FALSE(pg.Running());
  EXPECT_NE(PQstatus(Connect(pg.Url()).get()), CONNECTION_OK);

  pg.Start();
  ASSERT_TRUE(pg.Running()) << pg.Error();
  Connection c = Connect(pg.Url());
  ASSERT_EQ(PQstatus(c.get()), CONNECTION_OK) << PQerrorMessage(c.get());
  EXPECT_EQ(Value(c.get(), "SELECT n FROM kept"), "7");
}

// With a connection still in a transaction: the server, its backends and
// its folder are gone once the cluster is; a root test process runs the
// server as another user.
TEST(PostgresCluster, LeavesNothingBehind) {
  ASSERT_TRUE(PostgresCluster::Available()) << PostgresCluster::Why();
  fs::path folder;
  pid_t server = -1;
  Connection open(nullptr, &PQfinish);
  {
    PostgresCluster pg(PostgresCluster::Listen::kSocketAndTcp);
    ASSERT_TRUE(pg.Running()) << pg.Error();
    folder = pg.folder();
    server = pg.pid();
    if (::geteuid() == 0) {
      EXPECT_GT(ProcessUid(server), 0);
    } else {
      EXPECT_EQ(ProcessUid(server), static_cast<long>(::geteuid()));
    }
    open = Connect(pg.Url());
    ASSERT_EQ(PQstatus(open.get()), CONNECTION_OK) << PQerrorMessage(open.get());
    ASSERT_EQ(Value(open.get(), "BEGIN"), "");
    ASSERT_EQ(Value(open.get(), "CREATE TABLE pending (n int)"), "");
    // The server and at least this connection's backend.
    EXPECT_GE(ProcessesWorkingIn(folder), 2);
  }
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(::kill(server, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_EQ(ProcessesWorkingIn(folder), 0);
}
