// HIGH.DAT: the table's line order, a save and load round trip, and a save
// on a full disk that keeps the old file whole.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "highscores/HighScoreFile.h"

namespace rs {
namespace {

namespace fs = std::filesystem;
using test::Outcome;
using test::VirtualGame;

// The table a fresh game starts with, in the file's bytes.
std::string FreshFile() {
  std::string grade =
      "WORST\r\n 600 \r\nFOURTH\r\n 700 \r\nTHIRD\r\n 800 \r\nSECOND\r\n 900 \r\nBEST\r\n 1000 \r\n";
  std::string file;
  for (int g = 1; g <= 6; ++g) file += grade;
  return file + "\x1a";
}

class HighScoreFileTest : public ::testing::Test {
 protected:
  VirtualGame vg;
  void SetUp() override { vg.st().GradeCount = 6.0f; }
  Outcome Load() { return vg.Run([&] { LoadHighScores(vg.game); }); }
  Outcome Save() { return vg.Run([&] { SaveHighScores(vg.game); }); }
  HighScoreTable& Table() { return vg.st().HighScores; }
  std::vector<std::string> FilesInFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(vg.folder.path()))
      names.push_back(entry.path().filename().string());
    return names;
  }
};

TEST_F(HighScoreFileTest, ShippedFileIsTheFreshTable) {
  std::ifstream in(fs::path(RS_SOURCE_DIR) / "data" / "HIGH.DAT", std::ios::binary);
  std::string shipped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(shipped, FreshFile());
}

TEST_F(HighScoreFileTest, LoadAndSaveRoundTripByteForByte) {
  vg.folder.Write("HIGH.DAT", FreshFile());
  ASSERT_EQ(Load().kind, Outcome::kReturned);
  const char* names[] = {"WORST", "FOURTH", "THIRD", "SECOND", "BEST"};
  for (int g = 1; g <= 6; ++g)
    for (int s = 0; s < 5; ++s) {
      EXPECT_EQ(Table().HighName[g][s], names[s]);
      EXPECT_EQ(Table().HighScore[g][s], 600.0f + 100.0f * static_cast<float>(s));
    }
  vg.folder.Write("HIGH.DAT", "");
  ASSERT_EQ(Save().kind, Outcome::kReturned);
  EXPECT_EQ(vg.folder.Read("HIGH.DAT"), FreshFile());
}

TEST_F(HighScoreFileTest, EachEntryHasItsOwnTwoLines) {
  // A different name and score in every slot shows the line order:
  // grade g, slot s is on line 10 (g - 1) + 2 s + 1, its score on the next.
  for (int g = 1; g <= 6; ++g)
    for (int s = 0; s < 5; ++s) {
      Table().HighName[g][s] = "G" + std::to_string(g) + "S" + std::to_string(s);
      Table().HighScore[g][s] = static_cast<float>(g * 100 + s) + 0.5f;
    }
  Table().HighScore[6][4] = -5.0f;
  ASSERT_EQ(Save().kind, Outcome::kReturned);
  std::string expected;
  for (int g = 1; g <= 6; ++g)
    for (int s = 0; s < 5; ++s) {
      // The minus sign takes the blank's place.
      const std::string score = g == 6 && s == 4 ? "-5 " : " " + std::to_string(g * 100 + s) + ".5 ";
      expected += "G" + std::to_string(g) + "S" + std::to_string(s) + "\r\n" + score + "\r\n";
    }
  EXPECT_EQ(vg.folder.Read("HIGH.DAT"), expected + "\x1a");

  const HighScoreTable saved = Table();
  Table() = HighScoreTable{};
  ASSERT_EQ(Load().kind, Outcome::kReturned);
  EXPECT_EQ(Table().HighName, saved.HighName);
  EXPECT_EQ(Table().HighScore, saved.HighScore);
}

TEST_F(HighScoreFileTest, NamesAreReadAsItems) {
  std::string file = FreshFile();
  file.replace(0, 5, "  MARY ANN  ");  // grade 1, slot 0
  file.replace(file.find("BEST"), 4, "");  // grade 1, slot 4: an empty line
  vg.folder.Write("HIGH.DAT", file);
  ASSERT_EQ(Load().kind, Outcome::kReturned);
  EXPECT_EQ(Table().HighName[1][0], "MARY ANN");
  EXPECT_EQ(Table().HighName[1][4], "");
  EXPECT_EQ(Table().HighScore[1][4], 1000.0f);
  EXPECT_EQ(Table().HighName[2][4], "BEST");
}

TEST_F(HighScoreFileTest, MissingOrShortFileEndsTheProgram) {
  Outcome missing = Load();
  EXPECT_EQ(missing.kind, Outcome::kFileError);
  EXPECT_EQ(missing.report, "File not found: HIGH.DAT");

  std::string file = FreshFile();
  vg.folder.Write("HIGH.DAT", file.substr(0, file.rfind("BEST")));  // grade 6's best is missing
  Outcome shortFile = Load();
  EXPECT_EQ(shortFile.kind, Outcome::kFileError);
  EXPECT_EQ(shortFile.report, "Too few entries on line 59: HIGH.DAT");
}

