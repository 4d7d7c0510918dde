#pragma once
// The two databases a class server keeps its classes in, for the tests
// that run on both: SQLite (readsprint.sqlite in a scratch data folder)
// and PostgreSQL (a fresh database for each test, on the one throw-away
// cluster of the test program, started when a test first needs it and
// ended when the program ends).
//
//   class Pages { Pages(const std::string& kind) : store_(kind, folder) ... };
//   using ClassPages = OnEachStore<Pages>;
//   TEST_P(ClassPages, ...) { ... ServerProcess(store_.Args(), ...) ... }
//   INSTANTIATE_TEST_SUITE_P(Stores, ClassPages, EachStore(), StoreName);
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/server/PostgresCluster.h"
#include "tests/server/ServerHarness.h"

namespace rs::servertest {

inline const char kSqlite[] = "sqlite";
inline const char kPostgresql[] = "postgresql";

inline auto EachStore() { return ::testing::Values(std::string(kSqlite), std::string(kPostgresql)); }
inline std::string StoreName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

// The test program's cluster. Made by the first test that asks, on the
// tests' own thread (which outlives it: the cluster's programs end with
// the thread that started them), and ended at the program's exit.
inline PostgresCluster& TestCluster() {
  static PostgresCluster cluster;
  return cluster;
}

using PgConnection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
inline PgConnection PgConnect(const std::string& url) { return PgConnection(PQconnectdb(url.c_str()), &PQfinish); }

// A new, empty database on the test cluster: its URL, or "" (and the
// test fails) when there is none.
inline std::string FreshPostgresDatabase() {
  if (!PostgresCluster::Available()) {
    ADD_FAILURE() << PostgresCluster::Why();
    return "";
  }
  PostgresCluster& pg = TestCluster();
  if (!pg.Running()) {
    ADD_FAILURE() << "the tests' PostgreSQL is not running: " << pg.Error();
    return "";
  }
  static int made = 0;
  const std::string name = "t_" + std::to_string(++made);
  PgConnection c = PgConnect(pg.Url());
  std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(c.get(), ("CREATE DATABASE " + name).c_str()), &PQclear);
  if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
    ADD_FAILURE() << "CREATE DATABASE " << name << ": " << PQerrorMessage(c.get());
    return "";
  }
  std::string url = pg.Url();
  const std::string database = "@/readsprint?";
  const std::size_t at = url.find(database);
  if (at == std::string::npos) {
    ADD_FAILURE() << "the cluster's URL names no database readsprint: " << url;
    return "";
  }
  return url.replace(at, database.size(), "@/" + name + "?");
}

// The database of one test: SQLite in `folder` (made when missing), or a
// fresh PostgreSQL database.
class TestStore {
 public:
  TestStore(const std::string& kind, const fs::path& folder) : postgres_(kind == kPostgresql), folder_(folder) {
    if (postgres_) {
      location_ = FreshPostgresDatabase();
    } else {
      fs::create_directories(folder_);
      location_ = (folder_ / "readsprint.sqlite").string();
    }
  }

  bool postgres() const { return postgres_; }
  // What rs::ClassStore opens: the SQLite file or the database's URL.
  const std::string& location() const { return location_; }
  // The server's options that name it.
  std::vector<std::string> Args() const {
    return postgres_ ? std::vector<std::string>{"--database", location_}
                     : std::vector<std::string>{"--data", folder_.string()};
  }
  // readsprint-server run on it to its end with `more`.
  Ran Run(const std::vector<std::string>& more) const {
    std::vector<std::string> args = {RS_SERVER_BINARY};
    for (const std::vector<std::string>& part : {Args(), more}) args.insert(args.end(), part.begin(), part.end());
    return RunProgram(args);
  }

