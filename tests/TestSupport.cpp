#include "TestSupport.h"

#include <fstream>
#include <random>
#include <sstream>

#include "shell/MainMenu.h"
#include "shell/Transfer.h"

namespace rs::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::random_device rd;
  for (;;) {
    path_ = fs::temp_directory_path() / ("readsprint-test-" + std::to_string(rd()));
    if (fs::create_directory(path_)) break;
  }
}

TempFolder::~TempFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void TempFolder::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempFolder::Read(const std::string& name) const {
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

int CountTones(const std::vector<SoundRequest>& log, int frequency) {
  int n = 0;
  for (const auto& r : log) n += r.frequency == frequency;
  return n;
}

}  // namespace rs::test
