// UDP port probing (fixed ports inside a private network namespace) and endpoint texts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../support/private_network.h"
#include "launcher/shell/launcher_net.h"

namespace {

using testnet::HeldPort;
using testnet::inside_private_network;

// Checks how the launcher finds a free UDP port and how it reads or replaces the port in an
// endpoint text. The two port tests occupy fixed port numbers with HeldPort objects, so they go on
// only when inside_private_network returns true. The endpoint tests touch no sockets and run
// tables of texts, bad ones included, against the expected port, return value and buffer.
TEST(LauncherUdp, GuestBindSkipsHeldPorts) {
  if (!inside_private_network("LauncherUdp.GuestBindSkipsHeldPorts")) return;
  HeldPort a(7778), b(7779);
  ASSERT_GE(a.fd, 0);
  ASSERT_GE(b.fd, 0);
  EXPECT_EQ(launcher_udp_port_available(7778), 0);
  EXPECT_EQ(launcher_udp_port_available(7780), 1);
  char out[32];
  ASSERT_EQ(launcher_udp_prepare_guest_bind(out, sizeof out), 0);
  EXPECT_STREQ(out, "0.0.0.0:7780");
  EXPECT_EQ(launcher_udp_prepare_guest_bind(out, 15), -1);
  EXPECT_EQ(launcher_udp_prepare_guest_bind(nullptr, 32), -1);

  std::vector<HeldPort*> all;
  // a and b still hold 7778 and 7779, so these thirty ports bring the held run to 32, from 7778 to
  // 7809, and the search has nothing left to offer.
  for (int p = 7780; p <= 7809; p++) all.push_back(new HeldPort(p));
  EXPECT_EQ(launcher_udp_prepare_guest_bind(out, sizeof out), -1);
  for (HeldPort* h : all) delete h;
}

TEST(LauncherUdp, SearchNeverPassesTheLastPort) {
  if (!inside_private_network("LauncherUdp.SearchNeverPassesTheLastPort")) return;
  std::vector<HeldPort*> held;
  for (int p = 65530; p <= 65535; p++) held.push_back(new HeldPort(p));
  // Six ports remain from 65530 up, fewer than the 32 tries, so the search has to stop at 65535
  // and fail.
  EXPECT_EQ(launcher_udp_find_free_port(65530, 32), -1);
  EXPECT_EQ(launcher_udp_find_free_port(65529, 32), 65529);
  for (HeldPort* h : held) delete h;
  // Out-of-range starts mean 7777; no tries mean 32.
  EXPECT_EQ(launcher_udp_find_free_port(0, 0), 7777);
  EXPECT_EQ(launcher_udp_find_free_port(70000, -1), 7777);
  HeldPort h(7777);
  // The start -5 is replaced by 7777, which h holds, and the single try is then used up.
  EXPECT_EQ(launcher_udp_find_free_port(-5, 1), -1);
  EXPECT_EQ(launcher_udp_port_available(0), 0);
  EXPECT_EQ(launcher_udp_port_available(65536), 0);
}

TEST(LauncherEndpoint, PortOfAnEndpoint) {
  struct Case {
    const char* text;
    int32_t port;
  } const kCases[] = {{"10.0.0.5:70000", 7777}, {"[::1]:9000", 9000}, {"host:1", 1},  {"host:65535", 65535},
                      {"host:0", 7777},         {"host:", 7777},      {"host", 7777}, {"", 7777},
                      {nullptr, 7777},          {"a:b:4242", 4242}};
  for (const Case& c : kCases) EXPECT_EQ(launcher_endpoint_port(c.text), c.port) << (c.text ? c.text : "(null)");
}

TEST(LauncherEndpoint, SettingThePort) {
  struct Case {
    const char* text;
    size_t size;
    int32_t port;
    int32_t result;
    const char* after;
  } const kCases[] = {
      {"[::1]:9000", 64, 9100, 0, "[::1]:9100"},
      {"", 64, 7777, 0, "0.0.0.0:7777"},
      {":5", 64, 7777, 0, "0.0.0.0:7777"},
      {"example.org", 64, 80, 0, "example.org:80"},
      {"host:1", 64, 0, -1, "host:1"},
      {"host:1", 64, 65536, -1, "host:1"},
      {"host:1", 3, 5, -1, "host:1"},
      {"longhostname:1", 8, 5, -1, "longhos"},
  };
  for (const Case& c : kCases) {
    char buf[128] = {};
    strcpy(buf, c.text);
    // A failing call may still change the buffer: with size 8, longhostname:1 is cut to seven
    // characters, while host:1 with size 3 stays whole.
    EXPECT_EQ(launcher_endpoint_set_port(buf, c.size, c.port), c.result) << c.text;
    EXPECT_STREQ(buf, c.after) << c.text;
  }
  char buf[128];
  std::string host(100, 'h');
  strcpy(buf, (host + ":1").c_str());
  EXPECT_EQ(launcher_endpoint_set_port(buf, sizeof buf, 2), 0);
  // Of the 100 host characters 63 are kept, although the 128-byte buffer has room for them all.
  EXPECT_EQ(std::string(buf), std::string(63, 'h') + ":2");
  EXPECT_EQ(launcher_endpoint_set_port(nullptr, 64, 2), -1);
}

}  // namespace
