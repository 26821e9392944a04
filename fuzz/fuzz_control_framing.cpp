// The control server's framing over a real loopback connection, with the input sent in random
// chunks: the lines handed over and the framing errors must be those of the input alone,
// however it was cut, and a line that looks like HTTP ends the connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "window/diagnostics_server.h"

namespace {

constexpr uint32_t kMaxLine = 40;
std::vector<std::string> g_events;

void on_line(void*, diag_server*, const char* line) { g_events.push_back(std::string("L") + line); }
void on_framing(void*, diag_server*, const char* message) { g_events.push_back(std::string("E") + message); }

std::vector<std::string> model(const std::string& in) {
  std::vector<std::string> events;
  std::string line;
  bool discarding = false;
  for (char c : in) {
    if (c == '\n') {
      if (discarding) {
        discarding = false;
      } else {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) {
          if (diag_server_line_is_http(line.c_str())) return events;
          events.push_back("L" + line);
        }
      }
      line.clear();
    } else if (discarding) {
    } else if (c == '\0') {
      events.push_back("ENUL byte in command line");
      line.clear();
      discarding = true;
    } else if (line.size() >= kMaxLine) {
      events.push_back("Ecommand line too long");
      line.clear();
      discarding = true;
    } else {
      line += c;
    }
  }
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static diag_server* server = [] {
    diag_server* s = diag_server_create(0);
    int user;
    if (!s || !diag_server_protocol(s, kMaxLine, 1 << 20, on_framing, nullptr) ||
        !diag_server_raw_handler(s, on_line, &user))
      std::abort();
    return s;
  }();
  if (size < 1) return 0;
  // The first byte seeds the cuts; the rest is the stream.
  uint32_t seed = data[0] * 2654435761u + 1;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  g_events.clear();
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Each run's connection lingers in TIME-WAIT for a minute; at this many runs a second one source
  // address runs out of ports, so the runs take turns among 250 of the loopback addresses.
  static uint32_t runs = 0;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + runs++ % 250);
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) std::abort();
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(diag_server_port(server));
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
  diag_server_poll(server);
  for (size_t at = 0; at < input.size();) {
    seed = seed * 1103515245u + 12345u;
    size_t n = (seed >> 16) % 9 + 1;
    if (n > input.size() - at) n = input.size() - at;
    if (send(fd, input.data() + at, n, MSG_NOSIGNAL) < 0) break;  // the server may have closed
    at += n;
    diag_server_poll(server);
  }
  shutdown(fd, SHUT_WR);
  for (int i = 0; i < 100000 && diag_server_connected(server); ++i) {
    diag_server_poll(server);
    char sink[4096];
    while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {}
  }
  close(fd);
  if (diag_server_connected(server)) std::abort();
  if (g_events != model(input)) std::abort();
  return 0;
}
