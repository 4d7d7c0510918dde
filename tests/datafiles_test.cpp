// The text data files byte by byte: items, lines, numbers, the end byte,
// the writers, and a save that replaces the old file only when complete.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "console/NumberForm.h"
#include "content/files/DataFiles.h"
#include "content/files/FileWrite.h"
#include "shell/screen/Transfer.h"

namespace rs {
namespace {

namespace fs = std::filesystem;

class DataFilesTest : public ::testing::Test {
 protected:
  test::TempFolder folder;
  // Must stay declared after the folder, because members are built in order of declaration and
  // this one takes the folder's path.
  DataFiles files{folder.str()};

  // Reads the file `bytes` with the reads named by `reads` (t: text item,
  // l: line, i: integer item, r: real item, e: AtEnd), each result as text.
  // The first error stops the reads and is given as "!" and its words.
  std::vector<std::string> ReadAs(const std::string& bytes, std::string_view reads) {
    folder.Write("T.DAT", bytes);
    files.OpenInput("T.DAT");
    std::vector<std::string> out;
    try {
      for (char r : reads) {
        char real[32];
        switch (r) {
          case 't': out.push_back(files.ReadText()); break;
          case 'l': out.push_back(files.ReadTextLine()); break;
          case 'i': out.push_back(std::to_string(files.ReadInteger())); break;
          case 'r':
            // Nine significant digits tell any two floats apart, so rounding to single precision
            // shows: 0.1 comes out as 0.100000001.
            std::snprintf(real, sizeof real, "%.9g", static_cast<double>(files.ReadReal()));
            out.push_back(real);
            break;
          default: out.push_back(files.AtEnd() ? "end" : "more");
        }
      }
    } catch (const FileError& e) {
      EXPECT_EQ(e.file, "T.DAT");
      out.push_back("!" + e.error);
    }
    // Reached after an error too. The failed read has already closed the file then, and closing
    // with nothing open does nothing.
    files.CloseFile();
    return out;
  }

  // Hidden names are listed as well, so a leftover new file of a save would show up. The order is
  // whatever the file system gives, so compare only with a list of one name or sort first.
  std::vector<std::string> FilesInFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path()))
      names.push_back(entry.path().filename().string());
    return names;
  }
};

using Results = std::vector<std::string>;

// One result is expected for each letter of the reads, unless an error ends them early: "iiii" on
// three numbers gives the three and then the error.
struct ReadCase {
  const char* what;
  std::string bytes;
  const char* reads;
  Results expected;
};

