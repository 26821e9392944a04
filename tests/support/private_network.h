// Tests that need fixed ports of their own run again inside a private network namespace.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace testnet {

// Holds a UDP port on the loopback address the way another program would (any address when the
// loopback is down).
struct HeldPort {
  int fd = -1;
  explicit HeldPort(int port) {
    for (uint32_t address : {INADDR_LOOPBACK, INADDR_ANY}) {
      fd = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(address);
      a.sin_port = htons(static_cast<uint16_t>(port));
      if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return;
      close(fd);
      fd = -1;
    }
  }
  ~HeldPort() {
    if (fd >= 0) close(fd);
  }
};

// Runs this one test again inside `unshare -rn`, where every port is ours; true when already inside.
inline bool inside_private_network(const char* test) {
  if (getenv("CYC_LAUNCHER_NETNS")) return true;
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
    ADD_FAILURE() << "cannot find this test program";
    return false;
  }
  pid_t pid = fork();
  if (pid == 0) {
    setenv("CYC_LAUNCHER_NETNS", "1", 1);
    std::string filter = std::string("--gtest_filter=") + test;
    execlp("unshare", "unshare", "-rn", self, filter.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run inside unshare -rn failed: " << status;
  return false;
}

}  // namespace testnet
