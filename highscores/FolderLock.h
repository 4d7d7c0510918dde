#pragma once
// An exclusive lock on a folder for as long as the object lives. Games
// sharing a folder (computers of one classroom on a network share) take
// turns at the files they change there: the high-score table and the game
// log, each locked in the folder it really stands in. The lock is a POSIX
// record lock on the lock file .READSPRINT.LCK in the folder, which a
// network file system passes on to its server (NFS, and SMB/CIFS shares
// mounted with the default options), so games on different computers
// wait for each other too. Where locks are not to be had, the game goes on
// without one: the saves of the table stay whole and keep every entry
// without it (see SaveHighScoresWith).
#include <string>

namespace rs {

inline constexpr char kLockFileName[] = ".READSPRINT.LCK";

class FolderLock {
 public:
  explicit FolderLock(const std::string& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // True when the lock is held.
  bool Held() const { return fd_ >= 0; }

  // For tests: every lock taken after TakeNoLocks(true) is held at once
  // without locking anything, as on a share where locks do nothing.
  static void TakeNoLocks(bool none);

 private:
  int fd_;
};

}  // namespace rs
