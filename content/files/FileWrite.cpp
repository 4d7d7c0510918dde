#include "content/files/FileWrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <vector>

namespace rs {

namespace {

// Leftovers of writes that died are removed once they are this old.
constexpr time_t kLeftoverAge = 5 * 60;

bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

int WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

std::string FolderPart(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NamePart(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

WritePlace ResolveForWriting(const std::string& start) {
  // The rule the kernel keeps for links in sticky folders, for every
  // folder: a classmate's link in a shared folder must not make the game
  // write into a file of the player's elsewhere.
  std::string path = start;
  const uid_t me = ::geteuid();
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return {path, ""};
    if (info.st_uid != me && info.st_uid != 0) return {path, "Link owned by another user"};
    struct stat end {};
    if (::stat(path.c_str(), &end) != 0 || !S_ISREG(end.st_mode)) return {path, "Link to no file"};
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return {path, "Link to no file"};
    const std::string link(buffer, static_cast<std::size_t>(n));
    path = link.front() == '/' ? link : FolderPart(path) + "/" + link;
  }
  return {start, "Link to no file"};
}

int OpenNoFollow(const std::string& path, int flags, mode_t mode) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void ShareWithGroup(int fd, const std::string& folder) {
  struct stat dir {};
  if (::stat(folder.c_str(), &dir) != 0) return;
  if ((dir.st_mode & (S_IWGRP | S_ISGID)) == 0) return;
  struct stat file {};
  if (::fstat(fd, &file) != 0 || file.st_uid != ::geteuid()) return;
  // The umask's choice stays for everyone else; the group may write.
  (void)::fchmod(fd, (file.st_mode & 07777) | S_IRGRP | S_IWGRP);
}

std::string HostName() {
  char buffer[256] = {};
  if (::gethostname(buffer, sizeof buffer - 1) != 0) buffer[0] = '\0';
  std::string host;
  for (const char* p = buffer; *p != '\0' && host.size() < 64; ++p) {
    const char c = *p;
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '-' || c == '_';
    host += safe ? c : '_';
  }
  return host.empty() ? "host" : host;
}

unsigned long long RandomTag() {
  static std::atomic<unsigned long long> counter{0};
  static const unsigned long long seed = [] {
    std::random_device device;
    return (static_cast<unsigned long long>(device()) << 32) ^ device();
  }();
  // A mix of the process's seed and a count, so that two saves of one
  // process never meet either.
  unsigned long long x = seed + 0x9E3779B97F4A7C15ULL * (counter.fetch_add(1) + 1);
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 29;
  return x;
}

void RemoveDeadLeftovers(const std::string& folder, const std::string& prefix, const timespec& now) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
  }
  ::closedir(dir);
  const std::string host = HostName();
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) continue;
    bool dead = now.tv_sec - info.st_mtim.tv_sec > kLeftoverAge;
    // PID-TAG-HOST: this computer's process ids can be asked after.
    const std::string rest = name.substr(prefix.size());
    const std::size_t first = rest.find('-');
    const std::size_t second = first == std::string::npos ? std::string::npos : rest.find('-', first + 1);
    if (!dead && second != std::string::npos && rest.substr(second + 1) == host &&
        IsDigits(rest.substr(0, first)) && first <= 9) {
      const long pid = std::stol(rest.substr(0, first));
      dead = pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    }
    if (dead) ::unlink(path.c_str());
  }
}

std::string ShownPath(std::string_view path) {
  // Only printable UTF-8 passes: control bytes (C0, DEL), C1 controls and
  // bytes that are not UTF-8 (which a terminal of another character set
  // may take as C1 controls) are shown as '?'.
  std::string out;
  std::size_t i = 0;
  while (i < path.size()) {
    const auto b = static_cast<unsigned char>(path[i]);
    std::size_t len = 0;
    if (b < 0x80) len = 1;
    else if (b >= 0xC2 && b <= 0xDF) len = 2;
    else if (b >= 0xE0 && b <= 0xEF) len = 3;
    else if (b >= 0xF0 && b <= 0xF4) len = 4;
    bool ok = len > 0 && i + len <= path.size();
    for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(path[i + k]) & 0xC0) == 0x80;
    if (ok && len == 1) ok = b >= 0x20 && b != 0x7F;
    if (ok && len == 2 && b == 0xC2) ok = static_cast<unsigned char>(path[i + 1]) >= 0xA0;  // not C1
    if (ok && len == 3 && b == 0xE0) ok = static_cast<unsigned char>(path[i + 1]) >= 0xA0;  // not overlong
    if (ok && len == 4 && b == 0xF0) ok = static_cast<unsigned char>(path[i + 1]) >= 0x90;
    if (ok && len == 4 && b == 0xF4) ok = static_cast<unsigned char>(path[i + 1]) < 0x90;
    if (ok && len == 3 && b == 0xED) ok = static_cast<unsigned char>(path[i + 1]) < 0xA0;  // no surrogates
    if (ok) {
      out.append(path.substr(i, len));
      i += len;
    } else {
      out += '?';
      ++i;
    }
  }
  return out;
}

}  // namespace rs
