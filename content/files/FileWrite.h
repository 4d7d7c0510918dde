#pragma once
// Writing files in a play folder that a class may share: every write goes
// to a file the player may write to, never through a classmate's link,
// and files the game makes there are shared with the folder's group.
#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>

namespace rs {

// The largest data file the game reads (HIGH.DAT, the content files, the
// scores kept aside); a larger one is refused before it is read.
inline constexpr off_t kMaxDataFileBytes = off_t{1} << 20;  // 1 MB

// Writes every byte of `bytes` to `fd`, going on after interruptions.
// Returns 0, or the errno of the failure (ENOSPC for a write of nothing).
int WriteAll(int fd, std::string_view bytes);

// The folder part of a path ("." for a bare name) and its last part.
std::string FolderPart(const std::string& path);
std::string NamePart(const std::string& path);

// Where a write to `path` lands. A symbolic link is followed only when it
// belongs to the player (the effective user) or to root and ends at a
// regular file, hop by hop; otherwise `refusal` says why not ("Link owned
// by another user", "Link to no file") and `path` is the link itself.
struct WritePlace {
  std::string path;
  std::string refusal;
};
WritePlace ResolveForWriting(const std::string& path);

// Opens `path` (resolved by ResolveForWriting) without following a link
// in its last part, close-on-exec and never as a controlling terminal.
// Returns the descriptor or -1 with errno set.
int OpenNoFollow(const std::string& path, int flags, mode_t mode = 0666);

// For a file the game has just made in `folder`: when the folder is
// group-writable (a class's shared folder) or set-group-ID, the file is
// made writable for the group as well, so that the next child's game
// can change it.
void ShareWithGroup(int fd, const std::string& folder);

// This computer's name, as it may stand in a file name: letters, digits,
// '.', '-' and '_' only; "host" when there is none.
std::string HostName();

// A random number for names of temporary files.
unsigned long long RandomTag();

// Removes from `folder` the files whose names begin with `prefix` and
// are surely left over from a write that died: named `prefix` PID-TAG-HOST
// by this computer for a process that no longer runs, or older than a few
// minutes than `now` (a time of the folder's own file system clock).
void RemoveDeadLeftovers(const std::string& folder, const std::string& prefix, const timespec& now);

// A path as it may be printed to a terminal: control bytes shown as '?'.
std::string ShownPath(std::string_view path);

}  // namespace rs
