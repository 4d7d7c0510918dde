#include "highscores/FolderLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "content/files/FileWrite.h"

namespace rs {

namespace {

std::atomic<bool> noLocks{false};

// Waits for a write lock on the whole file: an open file description's
// own lock where the system has them (threads of one process exclude each
// other too), else the process's record lock.
bool LockWhole(int fd) {
  struct flock request {};
  request.l_type = F_WRLCK;
  request.l_whence = SEEK_SET;
  request.l_start = 0;
  request.l_len = 0;
  int command = F_OFD_SETLKW;
  for (;;) {
    if (::fcntl(fd, command, &request) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EINVAL && command == F_OFD_SETLKW) {
      command = F_SETLKW;
      request.l_pid = 0;
      continue;
    }
    return false;
  }
}

}  // namespace

void FolderLock::TakeNoLocks(bool none) { noLocks = none; }

FolderLock::FolderLock(const std::string& folder) : fd_(-1) {
  if (noLocks) return;
  // The lock file is written to by nobody, but it is opened for writing
  // (a write lock needs that) and may be made: it follows the rule of
  // every file the game writes, never through a classmate's link.
  const WritePlace place = ResolveForWriting(folder + "/" + kLockFileName);
  if (!place.refusal.empty()) return;
  // Not blocking on the open: a pipe in its place is not waited on.
  fd_ = OpenNoFollow(place.path, O_RDWR | O_CREAT | O_NONBLOCK);
  if (fd_ < 0) return;
  ShareWithGroup(fd_, FolderPart(place.path));
  if (!LockWhole(fd_)) {
    ::close(fd_);
    fd_ = -1;
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace rs
