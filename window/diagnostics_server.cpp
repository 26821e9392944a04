/*
 * Runs a command server on the loopback address, driven wholly by diag_server_poll. A poll accepts
 * clients into free slots, then takes the connected slots in turn: it sends waiting output, reads
 * one block, cuts it into lines, runs handlers for them and sends what they queued. Replies find
 * their client through the server's current pointer, which poll sets while it works on a slot. A
 * request to disconnect only sets a flag that poll acts on later, so the slot and its line buffer
 * stay valid while a handler runs. Nothing takes a lock, so calls on one server must not overlap.
 */
#include "window/diagnostics_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSlots = 8;
// One less than a power of two: with the terminator, a longest default line fills a buffer of
// exactly 8192 bytes.
constexpr uint32_t kDefaultMaxLine = 8191;
// Serves both as the default and as the largest limit diag_server_protocol accepts.
constexpr uint64_t kDefaultOutputLimit = 64ull << 20;
constexpr uint32_t kMaxLineLimit = 16u << 20;
constexpr size_t kReceive = 4096;
constexpr size_t kSendPiece = 65536;

struct command {
  char* name;
  diag_server_handler handler;
  void* user;
  command* next;
};

}  // namespace

// One slot. It is free when fd is -1, and it owns the line and out buffers, which clear_client
// releases. Bytes from out_sent up to out_len still wait to be sent.
struct diag_server_client {
  int fd;
  char* line;
  size_t line_len;
  size_t line_cap;
  char* out;
  size_t out_len;
  size_t out_sent;
  // Running totals over the whole connection. Unlike out_len and out_sent they are not reset when
  // the buffer is compacted or freed, so after_mark can be compared with them.
  uint64_t queued_total;
  uint64_t sent_total;
  int32_t output_failed;
  // Set after a framing error: bytes are dropped until the next line feed, which clears it.
  int32_t discarding;
  uint32_t max_line;
  uint64_t output_limit;
  diag_server_framing_callback framing;
  void* framing_user;
  int32_t close_now;
  int32_t close_after_output;
  diag_server_after_callback after;
  void* after_user;
  uint64_t after_mark;
};

struct diag_server {
  int listen_fd;
  uint16_t port;
  diag_server_client clients[kSlots];
  int32_t client_limit;
  // The client being served, null outside a poll. It also marks a poll as running, so a nested one
  // is refused.
  diag_server_client* current;
  command* commands;
  diag_server_line_handler raw_handler;
  void* raw_user;
  uint32_t max_line;
  uint64_t output_limit;
  diag_server_framing_callback framing;
  void* framing_user;
};

