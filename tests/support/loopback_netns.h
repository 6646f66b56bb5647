#pragma once

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace zelvo::test {

// CTest's "skipped" exit code for programs that cannot seal themselves off.
constexpr int kSkipExitCode = 77;

// Moves this process into a network namespace of its own that holds only
// loopback, brought up: whatever the media stack gathers or sends stays on
// 127.0.0.1. Call first thing in main, before any thread starts. Returns
// false (with the reason printed) when the system does not allow it.
inline bool enterLoopbackOnlyNetwork() {
  if (unshare(CLONE_NEWNET) != 0) {
    std::printf("SKIP: no private network namespace (unshare: %s); media tests need one\n", std::strerror(errno));
    return false;
  }
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP | IFF_RUNNING;
  up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  close(fd);
  if (!up) std::printf("SKIP: loopback could not be brought up in the private namespace\n");
  return up;
}

}  // namespace zelvo::test
