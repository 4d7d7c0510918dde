/*
 * Decides which class the game plays into, if one at all, and keeps that choice on disk. OpenClass
 * takes the address from the option or from the remembered line, parses it, builds a ClassSession,
 * joins, fetches the files and only then writes a new address down. The session owns the folder,
 * transport and client, and KeepSending adds a thread that its destructor ends. Failures that rule
 * out playing leave as ClassError, carrying the exit status.
 */
#include "app/ClassMembership.h"

#include "app/ProgramParts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "content/files/DataFiles.h"
#include "content/files/FileWrite.h"

namespace rs {

namespace {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home != nullptr && *home != '\0' ? home : ".";
}

// $NAME, or HOME/fallback when it is unset or not an absolute path.
std::string XdgFolder(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  if (value != nullptr && value[0] == '/') return value;
  return HomeFolder() + "/" + fallback;
}

// With HOME=/home/pupil and XDG_STATE_HOME unset or relative, this gives
// /home/pupil/.local/state/readsprint.
std::string ClassesFolder() { return XdgFolder("XDG_STATE_HOME", ".local/state") + "/readsprint"; }

// Errors are not reported here: in Remember, a folder that could not be made shows up when the
// file is opened. The mode is set on the last folder only, even if it existed already.
void MakeFolders(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  ::chmod(folder.c_str(), 0700);
}

void Remember(const std::string& address) {
  const std::string file = ClassConfigFile();
  MakeFolders(FolderPart(file));
  // Written beside the target and renamed over it, so a failed write leaves the address remembered
  // before intact.
  const std::string temporary = file + ".new";
  const int fd = OpenNoFollow(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int error = fd < 0 ? errno : WriteAll(fd, address + "\n");
  // A close can report a late write error, so it counts too, but the first error is the one kept.
  if (fd >= 0 && ::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), file.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    throw ClassError("readsprint: cannot remember the class (" + FileErrorCause(error) + "): " + ShownPath(file), 1);
  }
}

ClassAddress ReadAddress(const std::string& text, const std::string& from) {
  std::string why;
  const std::optional<ClassAddress> address = ReadClassAddress(text, why);
  if (!address) throw ClassError("readsprint: not a class's address (" + why + "): " + from, 2);
  return *address;
}

// The transport to the class's server, through the network part (loaded
// now, the first time the program needs the network).
std::unique_ptr<Transport> OpenTransport(const ClassAddress& address) {
  std::string why;
  const NetworkParts* parts = NetworkPartsOrNull(&why);
  if (parts == nullptr) throw ClassError("readsprint: " + why, 1);
  return parts->openTransport(address);
}

}  // namespace

std::string ClassConfigFile() { return XdgFolder("XDG_CONFIG_HOME", ".config") + "/readsprint/class"; }

std::string RememberedClass() {
  std::ifstream in(ClassConfigFile());
  std::string line;
  if (!in || !std::getline(in, line)) return "";
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  // An overlong line counts as no class: 300 characters pass, 301 give "".
  return line.size() > 300 ? "" : line;
}

// Members are built in declaration order: the folder exists and the transport is open before the
// client receives them.
ClassSession::ClassSession(const ClassAddress& address)
    : address_(address),
      folder_((MakeFolders(ClassesFolder()), ClassesFolder() + "/class-" + address.code)),
      transport_(OpenTransport(address)),
      client_(*transport_, address.code, folder_) {}

ClassSession::~ClassSession() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so the sender cannot miss the wake-up between testing stop_ and
    // starting to wait.
    stop_ = true;
  }
  wake_.notify_all();
  if (sender_.joinable()) sender_.join();
}

// Call at most once per session: assigning over a running std::thread terminates the program.
void ClassSession::KeepSending() {
  sender_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      wake_.wait_for(lock, std::chrono::seconds(15));
      if (stop_) break;
      // Unlocked while sending, so the destructor can set stop_ meanwhile; its join still waits
      // for that send to finish.
      lock.unlock();
      if (client_.Waiting() > 0) client_.SendWaiting();
      lock.lock();
    }
  });
}

std::unique_ptr<ClassSession> OpenClass(const char* asked, std::string& notice) {
  if (asked != nullptr && std::strcmp(asked, "none") == 0) {
    const std::string file = ClassConfigFile();
    // ENOENT means no class was remembered, which is already the result wanted.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
      throw ClassError("readsprint: cannot forget the class (" + FileErrorCause(errno) + "): " + ShownPath(file), 1);
    notice = "readsprint: this computer plays into its own play folder from now on";
    return nullptr;
  }
  const bool joining = asked != nullptr;
  const std::string text = joining ? asked : RememberedClass();
  if (text.empty()) return nullptr;
  const ClassAddress address = ReadAddress(text, joining ? std::string("--class") : ShownPath(ClassConfigFile()));
  auto session = std::make_unique<ClassSession>(address);
  ClassClient& client = session->Client();
  std::string why;
  switch (client.JoinClass(why)) {
    case ClassClient::Join::kJoined:
      break;
    case ClassClient::Join::kWrongCode:
      throw ClassError("readsprint: no class has the code " + address.code + " on " + address.Server(), 2);
    case ClassClient::Join::kRefused:
      throw ClassError("readsprint: " + why, 1);
    case ClassClient::Join::kUnreachable:
      // A class joined before plays on with the files on this computer.
      if (joining || !client.HasEveryFile()) throw ClassError("readsprint: " + why, 1);
      notice = "readsprint: " + why + "; the game plays on with the class's files on this computer";
      return session;
  }
  if (!client.FetchAll(why)) {
    if (joining || !client.HasEveryFile()) throw ClassError("readsprint: " + why, 1);
  }
  client.SendWaiting();
  // Last, so a join or fetch that fails leaves the earlier choice in place.
  if (joining) Remember(address.Text());
  return session;
}

}  // namespace rs
