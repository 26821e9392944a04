// The control server's transport on real loopback sockets, driven from the test's own thread.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "window/diagnostics_server.h"

namespace {

// Runs a diag_server and its clients in one thread over loopback TCP: a test sends bytes through a
// Client, polls the server, then checks what the callbacks recorded and what the client can read
// back. The server works through those polls, so the order is send, poll, drain. The Transport
// fixture owns the server and the recorded lines and framing errors, which its static callbacks
// reach through the user pointer. Raw-line tests call raw() before connecting, while Dispatch and
// AfterReply register word commands instead.
struct Client {
  int fd = -1;
  explicit Client(uint16_t port) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ADD_FAILURE() << "connect";
    // Switched on after connect, because a non-blocking connect may report EINPROGRESS and count
    // as a failure here. drain() needs it: without it, recv would wait forever for a server that
    // this same thread has to poll.
    fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  ~Client() { close_now(); }
  void close_now() {
    if (fd >= 0) close(fd);
    // Makes a second call harmless: the destructor runs after an explicit close_now(), and by then
    // the old number may belong to another descriptor.
    fd = -1;
  }
  // Partial sends resume at the first unsent byte. A full socket buffer is retried without polling
  // the server, so a payload has to fit the socket buffers or the loop spins on. Other errors end
  // it silently.
  void send_all(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
      // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error, which leaves the
      // loop instead of killing the test process with SIGPIPE.
      const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n > 0)
        at += static_cast<size_t>(n);
      else if (n < 0 && errno != EAGAIN)
        break;
    }
  }
  // Everything readable now; sets *closed at end of stream or a reset.
  std::string drain(bool* closed = nullptr) {
    std::string got;
    char buf[65536];
    for (;;) {
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n > 0) {
        got.append(buf, static_cast<size_t>(n));
        continue;
      }
      // EAGAIN means the connection is open with nothing left to read. A reset counts as closed
      // because Linux sends one when a socket is closed with unread input.
      if (closed) *closed = n == 0 || (n < 0 && errno != EAGAIN);
      return got;
    }
  }
};

struct Transport : ::testing::Test {
  diag_server* server = nullptr;
  std::vector<std::string> lines;
  std::vector<std::string> framing;
  // Zero records lines without answering, so a test that drains sees nothing but framing messages.
  size_t reply_bytes = 0;

  void SetUp() override {
    // Port 0 takes any free port, so clients ask diag_server_port() where to connect.
    server = diag_server_create(0);
    ASSERT_NE(server, nullptr);
    ASSERT_NE(diag_server_port(server), 0);
  }
  void TearDown() override { diag_server_destroy(server); }

  static void on_line(void* user, diag_server* s, const char* line) {
    Transport* t = static_cast<Transport*>(user);
    t->lines.push_back(line);
    if (t->reply_bytes) diag_server_reply(s, std::string(t->reply_bytes, 'r').c_str());
  }
  static void on_framing(void* user, diag_server* s, const char* message) {
    static_cast<Transport*>(user)->framing.push_back(message);
    diag_server_reply(s, message);
  }
  // Sets the longest line to 8191 bytes. The default output limit, 64 MiB, is the largest that
  // diag_server_protocol accepts.
  void raw(bool with_framing = true, uint64_t output_limit = 64ull << 20) {
    ASSERT_EQ(diag_server_protocol(server, 8191, output_limit, with_framing ? on_framing : nullptr, this), 1);
    ASSERT_EQ(diag_server_raw_handler(server, on_line, this), 1);
  }
  // The millisecond between polls gives loopback data time to arrive. More rounds mean more
  // waiting, not more input.
  void polls(int n) {
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(diag_server_poll(server), 1);
      usleep(1000);
    }
  }
};

TEST_F(Transport, CarriageReturnsAndEmptyLines) {
  raw();
  Client c(diag_server_port(server));
  // One carriage return before the newline is dropped, so "d\r\r" arrives as "d\r". Empty lines
  // are not delivered, and spaces around the x stay.
  c.send_all("abc\r\n\r\n\n x \nd\r\r\n");
  polls(5);
  EXPECT_EQ(lines, (std::vector<std::string>{"abc", " x ", "d\r"}));
}

TEST_F(Transport, LongestLineAndTheByteBeyond) {
  raw();
  Client c(diag_server_port(server));
  c.send_all(std::string(8191, 'a') + "\n");
  // The line fails at its 8192nd byte with one error, and the rest up to the newline, "tail"
  // included, is discarded. "next" then starts clean.
  c.send_all(std::string(8192, 'b') + "tail\nnext\n");
  polls(10);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(8191, 'a'));
  EXPECT_EQ(lines[1], "next");
  EXPECT_EQ(framing, (std::vector<std::string>{"command line too long"}));
  EXPECT_EQ(c.drain(), "command line too long\n");
}

