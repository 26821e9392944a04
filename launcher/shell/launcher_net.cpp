/*
 * Finds free UDP ports by binding a throwaway IPv4 socket, and reads or rewrites the port after
 * the last colon of an endpoint text. A probe's answer describes that moment only, since its
 * socket is closed before the result is returned.
 */
#include "launcher/shell/launcher_net.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

// BSD sockets need no start-up; the call stays so every probe has the same shape on every system.
void lng_net_startup() {}

int32_t launcher_udp_port_available(int32_t port) {
  lng_net_startup();
  if (port < 1 || port > 65535) return 0;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return 0;
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons((uint16_t)port);
  int ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

int32_t launcher_udp_find_free_port(int32_t start, int32_t tries) {
  if (start < 1 || start > 65535) start = 7777;
  if (tries <= 0) tries = 32;
  // The 64-bit counter keeps start + tries from overflowing; from 65530 with 32 tries the loop
  // ends after six ports, at 65535.
  for (int64_t port = start; port < (int64_t)start + tries && port <= 65535; port++)
    if (launcher_udp_port_available((int32_t)port)) return (int32_t)port;
  return -1;
}

int32_t launcher_udp_prepare_guest_bind(char* out, size_t size) {
  if (!out || size < 16) return -1;
  int32_t port = launcher_udp_find_free_port(7778, 32);
  if (port < 0) return -1;
  int n = snprintf(out, size, "0.0.0.0:%d", port);
  return n > 0 && (size_t)n < size ? 0 : -1;
}

// Falls back to 7777 for a missing, zero or out-of-range port: "host:7780" gives 7780,
// "host:70000" gives 7777.
int32_t launcher_endpoint_port(const char* endpoint) {
  if (!endpoint || !*endpoint) return 7777;
  const char* colon = strrchr(endpoint, ':');
  if (!colon || !colon[1]) return 7777;
  long long v = strtoll(colon + 1, nullptr, 10);
  return v >= 1 && v <= 65535 ? (int32_t)v : 7777;
}

int32_t launcher_endpoint_set_port(char* endpoint, size_t size, int32_t port) {
  if (!endpoint || size < 4 || port < 1 || port > 65535) return -1;
  // The host is copied aside, cut to 63 characters, because snprintf below overwrites the same
  // buffer; an empty host becomes 0.0.0.0.
  char host[64];
  const char* colon = strrchr(endpoint, ':');
  size_t n = colon ? (size_t)(colon - endpoint) : strlen(endpoint);
  if (n > 63) n = 63;
  memcpy(host, endpoint, n);
  host[n] = 0;
  int w = snprintf(endpoint, size, "%s:%d", n ? host : "0.0.0.0", port);
  return w > 0 && (size_t)w < size ? 0 : -1;
}