  // Runs `sql` (no parameters): the values of the rows it gives, each
  // followed by ';'.
  std::string Sql(const std::string& sql) const {
    std::string values;
    if (postgres_) {
      PgConnection c = PgConnect(location_);
      std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(c.get(), sql.c_str()), &PQclear);
      const ExecStatusType status = PQresultStatus(r.get());
      EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(c.get());
      for (int row = 0; row < PQntuples(r.get()); ++row)
        for (int column = 0; column < PQnfields(r.get()); ++column) values += Value(r.get(), row, column) + ";";
      return values;
    }
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(location_.c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(
                  db, sql.c_str(),
                  [](void* out, int n, char** v, char**) {
                    for (int i = 0; i < n; ++i) *static_cast<std::string*>(out) += std::string(v[i] ? v[i] : "") + ";";
                    return 0;
                  },
                  &values, &error),
              SQLITE_OK)
        << sql << ": " << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    return values;
  }

  // Every value of every row of every table of the database (bytes as
  // they are kept), each followed by '\n'.
  std::string Text() const {
    std::string text;
    if (postgres_) {
      PgConnection c = PgConnect(location_);
      std::unique_ptr<PGresult, decltype(&PQclear)> tables(
          PQexec(c.get(), "SELECT tablename FROM pg_tables WHERE schemaname = 'public'"), &PQclear);
      EXPECT_EQ(PQresultStatus(tables.get()), PGRES_TUPLES_OK) << PQerrorMessage(c.get());
      for (int t = 0; t < PQntuples(tables.get()); ++t) {
        const std::string query = "SELECT * FROM \"" + std::string(PQgetvalue(tables.get(), t, 0)) + "\"";
        std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(c.get(), query.c_str()), &PQclear);
        for (int row = 0; row < PQntuples(r.get()); ++row)
          for (int column = 0; column < PQnfields(r.get()); ++column) text += Value(r.get(), row, column) + "\n";
      }
      return text;
    }
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(location_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::vector<std::string> tables;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    for (const std::string& table : tables) {
      sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\"").c_str(), -1, &s, nullptr);
      while (sqlite3_step(s) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(s); ++i) {
          const void* blob = sqlite3_column_blob(s, i);
          if (blob) text.append(static_cast<const char*>(blob), static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
          text += '\n';
        }
      }
      sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return text;
  }

  // The bytes the database keeps on the disk: SQLite's file and its
  // write-ahead log; PostgreSQL's files of the database and its log of
  // changes (pg_wal, which every change reaches first).
  std::string Files() const {
    if (!postgres_) return ReadAll(location_) + ReadAll(location_ + "-wal");
    const fs::path data = TestCluster().folder() / "data";
    const std::string oid = Sql("SELECT oid FROM pg_database WHERE datname = current_database()");
    std::string bytes;
    for (const fs::path& folder : {data / "base" / oid.substr(0, oid.find(';')), data / "pg_wal"}) {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec)) bytes += ReadAll(entry.path());
    }
    return bytes;
  }

 private:
  // A value as text; bytea as its bytes.
  static std::string Value(PGresult* r, int row, int column) {
    if (PQgetisnull(r, row, column)) return "";
    const char* text = PQgetvalue(r, row, column);
    if (PQftype(r, column) != 17) return std::string(text, static_cast<std::size_t>(PQgetlength(r, row, column)));
    std::size_t size = 0;
    unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
    std::string value(reinterpret_cast<const char*>(bytes), size);
    PQfreemem(bytes);
    return value;
  }

  bool postgres_;
  fs::path folder_;
  std::string location_;
};

// The fixture `Base`, whose constructor takes the kind of store, on each
// store (for TEST_P) or on SQLite alone (for TEST_F).
template <class Base>
class OnEachStore : public Base, public ::testing::WithParamInterface<std::string> {
 public:
  OnEachStore() : Base(GetParam()) {}
};
template <class Base>
class OnSqlite : public Base {
 public:
  OnSqlite() : Base(kSqlite) {}
};

// A store-level test: store_ is its own database.
class StoreTest : public ::testing::TestWithParam<std::string> {
 protected:
  Scratch scratch_;
  TestStore store_{GetParam(), scratch_.path() / "data"};
};

}  // namespace rs::servertest