TEST_F(Transport, NulByteGetsTheFramingErrorAndTheConnectionServesOn) {
  raw();
  Client c(diag_server_port(server));
  // The explicit length 9 keeps the bytes after the NUL; without it the string would end at "ab".
  c.send_all(std::string("ab\0cd\nok\n", 9));
  polls(5);
  EXPECT_EQ(framing, (std::vector<std::string>{"NUL byte in command line"}));
  EXPECT_EQ(lines, (std::vector<std::string>{"ok"}));
}

TEST_F(Transport, FramingErrorWithoutCallbackEndsTheConnection) {
  raw(false);
  Client c(diag_server_port(server));
  c.send_all(std::string("ab\0cd\nok\n", 9));
  polls(5);
  bool closed = false;
  c.drain(&closed);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(diag_server_connected(server), 0);
}

TEST_F(Transport, LineSplitOverTwoReceives) {
  raw();
  Client c(diag_server_port(server));
  c.send_all("hel");
  polls(5);
  EXPECT_TRUE(lines.empty());
  c.send_all("lo\n");
  polls(5);
  EXPECT_EQ(lines, (std::vector<std::string>{"hello"}));
}

TEST_F(Transport, SecondClientWaitsAtLimitOne) {
  raw();
  Client a(diag_server_port(server));
  a.send_all("a\n");
  polls(5);
  // The kernel completes this connection in the listen backlog, so connect succeeds although the
  // server has not taken the client. Its line waits in the socket until the first client leaves.
  Client b(diag_server_port(server));
  b.send_all("b\n");
  polls(20);
  EXPECT_EQ(lines, (std::vector<std::string>{"a"}));
  EXPECT_EQ(diag_server_client_limit(server, 2), 0);  // refused while a client is connected
  a.close_now();
  polls(10);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
}

TEST_F(Transport, NonReadingClientIsNotReadWhileBlocked) {
  raw();
  reply_bytes = 60000;
  Client c(diag_server_port(server));
  size_t seen = 0;
  int still = 0;
  // Lines keep coming while nothing is read: once the socket would block the server stops
  // reading, so the handled count stops growing.
  for (int i = 0; i < 2000 && still < 50; ++i) {
    c.send_all("x\n");
    polls(1);
    // Counts rounds in a row without a new line and starts over when one arrives. Fifty quiet
    // rounds mean reading has stopped, and 2000 rounds bound the loop.
    still = lines.size() == seen ? still + 1 : 0;
    seen = lines.size();
  }
  EXPECT_GE(still, 50);
  EXPECT_GT(diag_server_pending_output(server), 0u);
  EXPECT_EQ(diag_server_connected(server), 1);
}

TEST_F(Transport, QueueBeyondTheOutputLimitClosesTheClient) {
  raw(true, 100000);
  reply_bytes = 30000;
  Client c(diag_server_port(server));
  // With its newline a reply takes 30,001 bytes: three make 90,003, and the fourth would bring the
  // queue to 120,004, past 100,000. The handler records a line before replying, so all four are
  // counted.
  c.send_all("1\n2\n3\n4\n");
  polls(5);
  EXPECT_EQ(lines.size(), 4u);  // the fourth reply does not fit
  EXPECT_EQ(diag_server_connected(server), 0);
  bool closed = false;
  // Replies already sent may arrive ahead of the end of stream, so draining repeats for up to
  // about 100 ms.
  for (int i = 0; i < 100 && !closed; ++i) {
    c.drain(&closed);
    usleep(1000);
  }
  EXPECT_TRUE(closed);
}

TEST_F(Transport, HttpLinesCloseTheConnectionBeforeAnythingRuns) {
  raw();
  const char* requests[] = {
      "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n\r\n{\"cmd\":\"quit\"}\n",
      "Origin: http://example.com\r\nquit\n",
      "host: 127.0.0.1\nquit\n",
  };
  for (const char* request : requests) {
    // Scoped to the loop body, so the server's single client place is free again for the next
    // request.
    Client c(diag_server_port(server));
    c.send_all(request);
    polls(5);
    bool closed = false;
    EXPECT_EQ(c.drain(&closed), "");
    EXPECT_TRUE(closed) << request;
  }
  EXPECT_TRUE(lines.empty());
  Client next(diag_server_port(server));
  next.send_all("ping\n");
  polls(5);
  EXPECT_EQ(lines, (std::vector<std::string>{"ping"}));
}

