// Runs the window's control layer with test commands, for the Python protocol client.
//   control_probe [--port N] [--fill]
// --fill registers fillers up to the table's 128 commands and then a 129th ("extra").
// Prints the listening line, polls every millisecond until "quit", then stops the layer and
// prints how long the stop took.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "window/cyc_tcp.h"

namespace {

bool g_quit = false;
int g_marks = 0;

void echo(int32_t id, const char* line) {
  std::string fields;
  auto add = [&](const std::string& field) {
    if (!fields.empty()) fields += ',';
    fields += field;
  };
  char text[256];
  if (zeltra_json_str(line, "text", text, sizeof text)) {
    char quoted[600];
    zeltra_json_quote(text, quoted, sizeof quoted);
    add(std::string("\"text\":") + quoted);
  }
  int32_t n;
  if (zeltra_json_long(line, "n", &n)) add("\"n\":" + std::to_string(n));
  int32_t flag;
  if (zeltra_json_bool(line, "flag", &flag)) add(flag ? "\"flag\":true" : "\"flag\":false");
  cyc_tcp_ok(id, fields.c_str());
}

void mark(int32_t id, const char*) {
  ++g_marks;
  cyc_tcp_ok(id, nullptr);
}

void marks(int32_t id, const char*) { cyc_tcp_ok(id, ("\"count\":" + std::to_string(g_marks)).c_str()); }

void flood(int32_t id, const char* line) {
  int32_t bytes = 8 << 20;
  zeltra_json_long(line, "bytes", &bytes);
  if (bytes < 0) bytes = 0;
  std::string fields = "\"data\":\"" + std::string(static_cast<size_t>(bytes), 'x') + "\"";
  cyc_tcp_ok(id, fields.c_str());
}

void fail(int32_t id, const char*) { cyc_tcp_err(id, "bad\tvalue \xe9"); }

void quit(int32_t id, const char*) {
  cyc_tcp_ok(id, nullptr);
  g_quit = true;
}

// A whole object with its id: the fields after the first "," are sent.
void fmt(int32_t id, const char*) { cyc_tcp_reply_fmt("{\"id\":%d,\"v\":%d,\"s\":\"%s\"}", id, 42, "x"); }
// No id to read: nothing is sent.
void fmt_bad(int32_t, const char*) { cyc_tcp_reply_fmt("{\"v\":%d}", 1); }

void filler(int32_t id, const char*) { cyc_tcp_ok(id, "\"filler\":true"); }

char g_filler_names[128][8];

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  bool fill = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc)
      port = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--fill") == 0)
      fill = true;
  }
  cyc_tcp_register("echo", "echo \"text\", n and flag back", echo);
  cyc_tcp_register("mark", "count a mark", mark);
  cyc_tcp_register("marks", "", marks);
  cyc_tcp_register("flood", "a reply of \"bytes\" bytes", flood);
  cyc_tcp_register("fail", nullptr, fail);
  cyc_tcp_register("quit", "stop the probe", quit);
  cyc_tcp_register("fmt", "a formatted reply", fmt);
  cyc_tcp_register("fmt_bad", "a formatted text without an id", fmt_bad);
  if (fill) {
    for (int k = 0; k < 120; ++k) {
      std::snprintf(g_filler_names[k], sizeof g_filler_names[k], "f%03d", k);
      if (!cyc_tcp_register(g_filler_names[k], "filler", filler)) break;
    }
    cyc_tcp_register("extra", "one too many", filler);
  }
  if (!cyc_tcp_start(port)) {
    std::fprintf(stderr, "[cyc tcp] cannot listen on port %d\n", port);
    return 1;
  }
  std::printf("[cyc tcp] listening on 127.0.0.1:%d\n", cyc_tcp_port());
  std::fflush(stdout);
  while (!g_quit) {
    cyc_tcp_poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto start = std::chrono::steady_clock::now();
  cyc_tcp_stop();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  std::printf("[probe] stopped in %lld ms\n", static_cast<long long>(ms));
  return 0;
}
