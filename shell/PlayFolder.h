#pragma once
// The play folder: the folder the game reads its content files from and
// keeps HIGH.DAT in. The current directory is the play folder when it holds
// HIGH.DAT and the grade files (a teacher's own folder). Otherwise it is $READSPRINT_HOME, or
// ${XDG_DATA_HOME:-~/.local/share}/readsprint; that folder is made when
// missing (mode 0700 for every folder made) and given each shipped content
// file it lacks. A file that is there is never replaced.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace rs {

// What the choice depends on, taken from the process by
// PlayFolderPlaceOfThisProgram and given directly by the tests.
struct PlayFolderPlace {
  std::filesystem::path current;  // the current directory
  std::string readsprintHome;     // $READSPRINT_HOME, "" when unset
  std::string xdgDataHome;        // $XDG_DATA_HOME, "" when unset
  std::string home;               // $HOME, or the account's home folder
  std::filesystem::path shipped;  // the shipped content files, "" when none were found
};

struct PlayFolder {
  enum class Chosen { kCurrent, kReadsprintHome, kDataHome };
  Chosen chosen = Chosen::kCurrent;
  std::filesystem::path folder;
  std::vector<std::string> copied;  // shipped files copied in by this set-up, by name
  std::string why;                  // why this folder, for --help: "the current folder holds ..."
};

// A play folder that cannot be found, made or filled. what() is the
// one-line report, naming the folder.
class PlayFolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The files the game reads from its play folder: GRADE1.DAT-GRADE6.DAT,
// MAST1.DAT-MAST6.DAT, KEY1.DAT-KEY8.DAT, RULE1.DAT-RULE6.DAT and HIGH.DAT.
std::vector<std::string> PlayFolderFiles();

// Which folder is the play folder; touches nothing. The current directory
// is the play folder only when it holds HIGH.DAT and the grade files
// (GRADE1.DAT-GRADE6.DAT, MAST1.DAT-MAST6.DAT): a HIGH.DAT alone beside
// other files is some other program's.
PlayFolder ChoosePlayFolder(const PlayFolderPlace& place);
// Chooses the play folder and, unless it is the current directory, makes it
// and copies in the shipped files it lacks. Throws PlayFolderError.
PlayFolder SetUpPlayFolder(const PlayFolderPlace& place);

// The shipped content files for the program at `program`: share/readsprint
// beside the program's bin/ folder of an installed tree (share/games/readsprint
// beside a games/ folder, as Debian keeps games), or the source tree's data/
// for the program in its build folder; "" when none of these is there.
std::filesystem::path ShippedContentFor(const std::filesystem::path& program);
// The place of this process: its current directory, its environment and
// the shipped files found from /proc/self/exe.
PlayFolderPlace PlayFolderPlaceOfThisProgram();

// Checks, before the game starts, that every file of PlayFolderFiles is in
// `folder` and can be read, and that HIGH.DAT reads whole by the game's
// own reader. Throws PlayFolderError: "readsprint: " and the game's error
// for the first file that fails, e.g. "readsprint: File not found: KEY1.DAT".
void CheckPlayFolder(const std::filesystem::path& folder);
// CheckPlayFolder of the current directory; on failure prints the report
// to standard error (and gives it in `problem`) and returns false.
bool PlayFolderReady(std::string* problem = nullptr);

// Sets up this program's play folder and makes it the current directory.
// On failure prints the one-line report to standard error (and gives it in
// `problem`) and returns false.
bool EnterPlayFolder(std::string* folder = nullptr, std::string* problem = nullptr);

// How the play folder is chosen and which folder it is for this program
// started here, for --help.
std::string PlayFolderHelp();

}  // namespace rs