TEST(TransportHttp, LineTable) {
  // A request line needs an uppercase method, a target and a numeric version. The header names
  // Host and Origin match in any case, but "hosts" does not.
  const struct {
    const char* line;
    int http;
  } cases[] = {
      {"GET / HTTP/1.1", 1},
      {"POST /x?y HTTP/1.0", 1},
      {"OPTIONS * HTTP/1.1", 1},
      {"PRI * HTTP/2.0", 1},
      {"Host: a", 1},
      {"ORIGIN: b", 1},
      {"get / HTTP/1.1", 0},
      {"GET /", 0},
      {"POST / HTTP/x", 0},
      {"{\"cmd\":\"help\"}", 0},
      {"help", 0},
      {"hosts: a", 0},
      {"screenshot HTTP/1.1", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(diag_server_line_is_http(c.line), c.http) << c.line;
}

struct Dispatch : Transport {
  std::vector<std::string> args;
  static void handler(void* user, diag_server* s, const char* a) {
    static_cast<Dispatch*>(user)->args.push_back(a);
    diag_server_reply(s, "done");
    EXPECT_EQ(diag_server_poll(s), 0);  // no poll from inside a handler
  }
};

TEST_F(Dispatch, WordCommandsAndCapabilities) {
  {
    Client c(diag_server_port(server));
    c.send_all("capabilities\n");
    polls(3);
    EXPECT_EQ(c.drain(), "{\"commands\":[]}\n");
  }
  // Lets the server notice the first client's close before the next one connects.
  polls(2);
  EXPECT_EQ(diag_server_register(server, "a-1", handler, this), 1);
  EXPECT_EQ(diag_server_register(server, "b_2", handler, this), 1);
  // Refused in turn: an empty name, the built-in command, a space, a name already registered and a
  // non-ASCII letter. The list read back below still holds two names.
  for (const char* bad : {"", "capabilities", "x y", "b_2", "é"})
    EXPECT_EQ(diag_server_register(server, bad, handler, this), 0);
  EXPECT_EQ(diag_server_register(server, "c", nullptr, this), 0);
  Client c(diag_server_port(server));
  c.send_all("capabilities\nb_2   some args\na-1\nnope x\n");
  polls(5);
  // The newest registration is listed first.
  EXPECT_EQ(c.drain(), "{\"commands\":[\"b_2\",\"a-1\"]}\ndone\ndone\n{\"error\":\"unsupported command\"}\n");
  // A handler gets the text after the command word with the leading spaces skipped, or an empty
  // string when nothing follows.
  EXPECT_EQ(args, (std::vector<std::string>{"some args", ""}));
}

struct AfterReply : Transport {
  uint64_t mark = 0;
  int calls = 0;
  static void after(void* user, uint64_t m) {
    AfterReply* t = static_cast<AfterReply*>(user);
    t->mark = m;
    ++t->calls;
  }
  static void handler(void* user, diag_server* s, const char*) {
    diag_server_reply(s, "first");
    EXPECT_EQ(diag_server_after_reply(s, after, user), 1);
    EXPECT_EQ(diag_server_after_reply(s, after, user), 0);  // one pending at a time
    diag_server_close_after_reply(s);
  }
};

TEST_F(AfterReply, CallbackOnceSentThenClosedAfterOutput) {
  EXPECT_EQ(diag_server_after_reply(server, after, this), 0);  // only inside a handler
  ASSERT_EQ(diag_server_register(server, "go", handler, this), 1);
  Client c(diag_server_port(server));
  c.send_all("go\ngo\n");
  polls(5);
  EXPECT_EQ(calls, 1);
  // "first" and its newline make 6 bytes.
  EXPECT_EQ(mark, 6u);
  bool closed = false;
  EXPECT_EQ(c.drain(&closed), "first\n");  // the second line came after the close mark
  EXPECT_TRUE(closed);
}

TEST(TransportCreate, ProtocolLimitsAndBusyPort) {
  diag_server* s = diag_server_create(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(diag_server_protocol(s, 0, 1, nullptr, nullptr), 0);
  // One above the largest line length, 16 MiB; the next call does the same for the output limit.
  // Both maxima together are accepted after that.
  EXPECT_EQ(diag_server_protocol(s, (16u << 20) + 1, 1, nullptr, nullptr), 0);
  EXPECT_EQ(diag_server_protocol(s, 1, (64ull << 20) + 1, nullptr, nullptr), 0);
  EXPECT_EQ(diag_server_protocol(s, 16u << 20, 64ull << 20, nullptr, nullptr), 1);
  EXPECT_EQ(diag_server_client_limit(s, 0), 0);
  EXPECT_EQ(diag_server_client_limit(s, 9), 0);
  EXPECT_EQ(diag_server_client_limit(s, 8), 1);
  EXPECT_EQ(diag_server_raw_handler(s, nullptr, s), 0);
  EXPECT_EQ(diag_server_reply(s, "nobody"), 0);
  // The port is held exclusively: a second server on it is refused.
  EXPECT_EQ(diag_server_create(diag_server_port(s)), nullptr);
  diag_server_destroy(s);
  EXPECT_EQ(diag_server_port(nullptr), 0);
  EXPECT_EQ(diag_server_poll(nullptr), 0);
}

}  // namespace