namespace {

// EINTR counts as "nothing now": the call is simply tried again on a later poll.
bool would_block(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINTR; }

void clear_client(diag_server_client* c) {
  std::free(c->line);
  std::free(c->out);
  std::memset(c, 0, sizeof *c);
  c->fd = -1;
}

void close_client(diag_server_client* c) {
  if (c->fd >= 0) close(c->fd);
  clear_client(c);
}

// Clients already marked close_now do not count, so they do not block a change of the limits.
bool any_served_connected(const diag_server* s) {
  for (int i = 0; i < s->client_limit; ++i)
    if (s->clients[i].fd >= 0 && !s->clients[i].close_now) return true;
  return false;
}

// Inside a poll this is the client whose line is running. Outside it, a reply goes to the first
// connected slot, or nowhere when there is none.
diag_server_client* target(const diag_server* s) {
  if (s->current) return s->current;
  for (int i = 0; i < s->client_limit; ++i)
    if (s->clients[i].fd >= 0) return const_cast<diag_server_client*>(&s->clients[i]);
  return nullptr;
}

// Queues bytes behind the unsent ones. The limit applies to unsent bytes only, so a client that
// keeps reading can receive more than that in total. A failure sets output_failed, which makes
// serve end the connection instead of sending a stream with a hole in it.
bool append(diag_server_client* c, const void* bytes, size_t n) {
  const size_t queued = c->out_len - c->out_sent;
  if (queued + n > c->output_limit) {
    c->output_failed = 1;
    return false;
  }
  // Sent bytes are dropped first, so the buffer grows only by what is really waiting.
  if (c->out_sent) {
    std::memmove(c->out, c->out + c->out_sent, queued);
    c->out_len = queued;
    c->out_sent = 0;
  }
  // An empty write skips realloc, which may free the block when asked for size 0.
  if (n) {
    char* grown = static_cast<char*>(std::realloc(c->out, c->out_len + n));
    if (!grown) {
      c->output_failed = 1;
      return false;
    }
    c->out = grown;
    std::memcpy(c->out + c->out_len, bytes, n);
    c->out_len += n;
    c->queued_total += n;
  }
  return true;
}

bool queue_ok(const diag_server_client* c) { return c && !c->close_now && !c->output_failed; }

// Sends queued output; false when the connection ended. *blocked tells that output remains.
bool send_output(diag_server_client* c, bool* blocked) {
  *blocked = false;
  while (c->out_sent < c->out_len) {
    size_t n = c->out_len - c->out_sent;
    if (n > kSendPiece) n = kSendPiece;
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed raises SIGPIPE, which ends
    // the process by default.
    const ssize_t sent = send(c->fd, c->out + c->out_sent, n, MSG_NOSIGNAL);
    if (sent > 0) {
      c->out_sent += static_cast<size_t>(sent);
      c->sent_total += static_cast<uint64_t>(sent);
      continue;
    }
    if (sent < 0 && would_block(errno)) {
      *blocked = true;
      return true;
    }
    return false;
  }
  std::free(c->out);
  c->out = nullptr;
  c->out_len = c->out_sent = 0;
  return true;
}

void dispatch(diag_server* s, diag_server_client* c, char* line) {
  if (c->close_now || c->close_after_output) return;
  if (s->raw_handler) {
    s->raw_handler(s->raw_user, s, line);
    return;
  }
  // The line is split in place: "step  5" gives the name "step" and the arguments "5". Without a
  // space args points at the terminator, so handlers get an empty string and not null. The text
  // lies in the client's line buffer and later input overwrites it.
  char* args = std::strchr(line, ' ');
  if (args) {
    *args++ = '\0';
    while (*args == ' ') ++args;
  } else {
    args = line + std::strlen(line);
  }
  if (std::strcmp(line, "capabilities") == 0) {
    // 16 covers the 13 characters that open the object, the 2 that close it and the terminator. A
    // name adds its length, two quotes and a comma, so "step" reserves 7.
    size_t size = 16;
    for (command* k = s->commands; k; k = k->next) size += std::strlen(k->name) + 3;
    char* text = static_cast<char*>(std::malloc(size));
    if (!text) {
      c->output_failed = 1;
      return;
    }
    size_t n = static_cast<size_t>(std::snprintf(text, size, "{\"commands\":["));
    for (command* k = s->commands; k; k = k->next)
      n += static_cast<size_t>(std::snprintf(text + n, size - n, "%s\"%s\"", k == s->commands ? "" : ",", k->name));
    std::snprintf(text + n, size - n, "]}");
    diag_server_reply(s, text);
    std::free(text);
    return;
  }
  for (command* k = s->commands; k; k = k->next)
    if (std::strcmp(k->name, line) == 0) {
      k->handler(k->user, s, args);
      return;
    }
  diag_server_reply(s, "{\"error\":\"unsupported command\"}");
}

// A framing error: the callback answers and the rest of the line is dropped; without a callback
// the connection ends.
bool framing_error(diag_server* s, diag_server_client* c, const char* message) {
  if (!c->framing) return false;
  c->framing(c->framing_user, s, message);
  c->line_len = 0;
  c->discarding = 1;
  return true;
}

// False when the connection ends.
bool take_bytes(diag_server* s, diag_server_client* c, const char* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const char ch = bytes[i];
    if (ch == '\n') {
      if (c->discarding) {
        c->discarding = 0;
        c->line_len = 0;
        continue;
      }
      if (c->line_len && c->line[c->line_len - 1] == '\r') --c->line_len;
      const size_t len = c->line_len;
      c->line_len = 0;
      // Empty lines are skipped before the terminator is written, because no buffer exists yet if
      // a line feed is the first byte received.
      if (!len) continue;
      c->line[len] = '\0';
      if (c->close_now || c->close_after_output) continue;
      // A browser can post to this port: nothing from a connection that speaks HTTP runs.
      if (diag_server_line_is_http(c->line)) return false;
      dispatch(s, c, c->line);
      continue;
    }
    if (c->discarding) continue;
    if (ch == '\0') {
      if (!framing_error(s, c, "NUL byte in command line")) return false;
      continue;
    }
    if (c->line_len >= c->max_line) {
      if (!framing_error(s, c, "command line too long")) return false;
      continue;
    }
    if (c->line_len + 1 >= c->line_cap) {
      // Keeps one byte free for the terminator, doubles, and stops at max_line + 1. With max_line
      // 10000 the buffer grows from 8192 to 10001 bytes.
      size_t cap = c->line_cap ? c->line_cap * 2 : (c->max_line + 1 < 8192 ? c->max_line + 1 : 8192);
      if (cap > c->max_line + 1) cap = c->max_line + 1;
      if (cap < c->line_len + 2) cap = c->line_len + 2;
      char* grown = static_cast<char*>(std::realloc(c->line, cap));
      if (!grown) return false;
      c->line = grown;
      c->line_cap = cap;
    }
    c->line[c->line_len++] = ch;
  }
  return true;
}

