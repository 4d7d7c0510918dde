// Waiting for a child process to end, with a time limit.
#pragma once

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>

namespace rs::servertest {

// Waits up to `ms` for the child `pid` to end; its status (it is then
// reaped), or nullopt while it still runs.
inline std::optional<int> WaitFor(pid_t pid, int ms) {
  int status = 0;
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, ms);
    ::close(fd);
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    return std::nullopt;
  }
  // No pidfd (a kernel before 5.3): look every 25 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    if (ms > 0) ::usleep(25000);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

}  // namespace rs::servertest
