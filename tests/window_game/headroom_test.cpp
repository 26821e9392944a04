// The "headroom" command over a real control server on the loopback: the report, and the answer
// it gives when its buffers cannot be had, instead of an exception out of the command poll.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "window/cyc_tcp.h"
#include "window/game/cyc_sdl_state.h"

namespace cyc_win {
// Plays both server and client on one thread: a request goes out through a loopback socket, and
// the handler's answer comes back only while the test itself calls cyc_tcp_poll. The same command
// is asked twice, first with the normal allocator and then with one that fails.
void cmd_headroom(int32_t id, const char* line);
}

namespace {

// Has calloc's signature so that it can take its place in s_report_calloc.
void* no_memory(size_t, size_t) { return nullptr; }

TEST(Headroom, ReportsAndAnswersAFailedAllocation) {
  ASSERT_EQ(cyc_tcp_start(0), 1);
  const int port = cyc_tcp_port();
  ASSERT_GT(port, 0);
  cyc_tcp_register("headroom", "cumulative device and guest cost counters", cyc_win::cmd_headroom);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(uint16_t(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  std::string pending;
  const auto ask = [&](const std::string& line) {
    const std::string request = line + "\n";
    EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    // A missing reply ends in an empty string after five seconds instead of hanging the test.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (pending.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
      cyc_tcp_poll();
      char chunk[65536];
      // The read must not block, because this same thread has to poll the server again for the
      // reply to arrive.
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n > 0) pending.append(chunk, size_t(n));
    }
    const size_t nl = pending.find('\n');
    std::string reply = nl == std::string::npos ? std::string() : pending.substr(0, nl);
    // Bytes after the newline stay for the next call; without a newline, the partial text is
    // dropped.
    pending.erase(0, nl == std::string::npos ? pending.size() : nl + 1);
    return reply;
  };
  const std::string report = ask(R"({"cmd":"headroom","id":1})");
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(report.rfind(R"({"id":1,"ok":true,"report":")", 0), 0u) << report.substr(0, 200);
  EXPECT_NE(report.find("HR_"), std::string::npos) << report.substr(0, 200);

  cyc_win::s_report_calloc = no_memory;
  const std::string refused = ask(R"({"cmd":"headroom","id":2})");
  // Restored before the check, so nothing after this request meets the failing allocator.
  cyc_win::s_report_calloc = std::calloc;
  EXPECT_EQ(refused, R"({"id":2,"ok":false,"err":"measurement report allocation failed"})");
  ::close(fd);
  cyc_tcp_stop();
}

}  // namespace
