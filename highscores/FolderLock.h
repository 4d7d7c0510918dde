#pragma once
// An exclusive lock on a folder for as long as the object lives. Games
// sharing a folder (computers of one classroom on a network share) take
// turns at the files they change there: the high-score table and the game
// log, each locked in the folder it really stands in. The lock is on the
// folder, not on a file, because a save of the table replaces its file.
// Where locks are not to be had, the game goes on without one.
#include <string>

namespace rs {

class FolderLock {
 public:
  explicit FolderLock(const std::string& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // True when the lock is held.
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace rs