// Two cases show how blanks at the end count. In "1   " the number takes the blanks after it, so
// AtEnd is true at once. In "A", a line end and three blanks, the item stops at the line end;
// AtEnd then says more, yet the next item read skips the blanks and runs past the end.
TEST_F(DataFilesTest, ItemsAndLines) {
  // Bytes with zeros in them are given with their length, or the string would stop at the first
  // zero. The literal with the end byte is split before the B, which would otherwise be read as a
  // further hex digit of the escape.
  const ReadCase cases[] = {
      {"3,2 then 1, then past the end", "3,2\r\n1\r\n", "iiii", {"3", "2", "1", "!Input past end"}},
      {"numbers apart by a blank", "5 7\r\n", "iie", {"5", "7", "end"}},
      {"blanks around numbers and separators", "  1 , 2  \r\n3  4,5", "iiiii", {"1", "2", "3", "4", "5"}},
      {"blanks around unquoted text", "  THE CAT  \r\nX", "tt", {"THE CAT", "X"}},
      {"the same line as a line", "  THE CAT  \r\nX", "ll", {"  THE CAT  ", "X"}},
      {"quoted item keeps commas and outer blanks", "\"  A, B  \"  ,NEXT\r\n", "tte", {"  A, B  ", "NEXT", "end"}},
      {"quoted item keeps a line end", "\"A\r\nB\"\r\nC", "tt", {"A\r\nB", "C"}},
      {"after the quote another character stays", "\"A\"X,Y", "ttt", {"A", "X", "Y"}},
      {"a quote that is never closed", "\"ABC", "te", {"ABC", "end"}},
      {"a quote inside an unquoted item", "A\"B\",C", "tt", {"A\"B\"", "C"}},
      {"empty line as text", "\r\nX\r\n", "tte", {"", "X", "end"}},
      {"empty line as integer", "\r\nX\r\n", "it", {"0", "X"}},
      {"two commas in a row", "A,,B", "ttt", {"A", "", "B"}},
      {"a line end right after a comma", "A,\r\nB", "ttt", {"A", "", "B"}},
      {"the end byte ends the data", "A\r\n\x1a" "B\r\n", "tet", {"A", "end", "!Input past end"}},
      {"0x00 bytes after the last line", std::string("A\r\n\0\0\0", 6), "te", {"A", "end"}},
      {"0x00 bytes inside an item", std::string("A\0B\r\n", 5), "t", {"AB"}},
      {"0x00 between CR and LF", std::string("A\r\0\nB", 5), "tt", {"A", "B"}},
      {"a lone LF inside a text item is dropped", "AB\nCD\r\nE", "tt", {"ABCD", "E"}},
      {"a lone LF is not a line end", "A\nB\n", "te", {"AB", "end"}},
      {"a lone LF stays in a line", "AB\nCD\r\nE", "ll", {"AB\nCD", "E"}},
      {"a CR without LF ends an item", "A\rB", "tt", {"A", "B"}},
      {"a CR without LF ends a line", "A\rB", "lle", {"A", "B", "end"}},
      {"a line keeps commas and quotes", "a, \"b\" ,c  \r\nN", "ll", {"a, \"b\" ,c  ", "N"}},
      {"only blanks left: not at the end, no item", "A\r\n   ", "tet", {"A", "more", "!Input past end"}},
      {"only blanks left: a line of blanks", "A\r\n   ", "ll", {"A", "   "}},
      {"a number ended by blanks at the end", "1   ", "iei", {"1", "end", "!Input past end"}},
      {"an empty file", "", "el", {"end", "!Input past end"}},
      {"an empty file, item", "", "t", {"!Input past end"}},
      {"signs, points and exponents", "-5,+7,.5,1.5E2,2D1,-3E-1,1E+2", "rrrrrrr",
       {"-5", "7", "0.5", "150", "20", "-0.300000012", "100"}},
      {"characters after the number", "12ABC,1E,1.5.5,7-", "rrrr", {"12", "1", "1.5", "7"}},
      {"text that is no number reads as 0", "ABC,-,.,E5,+", "rrrrr", {"0", "0", "0", "0", "0"}},
      {"a blank after the sign ends the item", "- 5", "ii", {"0", "5"}},
      {"integer limits", "32767,-32768,1E3,4.0,-0", "iiiii", {"32767", "-32768", "1000", "4", "0"}},
      {"a real too small becomes 0", "1E-60", "r", {"0"}},
      {"a real in single precision", "0.1", "r", {"0.100000001"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadAs(c.bytes, c.reads), c.expected) << c.what;
}

// The error words quote the item as it stands in the file, so 1E99999999999 comes back in that
// spelling and not as a converted value.
TEST_F(DataFilesTest, NumbersOutOfRangeAreRefused) {
  const ReadCase cases[] = {
      {"above the integers", "32768", "i", {"!Not a whole number from -32768 to 32767 (32768)"}},
      {"below the integers", "-32769", "i", {"!Not a whole number from -32768 to 32767 (-32769)"}},
      {"not whole", "2.5", "i", {"!Not a whole number from -32768 to 32767 (2.5)"}},
      {"far too large", "1E99999999999", "i", {"!Not a whole number from -32768 to 32767 (1E99999999999)"}},
      {"beyond single precision", "1E39", "r", {"!Number too large (1E39)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadAs(c.bytes, c.reads), c.expected) << c.what;
  // A reading error leaves no file open.
  folder.Write("T.DAT", "40000,7");
  // 40000 is above 32767, so the first read throws. The 7 behind it is valid but can no longer be
  // read, since the error closes the file.
  files.OpenInput("T.DAT");
  EXPECT_THROW(files.ReadInteger(), FileError);
  EXPECT_FALSE(files.IsOpen());
}

// Items and lines differ at the limit. An item stops on reaching 255 and leaves its comma unread,
// which gives an empty item next; a line of 255 still takes its line end. With 250 letters, 10
// blanks and a b, the first item covers the letters and 5 blanks, which are trimmed, and the
// second skips the other 5 and gives b.
TEST_F(DataFilesTest, ItemsAndLinesStopAt255Characters) {
  const std::string a255(255, 'a');
  const std::string a300(300, 'a');
  // A longer item or line goes on as the next one.
  EXPECT_EQ(ReadAs(a300 + "\r\nX", "tt"), (Results{a255, std::string(45, 'a')}));
  // 300 is cut into 255 and 45. The line end belongs to the second part, so the third read gives X
  // and no empty line comes between.
  EXPECT_EQ(ReadAs(a300 + "\r\nX", "lll"), (Results{a255, std::string(45, 'a'), "X"}));
  // An item that reaches 255 ends there: its comma starts the next item.
  EXPECT_EQ(ReadAs(a255 + ",X", "ttt"), (Results{a255, "", "X"}));
  // A line of exactly 255 keeps its line end.
  EXPECT_EQ(ReadAs(a255 + "\r\nX", "ll"), (Results{a255, "X"}));
  // The cut item loses its trailing blanks; the next item its leading ones.
  EXPECT_EQ(ReadAs(std::string(250, 'a') + std::string(10, ' ') + "b", "tt"),
            (Results{std::string(250, 'a'), "b"}));
  // Quoted items are cut as well.
  EXPECT_EQ(ReadAs("\"" + a300 + "\"", "t"), (Results{a255}));
  // Dropped LF bytes do not count.
  EXPECT_EQ(ReadAs(std::string(10, '\n') + a255 + "b", "tt"), (Results{a255, "b"}));
}

TEST_F(DataFilesTest, AtEndDoesNotMoveTheReadPosition) {
  // Asking twice before each item shows that a repeated question uses up no byte: A and B still
  // arrive whole and in order.
  EXPECT_EQ(ReadAs("A,B", "eeteet"), (Results{"more", "more", "A", "more", "more", "B"}));
}

TEST_F(DataFilesTest, MissingFileIsNotFound) {
  try {
    // The open itself must fail, not the first read after it.
    files.OpenInput("MAST3.DAT");
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.Report(), "File not found: MAST3.DAT");
  }
  EXPECT_FALSE(files.IsOpen());
  // A folder of that name is no file either.
  fs::create_directory(folder.path() / "KEY1.DAT");
  EXPECT_THROW(files.OpenInput("KEY1.DAT"), FileError);
}

TEST_F(DataFilesTest, ReadingPastTheEndNamesTheFile) {
  folder.Write("HIGH.DAT", "WORST\r\n");
  files.OpenInput("HIGH.DAT");
  // This read takes the line end along with the item, so nothing is left for the number that
  // follows.
  EXPECT_EQ(files.ReadText(), "WORST");
  try {
    (void)files.ReadReal();
    FAIL() << "no error";
  } catch (const FileError& e) {
    // The report is the error words, a colon and the file name. The caller needs no extra step to
    // learn which file ran out.
    EXPECT_EQ(e.Report(), "Input past end: HIGH.DAT");
  }
  EXPECT_FALSE(files.IsOpen());
}

TEST_F(DataFilesTest, WriteNumberLineInStandardForm) {
  files.OpenOutput("N.DAT");
  files.WriteNumberLine(Int16{1000});
  files.CloseFile();
  // A number that is not negative has a blank where the minus would stand, and a blank follows
  // each number. The end byte comes from CloseFile, not from the line.
  EXPECT_EQ(folder.Read("N.DAT"), " 1000 \r\n\x1a");

  files.OpenOutput("N.DAT");
  files.WriteNumberLine(Int16{-5});
  files.WriteNumberLine(600.0f);
  // 86.6 has no exact binary form; the written number must still be the short 86.6, without a tail
  // of stray digits.
  files.WriteNumberLine(86.6f);
  // The zero before the point is left out, giving -.25.
  files.WriteNumberLine(-0.25f);
  // Text goes out as it is, with no quotes put around it. Read back as items this line would fall
  // apart at the comma; ReadTextLine gives it back whole.
  files.WriteTextLine("A,B \"C\"");
  files.WriteTextLine("");
  files.CloseFile();
  EXPECT_EQ(folder.Read("N.DAT"), "-5 \r\n 600 \r\n 86.6 \r\n-.25 \r\nA,B \"C\"\r\n\r\n\x1a");
}

TEST_F(DataFilesTest, NumbersReadBackAsWritten) {
  // Both ends of the 16-bit range are included, where a wrong range check would show first.
  const Int16 integers[] = {0, 1, -1, 600, 1000, 32767, -32768};
  const float reals[] = {0.0f, 600.0f, 86.6f, 0.5f, -0.25f, 1234567.0f, 1e7f, 2.5e9f, 1e-8f, 1.0f / 3.0f};
  files.OpenOutput("N.DAT");
  for (Int16 v : integers) files.WriteNumberLine(v);
  for (float v : reals) files.WriteNumberLine(v);
  files.CloseFile();
  files.OpenInput("N.DAT");
  for (Int16 v : integers) EXPECT_EQ(files.ReadInteger(), v);
  // Reals are compared by their written form, so a value such as 1/3 passes if it prints the same,
  // even if its last bits were rounded away in the text.
  for (float v : reals) EXPECT_EQ(StandardForm(files.ReadReal()), StandardForm(v)) << v;
  // The end byte counts as the end and not as one more item.
  EXPECT_TRUE(files.AtEnd());
  files.CloseFile();
}

TEST_F(DataFilesTest, OutputReplacesTheFileWithOneEndByte) {
  // The old content is much longer than the new, so any part of it that survived the save would be
  // seen.
  folder.Write("H.DAT", std::string(1000, 'x'));
  files.OpenOutput("H.DAT");
  EXPECT_EQ(folder.Read("H.DAT"), std::string(1000, 'x'));  // nothing changes before the close
  files.CloseFile();
  EXPECT_EQ(folder.Read("H.DAT"), "\x1a");
  // The new file has taken the old one's name, and no second file stays beside it.
  EXPECT_EQ(FilesInFolder(), Results{"H.DAT"});
  EXPECT_FALSE(files.IsOpen());
  files.CloseFile();  // nothing open: nothing happens
  EXPECT_EQ(folder.Read("H.DAT"), "\x1a");
}

TEST_F(DataFilesTest, SaveKeepsTheOldFilesPermissions) {
  folder.Write("H.DAT", "old");
  // This is mode 0640. A save puts a new file in place of the old one, so the mode has to be
  // carried over or readers could gain or lose access.
  fs::permissions(folder.path() / "H.DAT", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  files.OpenOutput("H.DAT");
  files.WriteTextLine("new");
  files.CloseFile();
  struct stat st {};
  ASSERT_EQ(::stat((folder.path() / "H.DAT").c_str(), &st), 0);
  // The mask drops the file type bits, which st_mode holds as well.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(DataFilesTest, OneFileAtATime) {
  folder.Write("A.DAT", "A1\r\nA2\r\n");
  folder.Write("B.DAT", "B1\r\n");
  files.OpenInput("A.DAT");
  EXPECT_EQ(files.ReadText(), "A1");
  files.OpenInput("B.DAT");  // A is closed; B reads from its start
  EXPECT_EQ(files.OpenName(), "B.DAT");
  EXPECT_EQ(files.ReadText(), "B1");
  EXPECT_TRUE(files.AtEnd());
  // Opening another file completes a file that was being written.
  files.OpenOutput("C.DAT");
  files.WriteTextLine("C1");
  // There is no CloseFile before this on purpose: opening must first finish the pending save, or
  // C.DAT would not be there to read.
  files.OpenInput("C.DAT");
  EXPECT_EQ(files.ReadTextLine(), "C1");
  EXPECT_TRUE(files.AtEnd());
  files.CloseFile();
  EXPECT_EQ(folder.Read("C.DAT"), "C1\r\n\x1a");
}

TEST_F(DataFilesTest, AFailedSaveLeavesNoFileBehind) {
  // The name is taken by a folder: the finished file cannot take its place.
  fs::create_directory(folder.path() / "HIGH.DAT");
  files.OpenOutput("HIGH.DAT");
  files.WriteTextLine("BEST");
  try {
    // Opening and writing go through; the failure appears only here, where the finished file is to
    // take its name. Code that saves must therefore be ready for an error from CloseFile.
    files.CloseFile();
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.Report(), "Not a file: HIGH.DAT");
  }
  EXPECT_FALSE(files.IsOpen());
  // The folder that holds the name is the one entry left, so the unfinished new file is gone.
  EXPECT_EQ(FilesInFolder(), Results{"HIGH.DAT"});
  EXPECT_TRUE(fs::is_directory(folder.path() / "HIGH.DAT"));
}

TEST_F(DataFilesTest, ReadingOrWritingTheWrongWayIsAnError) {
  // With nothing open, neither direction is allowed.
  EXPECT_THROW(files.ReadText(), FileError);
  EXPECT_THROW(files.WriteTextLine("X"), FileError);
  files.OpenOutput("W.DAT");
  // A file open for writing cannot be read, even by the same object.
  EXPECT_THROW(files.ReadTextLine(), FileError);
  files.CloseFile();
}

// Each failure names its real cause. Runs `body` in a child process (as
// an ordinary user where the tests run as root, so that permissions count)
// and returns the report of the FileError it ends with, or what went wrong.
std::string ReportInChild(const std::function<void()>& body, bool asOrdinaryUser, bool ownNamespace = false) {
  // The child works on a copy of the test's memory, so whatever it changes there is lost. The pipe
  // is its one way to hand back a result, and EXPECT calls inside the body would not count in the
  // parent.
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    // This text stays if the body returns without throwing. It matches no expected report, so a
    // missing error fails the test.
    std::string report = "no error";
    // The child gets its own mount table. Marking the whole tree private keeps its mounts from
    // spreading back to the system the tests run on. Where this is not permitted the result is
    // "skip", and the body does not run.
    if (ownNamespace && (::unshare(CLONE_NEWNS) != 0 ||
                         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0))
      report = "skip";
    // The group goes first: once the user is no longer root, the process may not change its group.
    if (asOrdinaryUser && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) report = "skip";
    if (report != "skip") {
      try {
        body();
      } catch (const FileError& e) {
        report = e.Report();
      } catch (const std::exception& e) {
        // Words of other exceptions come back as well, which lets a body ask for a skip by
        // throwing "skip".
        report = e.what();
      }
    }
    (void)!::write(pipeFds[1], report.data(), report.size());
    // Leaves at once, without destructors or exit handlers. Otherwise the child would go on
    // through the remaining tests and clean up objects that the parent still uses.
    std::_Exit(0);
  }
  ::close(pipeFds[1]);
  // The parent's own write end has to be closed before this loop. Reading ends only when no write
  // end is open, so a forgotten copy would make the parent wait forever.
  std::string report;
  char buffer[256];
  ssize_t n = 0;
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  // Waiting comes after reading, so a child with a long report cannot block on a full pipe. A
  // child that dies before writing gives an empty report, which matches no expected text.
  int status = 0;
  ::waitpid(child, &status, 0);
  return report;
}

TEST_F(DataFilesTest, ErrorsNameTheirRealCause) {
  // Everyone may enter the folder; what counts is the file's own mode.
  fs::permissions(folder.path(), fs::perms::all);
  folder.Write("SECRET.DAT", "HELLO\r\n");
  // Nobody may read the file now, not even its owner. Root passes over such modes, which is why
  // this case runs as an ordinary user.
  fs::permissions(folder.path() / "SECRET.DAT", fs::perms::owner_write);
  fs::create_directory(folder.path() / "FOLDER.DAT");
  // No process writes to this pipe, so an open that waited for a writer would hang the test.
  ASSERT_EQ(::mkfifo((folder.path() / "PIPE.DAT").c_str(), 0666), 0);
  fs::create_directory(folder.path() / "LOCKED");
  // The folder can be listed and entered but not written to. The rights are given to others as
  // well, because the child may run as a user who does not own it.
  fs::permissions(folder.path() / "LOCKED", fs::perms::owner_read | fs::perms::owner_exec |
                                                fs::perms::others_read | fs::perms::others_exec);
  const std::string lockedFolder = folder.str() + "/LOCKED";
  struct Case {
    const char* what;
    std::function<void()> body;
    // Set where the outcome depends on permissions; the other cases give the same report for root.
    bool asUser;
    const char* report;
  };
  // The bodies use the fixture by reference but run in a child, so the parent's own object is
  // never opened and the cases cannot disturb one another.
  const Case cases[] = {
      {"missing", [&] { files.OpenInput("NONE.DAT"); }, false, "File not found: NONE.DAT"},
      {"a folder", [&] { files.OpenInput("FOLDER.DAT"); }, false, "Not a file: FOLDER.DAT"},
      {"a pipe (never waited on)", [&] { files.OpenInput("PIPE.DAT"); }, false, "Not a file: PIPE.DAT"},
      {"no read permission", [&] { files.OpenInput("SECRET.DAT"); }, true, "Permission denied: SECRET.DAT"},
      {"a save into a read-only folder",
       [&] {
         DataFiles locked(lockedFolder);
         locked.OpenOutput("HIGH.DAT");
         locked.WriteTextLine("BEST");
         locked.CloseFile();
       },
       true, "Permission denied: HIGH.DAT"},
  };
  for (const Case& c : cases) {
    const std::string report = ReportInChild(c.body, c.asUser);
    // A skipped case does not stop the rest, which need no change of user.
    if (report == "skip") continue;
    EXPECT_EQ(report, c.report) << c.what;
  }
  // Checked by the parent, on the real folder: the refused save must not have left a file under
  // the final name.
  EXPECT_FALSE(fs::exists(folder.path() / "LOCKED" / "HIGH.DAT"));
}

TEST_F(DataFilesTest, ASaveOnAReadOnlyFileSystemSaysSo) {
  const std::string dir = folder.str();
  const std::string report = ReportInChild(
      [&] {
        // The mount covers the test folder, so the same path now leads to an empty read-only file
        // system. It vanishes with the child's mount table, and the parent still sees its own
        // folder.
        if (::mount("readsprint-test", dir.c_str(), "tmpfs", MS_RDONLY, "size=16k") != 0)
          throw std::runtime_error("skip");
        files.OpenOutput("HIGH.DAT");
        files.WriteTextLine("BEST");
        files.CloseFile();
      },
      false, true);
  // Covers both reasons for a skip: no mount table of its own, or a refused mount.
  if (report == "skip") GTEST_SKIP() << "a read-only tmpfs cannot be mounted here";
  EXPECT_EQ(report, "Read-only file system: HIGH.DAT");
}

TEST_F(DataFilesTest, ASaveGoesThroughASymbolicLinkToTheSharedFile) {
  // A class shares one table: the folder's HIGH.DAT links to it.
  fs::create_directory(folder.path() / "class");
  fs::create_directory(folder.path() / "pupil");
  folder.Write("class/SHARED.DAT", "OLD\r\n\x1a");
  // The target is relative to the folder the link is in, not to the working folder of the tests.
  fs::create_symlink("../class/SHARED.DAT", folder.path() / "pupil" / "HIGH.DAT");
  DataFiles pupil(folder.str() + "/pupil");
  // The folder is where the link leads, joined but not shortened: the pupil folder plus "../class"
  // from the link's target.
  EXPECT_EQ(pupil.FolderOf("HIGH.DAT"), folder.str() + "/pupil/../class");
  pupil.OpenOutput("HIGH.DAT");
  pupil.WriteTextLine("NEW");
  pupil.CloseFile();
  // Renaming a new file onto the link's own name would turn the link into a plain file and leave
  // the shared table old. The new file therefore has to replace the link's target.
  EXPECT_TRUE(fs::is_symlink(folder.path() / "pupil" / "HIGH.DAT"));
  EXPECT_EQ(folder.Read("class/SHARED.DAT"), "NEW\r\n\x1a");
  EXPECT_EQ(fs::read_symlink(folder.path() / "pupil" / "HIGH.DAT"), "../class/SHARED.DAT");
  const auto entries = std::distance(fs::directory_iterator(folder.path() / "class"), fs::directory_iterator());
  EXPECT_EQ(entries, 1);  // no temporary file left beside the shared one
}

// Only what a save that surely died left behind is removed: new files of
// this computer's processes that no longer run, and any older than a few
// minutes. A save running now, here or on another computer sharing the
// folder, keeps its new file.
TEST_F(DataFilesTest, ASaveRemovesWhatAKilledSaveLeftBehind) {
  // A child that ends at once supplies the number of a process that no longer runs. It must be
  // waited for, because until then the ended process still holds its number.
  const pid_t gone = ::fork();
  if (gone == 0) std::_Exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  // Taken from the same function as the program's, so that the names below count as made on this
  // computer.
  const std::string host = HostName();
  const std::string running = std::to_string(::getpid());
  struct Case {
    std::string name;
    int minutesOld;
    bool removed;
  };
  // The names are built from a dot, the table's name, ".new-", a process number, a second number
  // and the computer's name. Two of them have no computer name, and there age alone separates the
  // removed one from the kept one. The last is old and its process is gone, but it belongs to
  // OTHER.DAT, so saving HIGH.DAT must leave it alone.
  const Case cases[] = {
      {".HIGH.DAT.new-" + std::to_string(gone) + "-11-" + host, 0, true},  // killed, here
      {".HIGH.DAT.new-" + running + "-12-" + host, 0, false},              // saving now, here
      {".HIGH.DAT.new-" + std::to_string(gone) + "-13-elsewhere", 0, false},  // another computer's
      {".HIGH.DAT.new-" + std::to_string(gone) + "-14-elsewhere", 10, true},  // ... long dead
      {".HIGH.DAT.new-4242-0", 10, true},
      {".HIGH.DAT.new-77-3", 0, false},
      {".OTHER.DAT.new-" + std::to_string(gone) + "-15-" + host, 10, false},  // not the table's
  };
  folder.Write("HIGH.DAT", "OLD\r\n\x1a");
  folder.Write("KEEP.DAT", "MINE\r\n\x1a");
  for (const Case& c : cases) {
    folder.Write(c.name, "HALF");
    const auto when = fs::file_time_type::clock::now() - std::chrono::minutes(c.minutesOld);
    // The time is set after the write, which would otherwise make the file new again.
    fs::last_write_time(folder.path() / c.name, when);
  }
  files.OpenOutput("HIGH.DAT");
  files.WriteTextLine("NEW");
  files.CloseFile();
  EXPECT_EQ(folder.Read("HIGH.DAT"), "NEW\r\n\x1a");
  for (const Case& c : cases) EXPECT_EQ(fs::exists(folder.path() / c.name), !c.removed) << c.name;
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    ++entries;
    (void)entry;
  }
  // HIGH.DAT and KEEP.DAT make 2. Of the 7 prepared files 3 are removed, which leaves 4, so one
  // entry more would be a remnant of this save.
  EXPECT_EQ(entries, 2u + 4u);  // nothing of this save's own is left
}

}  // namespace
}  // namespace rs
