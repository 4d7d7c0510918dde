/*
 * Gives the tests scratch folders on disk, a game wired to the virtual console, and helpers that
 * check screen rows and fill the phrase bank. Game code can hand control on by throwing, and Run
 * is where those exceptions become an Outcome. RunProgram sends StartUp through Run and goes on to
 * RunFrom at the main menu only if start-up returned normally. RunFrom also records the entries
 * passed on the way.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "shell/MainMenu.h"
#include "shell/screen/Transfer.h"

namespace rs::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::random_device rd;
  for (;;) {
    path_ = fs::temp_directory_path() / ("readsprint-test-" + std::to_string(rd()));
    // create_directory returns false when the name is already taken, so another number is drawn; a
    // real failure throws and ends the loop.
    if (fs::create_directory(path_)) break;
  }
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor, which would
  // end the test program.
  fs::remove_all(path_, ec);
}

void TempFolder::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempFolder::Read(const std::string& name) const {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void TempFolder::CopyShippedData() const {
  for (const auto& entry : fs::directory_iterator(fs::path(RS_SOURCE_DIR) / "data"))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), path_ / entry.path().filename(),
                                               fs::copy_options::overwrite_existing);
}

// folder is declared before game, so it exists when the game is given its path.
VirtualGame::VirtualGame() : game(vc.console(), folder.str()) { vc.console().SeedRandomWith(1234); }

void VirtualGame::StartUpState() {
  game.st.BlankLine = std::string(36, ' ');
  game.st.Wpm = 60;
  vc.console().SetWidth(40);
  vc.console().PlayMusic("MB");
}

Outcome VirtualGame::Run(const std::function<void()>& body) {
  Outcome outcome;
  try {
    body();
  } catch (const Transfer& t) {
    outcome.kind = Outcome::kTransfer;
    outcome.to = t.to;
  } catch (const ProgramEnd& e) {
    outcome.kind = Outcome::kProgramEnd;
    outcome.status = e.status;
  } catch (const ScriptEnded&) {
    outcome.kind = Outcome::kScriptEnded;
  } catch (const FileError& e) {
    outcome.kind = Outcome::kFileError;
    outcome.report = e.Report();
  }
  return outcome;
}

Outcome VirtualGame::RunFrom(Entry entry) {
  entries.clear();
  game.entryObserver = [this](Entry e) { entries.push_back(e); };
  int status = 0;
  Outcome outcome = Run([&] { status = rs::RunFrom(game, entry); });
  // A normal return carries the exit status, so it is reported like a thrown ProgramEnd and
  // callers test for one kind.
  if (outcome.kind == Outcome::kReturned) {
    outcome.kind = Outcome::kProgramEnd;
    outcome.status = status;
  }
  return outcome;
}

Outcome VirtualGame::RunProgram() {
  Outcome outcome = Run([&] { StartUp(game); });
  if (outcome.kind != Outcome::kReturned) return outcome;
  return RunFrom(Entry::kMainMenu);
}

void ExpectScreenLines(const TextScreen& screen, const std::vector<ScreenLine>& lines) {
  for (const ScreenLine& l : lines) {
    const int last = l.column + static_cast<int>(std::string(l.text).size()) - 1;
    EXPECT_EQ(screen.RowText(l.row, l.column, last), l.text) << "row " << l.row;
    EXPECT_EQ(screen.RowText(l.row, 3, l.column - 1), std::string(static_cast<std::size_t>(l.column - 3), ' '))
        << "row " << l.row;
    // The text must end by column 38: a negative count would become a huge size_t.
    EXPECT_EQ(screen.RowText(l.row, last + 1, 38), std::string(static_cast<std::size_t>(38 - last), ' '))
        << "row " << l.row;
    for (int c = l.column; c <= last; ++c) {
      EXPECT_EQ(screen.At(l.row, c).foreground, 7) << "row " << l.row;
      EXPECT_EQ(screen.At(l.row, c).background, 0) << "row " << l.row;
    }
  }
}

// Phrases are numbered from 1 across all groups, while groups count from 0. PlayerName must be set
// first, because it is stored as the first noun of each group, hence the 1 added to NounCount.
void SetPhraseBank(GameState& s, const std::vector<PhraseGroup>& groups) {
  s.GroupCount = static_cast<Int16>(groups.size());
  int k = 1;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    s.GroupStart[g] = static_cast<Int16>(k);
    s.Phrases[k++] = s.PlayerName;
    for (const auto& p : groups[g].nouns) s.Phrases[k++] = p;
    for (const auto& p : groups[g].verbs) s.Phrases[k++] = p;
    for (const auto& p : groups[g].preps) s.Phrases[k++] = p;
    s.NounCount[g] = static_cast<Int16>(groups[g].nouns.size() + 1);
    s.VerbCount[g] = static_cast<Int16>(groups[g].verbs.size());
    s.PrepCount[g] = static_cast<Int16>(groups[g].preps.size());
  }
}

int CountTones(const std::vector<SoundRequest>& log, int frequency) {
  int n = 0;
  for (const auto& r : log) n += r.frequency == frequency;
  return n;
}

}  // namespace rs::test
