/*
 * Serves JSON command lines on top of diag_server. Starting creates the server and installs two
 * handlers; polling drives it, and a line's command name selects the table entry that answers
 * through the ok and err functions. The server pointer is null while nothing is running, which
 * turns polling and replies into no-ops. The command table is separate from the server, so
 * registered commands survive a stop and a new start.
 */
#include "window/cyc_tcp.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "window/diagnostics_server.h"

namespace {

constexpr uint32_t kMaxLine = 8191;
constexpr uint64_t kOutputLimit = 67108864;
// A client that never reads must not hold the window open at exit.
constexpr auto kDrainLimit = std::chrono::seconds(2);

diag_server* g_server = nullptr;
bool g_stopping = false;
zeltra_json_command g_items[128];
zeltra_json_table g_table = {g_items, 0, 128};
int g_user;  // the transport wants a user pointer with its handlers

// Takes ownership of text and frees it even when there is no server.
void send_reply(char* text) {
  if (!text) return;
  if (g_server) diag_server_reply(g_server, text);
  std::free(text);
}

void on_line(void*, diag_server*, const char* line) {
  if (g_stopping) return;
  // Checked before the copy, which would otherwise cut the line silently. The id has not been read
  // yet, so the error carries 0.
  if (std::strlen(line) > kMaxLine) {
    cyc_tcp_err(0, "command line is too long");
    return;
  }
  char buf[kMaxLine + 1];
  std::snprintf(buf, sizeof buf, "%s", line);
  char name[64];
  int32_t id = 0;
  if (!zeltra_json_request(buf, name, sizeof name, &id)) return;
  if (const zeltra_json_command* c = zeltra_json_find(&g_table, name))
    c->handler(id, buf);
  else
    cyc_tcp_err(id, "unknown command (try help)");
}

void on_framing(void*, diag_server*, const char* message) {
  if (g_stopping) return;
  cyc_tcp_err(0, message);
}

void help(int32_t id, const char*) {
  char* fields = zeltra_json_help_fields(&g_table);
  if (!fields) return;
  cyc_tcp_ok(id, fields);
  std::free(fields);
}

}  // namespace

int cyc_tcp_start(int port) {
  // A previous stop leaves this set, and requests would be ignored.
  g_stopping = false;
  if (port < 0 || port > 65535) return 0;
  g_server = diag_server_create(static_cast<uint16_t>(port));
  if (!g_server) return 0;
  if (!diag_server_protocol(g_server, kMaxLine, kOutputLimit, on_framing, &g_user) ||
      !diag_server_raw_handler(g_server, on_line, &g_user)) {
    diag_server_destroy(g_server);
    g_server = nullptr;
    return 0;
  }
  // After a restart the table still holds "help", so it is not registered twice.
  if (!zeltra_json_find(&g_table, "help")) cyc_tcp_register("help", "list the commands", help);
  return 1;
}

void cyc_tcp_poll() {
  if (g_server) diag_server_poll(g_server);
}

void cyc_tcp_stop() {
  if (!g_server) return;
  // Set before draining: the loop below keeps polling, and requests arriving then must not queue
  // new replies.
  g_stopping = true;
  const auto deadline = std::chrono::steady_clock::now() + kDrainLimit;
  while (diag_server_pending_output(g_server) && std::chrono::steady_clock::now() < deadline) {
    diag_server_poll(g_server);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  diag_server_destroy(g_server);
  g_server = nullptr;
}

int cyc_tcp_port() { return g_server ? diag_server_port(g_server) : 0; }

int cyc_tcp_register(const char* name, const char* summary, zeltra_json_handler handler) {
  if (zeltra_json_register(&g_table, name, summary, handler)) return 1;
  // Only a full table is reported; other refusals just return 0.
  if (name && handler && g_table.count >= g_table.capacity)
    std::fprintf(stderr, "[cyc tcp] command table full: %s is not served\n", name);
  return 0;
}

void cyc_tcp_ok(int32_t id, const char* fields) {
  if (g_server) send_reply(zeltra_json_ok(id, fields));
}

void cyc_tcp_err(int32_t id, const char* message) {
  if (g_server) send_reply(zeltra_json_err(id, message));
}

void cyc_tcp_reply_fmt(const char* format, ...) {
  if (!g_server || !format) return;
  va_list args;
  va_start(args, format);
  char* text = nullptr;
  const int n = vasprintf(&text, format, args);
  va_end(args);
  if (n < 0 || !text) return;
  // {"id":N,...}: the id and the text between the first "," and the last "}" are the fields.
  int32_t id;
  const char* comma = std::strchr(text, ',');
  const char* close = std::strrchr(text, '}');
  if (std::strncmp(text, "{\"id\":", 6) == 0 && zeltra_json_long(text, "id", &id) && comma && close && comma < close) {
    // {"id":7,"a":1} becomes "a":1 and is sent again under id 7. Text without a comma after the id
    // sends nothing.
    const std::string fields(comma + 1, close);
    cyc_tcp_ok(id, fields.c_str());
  }
  std::free(text);
}
