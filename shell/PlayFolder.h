#pragma once
// The play folder: the folder the game reads its content files from and
// keeps HIGH.DAT in. The current directory is the play folder when it holds
// HIGH.DAT (a teacher's own folder). Otherwise it is $READSPRINT_HOME, or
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
};

// A play folder that cannot be found, made or filled. what() is the
// one-line report, naming the folder.
class PlayFolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Which folder is the play folder; touches nothing.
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

// Sets up this program's play folder and makes it the current directory.
// On failure prints the one-line report to standard error and returns false.
bool EnterPlayFolder(std::string* folder = nullptr);

// How the play folder is chosen and which folder it is for this program
// started here, for --help.
std::string PlayFolderHelp();

}  // namespace rs
