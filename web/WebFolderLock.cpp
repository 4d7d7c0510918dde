// The folder lock of the game in a web page: one tab of the site at a time,
// with the play folder read in again from the browser's store under it and
// stored before it is let go (see LockStoredFolder).
#include "highscores/FolderLock.h"
#include "web/WebPlatform.h"

namespace rs {

FolderLock::FolderLock(const std::string& /*folder*/) : fd_(0) { LockStoredFolder(); }

FolderLock::~FolderLock() { UnlockStoredFolder(); }

}  // namespace rs