// One client's input and output; false when the connection ends.
bool serve(diag_server* s, diag_server_client* c) {
  // A client whose output failed is dropped without sending the rest.
  if (c->output_failed) return false;
  bool blocked;
  if (!send_output(c, &blocked)) return false;
  if (blocked) return true;  // a client that does not read is not read either
  char buf[kReceive];
  const ssize_t got = recv(c->fd, buf, sizeof buf, 0);
  if (got == 0) return false;
  if (got < 0 && !would_block(errno)) return false;
  if (got > 0 && !take_bytes(s, c, buf, static_cast<size_t>(got))) return false;
  if (c->output_failed) return false;
  return send_output(c, &blocked);
}

// Names go unescaped into the JSON of "capabilities" and end at the first space of a line, so
// quotes, backslashes and spaces must stay out. "capabilities" itself is reserved because dispatch
// answers it before looking at the list.
bool valid_name(const char* name) {
  if (!name || !*name) return false;
  for (const char* p = name; *p; ++p)
    if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '-' && *p != '_') return false;
  return std::strcmp(name, "capabilities") != 0;
}

}  // namespace

extern "C" {

int diag_server_line_is_http(const char* line) {
  if (!line) return 0;
  if (strncasecmp(line, "Host:", 5) == 0 || strncasecmp(line, "Origin:", 7) == 0) return 1;
  // "METHOD target HTTP/1.x": an upper-case word, a target, the protocol word at the end.
  const char* p = line;
  while (*p >= 'A' && *p <= 'Z') ++p;
  // Lower-case commands such as "step 5" leave here, while "GET / HTTP/1.1" passes all three
  // words.
  if (p == line || *p != ' ') return 0;
  while (*p == ' ') ++p;
  const char* target_start = p;
  while (*p && *p != ' ') ++p;
  if (p == target_start) return 0;
  while (*p == ' ') ++p;
  if (std::strncmp(p, "HTTP/", 5) != 0 || !std::isdigit(static_cast<unsigned char>(p[5]))) return 0;
  return 1;
}

diag_server* diag_server_create(uint16_t port) {
  diag_server* s = static_cast<diag_server*>(std::calloc(1, sizeof(diag_server)));
  if (!s) return nullptr;
  // The zeroed memory would otherwise make descriptor 0, a valid one, look like a connected
  // client.
  for (diag_server_client& c : s->clients) c.fd = -1;
  s->client_limit = 1;
  s->listen_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s->listen_fd < 0) {
    std::free(s);
    return nullptr;
  }
  // Address reuse only skips TIME_WAIT; a port another process listens on still refuses the bind.
  const int one = 1;
  setsockopt(s->listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  socklen_t len = sizeof addr;
  // getsockname reads back the real port, which matters when port 0 let the system choose one.
  if (bind(s->listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s->listen_fd, 8) != 0 ||
      getsockname(s->listen_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(s->listen_fd);
    std::free(s);
    return nullptr;
  }
  s->port = ntohs(addr.sin_port);
  return s;
}

void diag_server_destroy(diag_server* s) {
  if (!s) return;
  if (s->listen_fd >= 0) close(s->listen_fd);
  for (diag_server_client& c : s->clients) close_client(&c);
  for (command* k = s->commands; k;) {
    command* next = k->next;
    std::free(k->name);
    std::free(k);
    k = next;
  }
  std::free(s);
}

uint16_t diag_server_port(const diag_server* s) { return s ? s->port : 0; }

int diag_server_client_limit(diag_server* s, int32_t n) {
  if (!s || n < 1 || n > kSlots || any_served_connected(s)) return 0;
  s->client_limit = n;
  return 1;
}

int diag_server_protocol(diag_server* s, uint32_t max_line, uint64_t output_limit, diag_server_framing_callback framing,
                         void* user) {
  // A client copies these limits when it is accepted, so a change under a live connection would
  // not reach it.
  if (!s || any_served_connected(s)) return 0;
  if (max_line < 1 || max_line > kMaxLineLimit || output_limit < 1 || output_limit > kDefaultOutputLimit) return 0;
  s->max_line = max_line;
  s->output_limit = output_limit;
  s->framing = framing;
  s->framing_user = user;
  return 1;
}

int diag_server_raw_handler(diag_server* s, diag_server_line_handler handler, void* user) {
  if (!s || !handler || !user) return 0;
  s->raw_handler = handler;
  s->raw_user = user;
  return 1;
}

int diag_server_register(diag_server* s, const char* name, diag_server_handler handler, void* user) {
  if (!s || !handler || !valid_name(name)) return 0;
  // Duplicate names are refused. New commands go to the front, so "capabilities" lists the latest
  // first.
  for (command* k = s->commands; k; k = k->next)
    if (std::strcmp(k->name, name) == 0) return 0;
  command* k = static_cast<command*>(std::malloc(sizeof(command)));
  char* copy = strdup(name);
  if (!k || !copy) {
    std::free(k);
    std::free(copy);
    return 0;
  }
  *k = {copy, handler, user, s->commands};
  s->commands = k;
  return 1;
}

// With a limit of 100 and 90 bytes waiting, 9 characters fit together with the line feed, while 10
// fail and cost the client its connection.
int diag_server_reply(diag_server* s, const char* text) {
  if (!s || !text) return 0;
  diag_server_client* c = target(s);
  if (!queue_ok(c)) return 0;
  const size_t n = std::strlen(text);
  // The line feed must fit as well.
  if (c->out_len - c->out_sent + n >= c->output_limit) {
    c->output_failed = 1;
    return 0;
  }
  return append(c, text, n) && append(c, "\n", 1) ? 1 : 0;
}

int diag_server_write(diag_server* s, const void* bytes, uint64_t length) {
  if (!s || (!bytes && length)) return 0;
  diag_server_client* c = target(s);
  if (!queue_ok(c)) return 0;
  return append(c, bytes, static_cast<size_t>(length)) ? 1 : 0;
}

int diag_server_connected(const diag_server* s) {
  if (!s) return 0;
  if (s->current) return !s->current->close_now;
  return any_served_connected(s) ? 1 : 0;
}

void diag_server_disconnect(diag_server* s) {
  if (!s) return;
  if (diag_server_client* c = target(s)) c->close_now = 1;
}

void diag_server_close_after_reply(diag_server* s) {
  if (!s) return;
  if (diag_server_client* c = target(s)) c->close_after_output = 1;
}

// Call this after queueing the reply, as the mark is the total queued so far. With 100 bytes sent
// and a reply of 20 waiting, the mark is 120 and poll runs the callback once 120 bytes have been
// sent; output queued later does not move it. Only one callback can be pending per client.
int diag_server_after_reply(diag_server* s, diag_server_after_callback callback, void* user) {
  if (!s || !s->current || !callback || s->current->after) return 0;
  s->current->after = callback;
  s->current->after_user = user;
  s->current->after_mark = s->current->queued_total;
  return 1;
}

uint64_t diag_server_pending_output(const diag_server* s) {
  if (!s) return 0;
  uint64_t pending = 0;
  for (int i = 0; i < s->client_limit; ++i)
    if (s->clients[i].fd >= 0) pending += s->clients[i].queued_total - s->clients[i].sent_total;
  return pending;
}

int diag_server_poll(diag_server* s) {
  if (!s || s->current) return 0;
  for (int i = 0; i < s->client_limit; ++i) {
    diag_server_client* c = &s->clients[i];
    if (c->fd >= 0) continue;
    // The flags are given again because an accepted socket does not inherit non-blocking mode from
    // the listening one on Linux.
    const int fd = accept4(s->listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (would_block(errno) || errno == ECONNABORTED) break;
      return 0;
    }
    clear_client(c);
    c->fd = fd;
    c->max_line = s->max_line ? s->max_line : kDefaultMaxLine;
    c->output_limit = s->output_limit ? s->output_limit : kDefaultOutputLimit;
    if (s->framing) {
      c->framing = s->framing;
      c->framing_user = s->framing_user;
    }
  }
  for (int i = 0; i < s->client_limit; ++i) {
    diag_server_client* c = &s->clients[i];
    if (c->fd < 0) continue;
    // A disconnect asked for in a handler usually takes effect here, one poll later, after serve
    // has tried once to send the remaining output.
    if (c->close_now) {
      close_client(c);
      continue;
    }
    s->current = c;
    if (!serve(s, c)) {
      close_client(c);
      continue;
    }
    if (c->after && c->sent_total >= c->after_mark) {
      const diag_server_after_callback cb = c->after;
      void* user = c->after_user;
      const uint64_t mark = c->after_mark;
      // Cleared before the call, so the callback can register a successor through
      // diag_server_after_reply.
      c->after = nullptr;
      cb(user, mark);
      if (c->close_now) close_client(c);
    } else if (c->close_after_output && c->out_len == c->out_sent) {
      close_client(c);
    }
  }
  s->current = nullptr;
  return 1;
}

}  // extern "C"