// Only a table the game could have written is taken: anything else is
// refused with its line, and the table in memory stays as it was.
TEST_F(HighScoreFileTest, DamagedFilesAreRefusedWithTheirLine) {
  auto withLine = [](int line, const std::string& text) {
    std::string file = FreshFile();
    std::size_t start = 0;
    for (int l = 1; l < line; ++l) start = file.find("\r\n", start) + 2;
    return file.replace(start, file.find("\r\n", start) - start, text);
  };
  auto firstLines = [](int lines) {
    std::string file = FreshFile();
    std::size_t end = 0;
    for (int l = 0; l < lines; ++l) end = file.find("\r\n", end) + 2;
    return file.substr(0, end);
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* report;
  };
  const Case cases[] = {
      {"a name of 300 letters", withLine(3, std::string(300, 'A')), "Name too long on line 3: HIGH.DAT"},
      {"a word where a score stands", withLine(14, "LOTS"), "Not a score on line 14: HIGH.DAT"},
      {"a score with a word after it", withLine(14, " 700 POINTS"), "Not a score on line 14: HIGH.DAT"},
      {"an empty score line", withLine(2, ""), "Not a score on line 2: HIGH.DAT"},
      {"a comma in a name", withLine(5, "ANN,MARIE"), "Not a score on line 5: HIGH.DAT"},
      {"too few entries", firstLines(41), "Too few entries on line 42: HIGH.DAT"},
      {"a name of 255 letters, whose line end is read as the next item", withLine(3, std::string(255, 'A')),
       "Name too long on line 3: HIGH.DAT"},
      {"an empty file", "", "Too few entries on line 1: HIGH.DAT"},
      {"only the end byte", "\x1a", "Too few entries on line 1: HIGH.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vg.folder.Write("HIGH.DAT", c.bytes);
    Table().HighName[2][2] = "KEPT";
    Table().HighScore[2][2] = 1.0f;
    const Outcome o = Load();
    EXPECT_EQ(o.kind, Outcome::kFileError);
    EXPECT_EQ(o.report, c.report);
    EXPECT_EQ(Table().HighName[2][2], "KEPT");
    EXPECT_EQ(Table().HighScore[2][2], 1.0f);
    EXPECT_FALSE(vg.game.files.IsOpen());
  }
  // The longest name an item holds whole.
  vg.folder.Write("HIGH.DAT", withLine(3, std::string(254, 'A')));
  EXPECT_EQ(Load().kind, Outcome::kReturned);
  EXPECT_EQ(Table().HighName[1][1], std::string(254, 'A'));
}

// A damaged table stops the game at sign-in and is never written over.
TEST(HighScoreFileGame, ADamagedTableEndsTheGameAtSignInUntouched) {
  VirtualGame vg;
  vg.folder.CopyShippedData();
  std::string damaged = FreshFile();
  damaged.replace(damaged.find(" 700 "), 5, "LOTS");
  vg.folder.Write("HIGH.DAT", damaged);
  vg.vc.Type("3");
  vg.vc.TypeText("ZOE");
  vg.vc.Type(keys::kEnter);
  vg.vc.Type("2");
  const Outcome out = vg.RunProgram();
  EXPECT_EQ(out.kind, Outcome::kFileError);
  EXPECT_EQ(out.report, "Not a score on line 4: HIGH.DAT");
  EXPECT_EQ(vg.folder.Read("HIGH.DAT"), damaged);
}

// A file-size limit makes the write fail as a full disk does. The save
// runs in a child process so that the limit stays there.
TEST_F(HighScoreFileTest, SaveThatCannotWriteKeepsTheOldFile) {
  const std::string old = FreshFile();
  vg.folder.Write("HIGH.DAT", old);
  Table().HighName[3][4] = "ANNA";
  Table().HighScore[3][4] = 1234.0f;
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 100;  // the table takes about 430 bytes
        setrlimit(RLIMIT_FSIZE, &limit);
        Outcome o = Save();
        std::fprintf(stderr, "%s\n", o.report.c_str());
        std::_Exit(o.kind == Outcome::kFileError ? 3 : 0);
      },
      ::testing::ExitedWithCode(3), "Disk full: HIGH.DAT");
  EXPECT_EQ(vg.folder.Read("HIGH.DAT"), old);
  EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"HIGH.DAT"});
}

// The same on a real full disk: a small tmpfs mounted over the folder in a
// child's own mount namespace. Skipped where mounting is not allowed.
int SaveOnFullDisk(VirtualGame& vg, const std::string& old) {
  const std::string dir = vg.folder.str();
  if (unshare(CLONE_NEWNS) != 0) return 77;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
  if (mount("readsprint-test", dir.c_str(), "tmpfs", 0, "size=16k") != 0) return 77;
  vg.folder.Write("HIGH.DAT", old);
  if (vg.folder.Read("HIGH.DAT") != old) return 20;
  // Fill the rest of the disk.
  int fd = open((dir + "/FILLER").c_str(), O_WRONLY | O_CREAT, 0644);
  char block[512] = {};
  while (write(fd, block, sizeof block) > 0) {
  }
  close(fd);
  vg.st().HighScores.HighName[1][4] = "ANNA";
  Outcome o = vg.Run([&] { SaveHighScores(vg.game); });
  if (o.kind != Outcome::kFileError) return 21;
  if (o.report != "Disk full: HIGH.DAT") return 22;
  if (vg.folder.Read("HIGH.DAT") != old) return 23;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) files += entry.is_regular_file() ? 1 : 100;
  if (files != 2) return 24;  // HIGH.DAT and FILLER, no half-written file
  return 0;
}

TEST_F(HighScoreFileTest, SaveOnAFullDiskKeepsTheOldFile) {
  const std::string old = FreshFile();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) std::_Exit(SaveOnFullDisk(vg, old));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "a small tmpfs cannot be mounted here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "see SaveOnFullDisk for the failed step";
}

}  // namespace
}  // namespace rs
