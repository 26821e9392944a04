// Cover-art download: serials, templates, the picture check, the job with a fake fetcher, and the curl
// fetcher against a stub program that checks its arguments.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../support/private_network.h"
#include "../util/scratch_dir.h"
#include "launcher/shell/launcher_cover.h"

namespace {

// Builds small picture files and fake download sources, then checks the cover code from its text
// helpers up to whole jobs. A job turns serials into URLs, hands each one to a fetcher that fills
// a ".part" file, checks the picture and moves it to the destination. The tests replace the
// fetcher with a function, then the curl program with a script, and at last run the real curl
// against a local server. The chosen tool, its limits and the background job are process-wide
// state, so tests set or restore them and wait for a job to end before reading its results.
void put(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// access follows links, so a link whose target is gone counts as absent; tests that care about the
// link itself use lstat.
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Most significant byte first, as PNG stores its numbers: 320 becomes 00 00 01 40. The braces
// build the string from four characters, so zero bytes are kept.
std::string be32(uint32_t v) { return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v}; }

// A PNG signature and IHDR with the given size, padded to `size` bytes.
std::string png(uint32_t w, uint32_t h, size_t size = 2048) {
  // The literals hold no zero byte, so appending them as C strings loses nothing; the zeros come
  // in through be32. There is no checksum or image data after the header, so the picture check
  // passes such a file on its header and size alone.
  std::string s = "\x89PNG\r\n\x1a\n" + be32(13) + "IHDR" + be32(w) + be32(h);
  // Also cuts: a size below the header's length would truncate it. Sizes such as 1023 keep a valid
  // header and test the file-size bound alone.
  s.resize(size, '\0');
  return s;
}

// SOI, an APP0 segment, a fill byte, a restart marker, then a frame header of the given kind.
std::string jpeg(uint8_t frame, uint16_t w, uint16_t h, uint8_t comps, size_t size = 2048) {
  std::string s = "\xFF\xD8";
  // The explicit 8 is needed because the segment length holds a zero byte, where a C string would
  // end. That length, 6, counts its own two bytes and the four letters.
  s += std::string("\xFF\xE0\x00\x06JFIF", 8);
  // A reader must step over the doubled FF, and must not look for a length after D0, since a
  // restart marker has none.
  s += "\xFF\xFF\xD0";
  s += "\xFF";
  s += (char)frame;
  // The length counts its own 2 bytes, 1 for precision, 4 for the two sizes, 1 for the component
  // count and 3 per component: 17 for three components.
  uint16_t len = (uint16_t)(8 + 3 * comps);
  s += (char)(len >> 8);
  s += (char)len;
  s += '\x08';
  // A JPEG frame header stores the height before the width.
  s += (char)(h >> 8);
  s += (char)h;
  s += (char)(w >> 8);
  s += (char)w;
  s += (char)comps;
  s += std::string(3 * comps, '\x11');
  s.resize(size, '\0');
  return s;
}

TEST(LauncherCover, SerialsTemplatesAndTexts) {
  struct S {
    const char* text;
    // Null means the text is refused.
    const char* serial;
  } const kSerials[] = {{"slus-01234", "SLUS-01234"}, {"SLUS_012.34", "SLUS-01234"}, {"SLUS01234", "SLUS-01234"},
                        {"SLU-01234", nullptr},       {"SLUS-0123", nullptr},        {"SLUS-012345", nullptr},
                        {"SLUS-01.234", nullptr},     {"SLUS--01234", nullptr},      {"", nullptr}};
  for (const S& c : kSerials) {
    // Starts with text in it, so a refused serial passes only if the call empties the buffer.
    char out[16] = "x";
    EXPECT_EQ(launcher_cover_serial(c.text, out), c.serial ? 1 : 0) << c.text;
    EXPECT_STREQ(out, c.serial ? c.serial : "") << c.text;
  }
  struct T {
    const char* t;
    int32_t ok;
  } const kTemplates[] = {{"https://covers.example.org/box/{serial}.png", 1},
                          {"http://covers.example.org/{serial}.png", 0},
                          {"https://covers.example.org/a b/{serial}", 0},
                          {"https://covers.example.org/{serial}?x", 0},
                          {"https://covers.example.org/box.png", 0},
                          {"https:///{serial}", 0},
                          {"https://a{serial}", 1},
                          {"https://a{seria}", 0}};
  for (const T& c : kTemplates) {
    EXPECT_EQ(launcher_cover_template_ok(c.t), c.ok) << c.t;
    // With 1 as the second argument nothing is offered, not even for the templates accepted just
    // above.
    EXPECT_EQ(launcher_cover_fetch_offered(c.t, 1), 0) << c.t;
  }
  EXPECT_EQ(launcher_cover_template_ok(("https://a/" + std::string(381, 'b') + "{serial}").c_str()), 1);
  EXPECT_EQ(launcher_cover_template_ok(("https://a/" + std::string(382, 'b') + "{serial}").c_str()), 0);
  EXPECT_EQ(launcher_cover_fetch_offered(nullptr, 0), 0);
  char url[64];
  ASSERT_EQ(launcher_cover_url("https://h/{serial}/{serial}.png", "slus_012.34", url, sizeof url), 1);
  EXPECT_STREQ(url, "https://h/SLUS-01234/SLUS-01234.png");
  // The finished URL has 35 characters and needs 36 bytes with its terminator. A buffer of 35 gets
  // an empty string, never a cut URL.
  EXPECT_EQ(launcher_cover_url("https://h/{serial}/{serial}.png", "slus_012.34", url, 35), 0);
  EXPECT_STREQ(url, "");
  EXPECT_STREQ(launcher_cover_state_text(5), "The file that came back is not a picture.");
  EXPECT_STREQ(launcher_cover_state_text(0), "");
  EXPECT_STREQ(launcher_cover_state_text(10), "");
}

TEST(LauncherCover, PictureCheck) {
  testutil::ScratchDir dir;
  std::string p = dir.file("c");
  struct Case {
    std::string bytes;
    // Sides from 64 to 4096 pass, while 63 and 4097 do not; a refused file reports 0 by 0. Among
    // the JPEG rows, C0 and C2 frames are accepted and C3 is not, and DA starts the scan before
    // any frame header was seen. The two raw rows carry a segment length of 1, less than the
    // length field itself, and one of 65535, which runs past the end of the file.
    int32_t ok, w, h;
  } const kCases[] = {
      {png(320, 240), 1, 320, 240},
      {png(63, 500), 0, 0, 0},
      {png(4096, 64), 1, 4096, 64},
      {png(4097, 64), 0, 0, 0},
      {png(320, 240, 1023), 0, 0, 0},
      {jpeg(0xC0, 500, 400, 3), 1, 500, 400},
      {jpeg(0xC2, 64, 64, 1), 1, 64, 64},
      {jpeg(0xC0, 500, 400, 3, 900), 0, 0, 0},
      {jpeg(0xC3, 500, 400, 3), 0, 0, 0},
      {jpeg(0xC0, 500, 400, 5), 0, 0, 0},
      {jpeg(0xDA, 500, 400, 3), 0, 0, 0},
      {std::string("\xFF\xD8\xFF\xE0\x00\x01", 6) + std::string(2000, '\0'), 0, 0, 0},
      {std::string("\xFF\xD8\xFF\xE0\xFF\xFF", 6) + std::string(2000, '\0'), 0, 0, 0},
      {std::string(2048, 'x'), 0, 0, 0},
      {std::string("<html>") + std::string(2000, ' '), 0, 0, 0},
  };
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; i++) {
    put(p, kCases[i].bytes);
    // Neither value is a possible answer, so the zeros expected for a refused file prove that the
    // call wrote them.
    int32_t w = -1, h = -1;
    EXPECT_EQ(launcher_cover_check_file(p.c_str(), &w, &h), kCases[i].ok) << i;
    EXPECT_EQ(w, kCases[i].w) << i;
    EXPECT_EQ(h, kCases[i].h) << i;
  }
  // One byte over 8 MiB (8388608) is refused although the header is good. The size outputs may be
  // null.
  put(p, png(320, 240, 8388609));
  EXPECT_EQ(launcher_cover_check_file(p.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(launcher_cover_check_file(dir.file("missing").c_str(), nullptr, nullptr), 0);
}

// Answers per serial in the URL: a code and what lands in the temporary file.
struct FakeSource {
  // Keyed by the normalised serial. The number is the fetcher's own result, which the job
  // translates into its code; an empty string means that no temporary file is written.
  std::map<std::string, std::pair<int32_t, std::string>> answers;
  // Each URL in the order asked for, so the tests can count fetches and see duplicates being
  // dropped. It has no lock, so with a background job it is read after the poll reports the end.
  std::vector<std::string> urls;
};
int32_t fake_fetch(void* user, const char* url, const char* temp) {
  auto* src = static_cast<FakeSource*>(user);
  src->urls.push_back(url);
  // Takes the 10 characters after the last slash, the length of a normalised serial such as
  // SLUS-00001. Templates used with this fetcher must therefore put the serial in the last path
  // part.
  std::string serial = std::string(url).substr(std::string(url).rfind('/') + 1, 10);
  auto it = src->answers.find(serial);
  // A serial without an entry counts as a failed fetch.
  if (it == src->answers.end()) return 2;
  if (!it->second.second.empty()) put(temp, it->second.second);
  return it->second.first;
}

TEST(LauncherCover, JobCodes) {
  testutil::ScratchDir dir;
  std::string dest = dir.file("cover.png");
  const char* t = "https://covers.example.org/{serial}";
  std::string page = "<html>" + std::string(3000, ' ');
  struct Case {
    std::vector<const char*> serials;
    std::map<std::string, std::pair<int32_t, std::string>> answers;
    // The job's code sums up all its tries. Fetcher result 1 for each serial gives 3, and a 2
    // after a 1 gives 4. A file that is no picture, or result 4, gives 5, even if a later serial
    // answers 1. Result 3 on the first serial ends the job with 7, but after an earlier 2 or a bad
    // picture that earlier failure is the one reported.
    int32_t code;
    const char* serial;
    // Shows where a job stops and which serials count as the same: "slus_000.01" normalises to
    // SLUS-00001 and is not fetched again.
    size_t fetches;
  } const kCases[] = {
      {{"SLUS-00001", "SLUS-00002"}, {{"SLUS-00001", {1, ""}}, {"SLUS-00002", {0, png(300, 300)}}}, 2, "SLUS-00002", 2},
      {{"SLUS-00001", "SLUS-00002"}, {{"SLUS-00001", {1, ""}}, {"SLUS-00002", {1, ""}}}, 3, "", 2},
      {{"SLUS-00001", "SLUS-00002"}, {{"SLUS-00001", {1, ""}}, {"SLUS-00002", {2, ""}}}, 4, "", 2},
      {{"SLUS-00001"}, {{"SLUS-00001", {0, page}}}, 5, "", 1},
      {{"SLUS-00001", "SLUS-00002"}, {{"SLUS-00001", {0, page}}, {"SLUS-00002", {1, ""}}}, 5, "", 2},
      {{"SLUS-00001"}, {{"SLUS-00001", {4, ""}}}, 5, "", 1},
      {{"bad", nullptr}, {}, 6, "", 0},
      {{"SLUS-00001", "slus_000.01", "SLUS-00002"}, {{"SLUS-00001", {3, ""}}}, 7, "", 1},
      {{"SLUS-00001", "SLUS-00002"}, {{"SLUS-00001", {2, ""}}, {"SLUS-00002", {3, ""}}}, 4, "", 2},
      {{"SLUS-00001", "SLUS-00002"}, {{"SLUS-00001", {0, page}}, {"SLUS-00002", {3, ""}}}, 5, "", 2},
      {{"SLUS-00001", "slus_000.01"}, {{"SLUS-00001", {1, ""}}}, 3, "", 1},
  };
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; i++) {
    const Case& c = kCases[i];
    FakeSource src;
    src.answers = c.answers;
    char serial[16] = "x";
    EXPECT_EQ(launcher_cover_fetch_sync(t, c.serials.data(), (int32_t)c.serials.size(), dest.c_str(), fake_fetch, &src,
                                        serial),
              c.code)
        << i;
    // Filled on success alone; any other code empties the "x" put in before the call.
    EXPECT_STREQ(serial, c.serial) << i;
    EXPECT_EQ(src.urls.size(), c.fetches) << i;
    EXPECT_FALSE(exists(dest + ".part")) << i;
    EXPECT_EQ(exists(dest), c.code == 2) << i;
    // The next row must start without a cover, or its check that a failed job leaves none would
    // fail.
    unlink(dest.c_str());
  }
  FakeSource src;
  const char* one[] = {"SLUS-00001"};
  EXPECT_EQ(launcher_cover_fetch_sync(t, one, 1, "", fake_fetch, &src, nullptr), 8);
  EXPECT_EQ(launcher_cover_fetch_sync(t, one, 1, std::string(1025, 'd').c_str(), fake_fetch, &src, nullptr), 8);
  EXPECT_EQ(launcher_cover_fetch_sync("http://x/{serial}", one, 1, dest.c_str(), fake_fetch, &src, nullptr), 9);
  // An empty list ends like a list without a usable serial, with 6.
  EXPECT_EQ(launcher_cover_fetch_sync(t, one, 0, dest.c_str(), fake_fetch, &src, nullptr), 6);
  // The four calls above were refused before any fetch.
  EXPECT_TRUE(src.urls.empty());
  // A destination that cannot be replaced (a folder in its place) ends with 8 and no temporary file.
  mkdir(dest.c_str(), 0755);
  // With something inside, the folder cannot be removed by a plain rmdir either, so the finished
  // picture has nowhere to go.
  mkdir((dest + "/x").c_str(), 0755);
  src.answers = {{"SLUS-00001", {0, png(300, 300)}}};
  EXPECT_EQ(launcher_cover_fetch_sync(t, one, 1, dest.c_str(), fake_fetch, &src, nullptr), 8);
  EXPECT_FALSE(exists(dest + ".part"));
}

// Atomic because the test thread opens the gate while the job's thread is reading it.
std::atomic<int> g_gate{0};
// Holds the job inside its first fetch until the gate opens, so the "still running" checks do not
// depend on timing.
int32_t gated_fetch(void* user, const char* url, const char* temp) {
  while (g_gate.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return fake_fetch(user, url, temp);
}

TEST(LauncherCover, BackgroundJob) {
  testutil::ScratchDir dir;
  std::string dest = dir.file("cover.png");
  FakeSource src;
  src.answers = {{"SLUS-00002", {0, png(128, 128)}}};
  const char* serials[] = {"SLUS-00001", "slus_000.01", "SLUS-00002"};
  const char* t = "https://covers.example.org/{serial}";
  g_gate = 0;
  ASSERT_EQ(launcher_cover_job_start(t, serials, 3, dest.c_str(), gated_fetch, &src), 1);
  char serial[16];
  EXPECT_EQ(launcher_cover_job_poll(serial), 1);
  // One job at a time: a second start is refused while the first runs, and the running job carries
  // on undisturbed.
  EXPECT_EQ(launcher_cover_job_start(t, serials, 3, dir.file("other.png").c_str(), fake_fetch, &src), 0);
  EXPECT_EQ(launcher_cover_job_take_finished(), 0);
  g_gate = 1;
  int32_t code = 1;
  // Waits for about 5 seconds at least before giving up; the code then still reads 1 and the check
  // below fails.
  for (int i = 0; i < 5000 && code == 1; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    code = launcher_cover_job_poll(serial);
  }
  EXPECT_EQ(code, 2);
  EXPECT_STREQ(serial, "SLUS-00002");
  EXPECT_EQ(src.urls.size(), 2u);  // the duplicate serial was dropped at start
  EXPECT_EQ(launcher_cover_job_take_finished(), 1);
  // The finish is handed out once, so a second call answers 0.
  EXPECT_EQ(launcher_cover_job_take_finished(), 0);
  EXPECT_TRUE(exists(dest));
  // An empty destination is refused at the start, so no job runs and there is no code to poll.
  EXPECT_EQ(launcher_cover_job_start(t, serials, 3, "", fake_fetch, &src), 0);
  // A template of 400 characters is dropped at start, so the job ends with 9.
  std::string long_t = "https://a/" + std::string(382, 'b') + "{serial}";
  ASSERT_EQ(launcher_cover_job_start(long_t.c_str(), serials, 3, dest.c_str(), fake_fetch, &src), 1);
  for (int i = 0; i < 5000 && (code = launcher_cover_job_poll(serial)) == 1; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(code, 9);
}

// A stand-in for curl: checks its whole argument vector, then answers as CURL_STUB_MODE says.
const char kStub[] = R"(#!/usr/bin/python3
import os, sys, time
a = sys.argv
want = ["-s", "-S", "-L", "--max-time", "20", "--proto", "=https", "--proto-redir", "=https",
        "--max-filesize", os.environ["CURL_STUB_LIMIT"], "-o", os.environ["CURL_STUB_OUT"], "-w", "%{http_code}",
        os.environ["CURL_STUB_URL"]]
if a[1:] != want:
    sys.stdout.write("999")
    sys.exit(9)
mode = os.environ["CURL_STUB_MODE"]
out = a[13]
if mode == "png":
    with open(out, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x01\x00\x00\x00\x01\x00" + bytes(2000))
    sys.stdout.write("200")
elif mode == "404":
    with open(out, "wb") as f:
        f.write(b"gone")
    sys.stdout.write("404")
elif mode == "huge":
    written = 0
    try:
        with open(out, "wb", buffering=0) as f:
            for i in range(9 * 16):
                written += f.write(bytes(65536))
    except OSError:
        pass
    with open(os.environ["CURL_STUB_REPORT"], "w") as r:
        r.write(str(written))
    sys.stdout.write("200")
elif mode == "hang":
    # Deaf to polite requests: only SIGKILL ends it before the sleep does.
    import signal
    for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(s, signal.SIG_IGN)
    with open(os.environ["CURL_STUB_REPORT"], "w") as r:
        r.write(str(os.getpid()))
    time.sleep(30)
elif mode == "noisy":
    sys.stdout.write("2000")
)";

TEST(LauncherCover, CurlFetcherRunsTheToolWithAnArgumentVector) {
  testutil::ScratchDir dir;
  std::string stub = dir.file("curl");
  put(stub, kStub);
  // The launcher executes this file directly, so it needs the execute bit as well as its "#!"
  // line.
  chmod(stub.c_str(), 0755);
  // A title, a path and a URL that a shell would act on change nothing here.
  std::string temp = dir.file("co ver;$(touch pwned)'.png.part");
  const char* url = "https://covers.example.org/box/SLUS-01234";
  setenv("CURL_STUB_OUT", "/dev/fd/3", 1);  // the download file, created by the launcher, inherited
  setenv("CURL_STUB_URL", url, 1);
  // The stub compares this with the --max-filesize argument, so it must equal the default limit
  // that the 0 below selects.
  setenv("CURL_STUB_LIMIT", "8388608", 1);
  setenv("CURL_STUB_REPORT", dir.file("report").c_str(), 1);
  // A size limit of 0 selects the default; the time limit is 2000 ms.
  launcher_cover_set_tool(stub.c_str(), 0, 2000);
  EXPECT_EQ(launcher_cover_tool_available(), 1);

  struct Case {
    const char* mode;
    // The fetcher's result, not the job's code. A 404 gives 1 and an oversized file 4, although
    // the stub claims status 200 for it. "noisy" prints "2000", which is not accepted as a status,
    // and gives 2.
    int32_t result;
    bool temp_kept;
  } const kCases[] = {{"png", 0, true}, {"404", 1, false}, {"huge", 4, false}, {"noisy", 2, false}};
  for (const Case& c : kCases) {
    setenv("CURL_STUB_MODE", c.mode, 1);
    EXPECT_EQ(launcher_cover_fetch_curl(nullptr, url, temp.c_str()), c.result) << c.mode;
    EXPECT_EQ(exists(temp), c.temp_kept) << c.mode;
    EXPECT_FALSE(exists(temp + ".code")) << c.mode;
    unlink(temp.c_str());
  }
  EXPECT_FALSE(exists(dir.file("pwned")));
  // Links planted at the helper files' names are never written through: the files are made new.
  for (const char* mode : {"png", "404"}) {
    for (const std::string& planted : {temp, temp + ".code"}) {
      std::string victim = dir.file("victim");
      put(victim, "precious");
      // The link is planted again for each combination, and symlink fails if the name is still
      // taken; hence the two unlink calls at the end of the loop.
      ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
      setenv("CURL_STUB_MODE", mode, 1);
      EXPECT_EQ(launcher_cover_fetch_curl(nullptr, url, temp.c_str()), strcmp(mode, "png") == 0 ? 0 : 1) << planted;
      std::vector<unsigned char> kept = testutil::read_file(victim);
      EXPECT_EQ(std::string(kept.begin(), kept.end()), "precious") << mode << " " << planted;
      struct stat st;
      // lstat looks at the name itself: after a 404 it is gone, and after a picture it must be a
      // regular file, not the planted link.
      EXPECT_TRUE(lstat(temp.c_str(), &st) != 0 || S_ISREG(st.st_mode)) << planted;
      EXPECT_FALSE(exists(temp + ".code"));
      unlink(temp.c_str());
      unlink(planted.c_str());
    }
  }
  // The file-size limit on the tool stopped the oversized download one byte past the limit.
  std::vector<unsigned char> report = testutil::read_file(dir.file("report"));
  // The stub tries to write 9 MiB in blocks of 65536 bytes. 128 blocks make 8388608, the next
  // write gets one byte through, and the one after it fails, which ends the stub's loop.
  EXPECT_EQ(std::string(report.begin(), report.end()), "8388609");

  // The bounds in force by default: 8 MiB and a 30-second wait.
  launcher_cover_set_tool(stub.c_str(), 0, 0);
  int64_t max_bytes = 0;
  int32_t timeout_ms = 0;
  launcher_cover_tool_limits(&max_bytes, &timeout_ms);
  EXPECT_EQ(max_bytes, 8388608);
  EXPECT_EQ(timeout_ms, 30000);

  // Past the time limit the tool is killed (it ignores every polite signal) and the run fails; the
  // process is gone and reaped when the call returns.
  launcher_cover_set_tool(stub.c_str(), 0, 1000);
  setenv("CURL_STUB_MODE", "hang", 1);
  // The report still holds the byte count of the "huge" run, which would otherwise be read as a
  // process id if the stub started too late.
  unlink(dir.file("report").c_str());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(launcher_cover_fetch_curl(nullptr, url, temp.c_str()), 2);
  auto took = std::chrono::steady_clock::now() - start;
  // The lower bound shows that the limit ended the run and not an early failure; the upper bound
  // shows that nobody waited for the stub's 30-second sleep.
  EXPECT_GE(took, std::chrono::milliseconds(1000));
  EXPECT_LT(took, std::chrono::seconds(10));
  report = testutil::read_file(dir.file("report"));
  ASSERT_FALSE(report.empty()) << "the stub did not start within the limit";
  pid_t hung = static_cast<pid_t>(std::stol(std::string(report.begin(), report.end())));
  // Signal 0 sends nothing and just looks the process up. A killed but unreaped child would still
  // be found, so ESRCH proves that it was also waited for.
  EXPECT_EQ(kill(hung, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_FALSE(exists(temp + ".code"));

  // Addresses outside the allowed characters never reach the tool.
  EXPECT_EQ(launcher_cover_fetch_curl(nullptr, "https://a/b?c", temp.c_str()), 2);
  EXPECT_EQ(launcher_cover_fetch_curl(nullptr, "https://", temp.c_str()), 2);
  EXPECT_EQ(launcher_cover_fetch_curl(nullptr, url, ""), 2);

  launcher_cover_set_tool(dir.file("no-curl").c_str(), 0, 0);
  EXPECT_EQ(launcher_cover_tool_available(), 0);
  EXPECT_EQ(launcher_cover_fetch_curl(nullptr, url, temp.c_str()), 3);
  const char* one[] = {"SLUS-01234"};
  // A null fetcher selects the curl one. Its result 3, no tool, becomes the job's code 7.
  EXPECT_EQ(launcher_cover_fetch_sync("https://covers.example.org/box/{serial}", one, 1, dir.file("c.png").c_str(),
                                      nullptr, nullptr, nullptr),
            7);
  // The tool setting outlives this test, so a null path and zeros put the defaults back for the
  // tests that follow.
  launcher_cover_set_tool(nullptr, 0, 0);
  for (const char* v : {"CURL_STUB_OUT", "CURL_STUB_URL", "CURL_STUB_LIMIT", "CURL_STUB_MODE", "CURL_STUB_REPORT"})
    unsetenv(v);
}

}  // namespace

namespace {

using testnet::inside_private_network;

TEST(LauncherCover, RealCurlAgainstALocalHttpsSource) {
  if (!inside_private_network("LauncherCover.RealCurlAgainstALocalHttpsSource")) return;
  if (access("/usr/bin/curl", X_OK) != 0) GTEST_SKIP() << "/usr/bin/curl is not installed";
  testutil::ScratchDir dir;
  // Localhost is reached over the loopback interface, which starts out down in a new network
  // namespace.
  ASSERT_EQ(system("ip link set lo up"), 0);
  std::string cert = dir.file("cert.pem"), key = dir.file("key.pem"), ready = dir.file("ready");
  // Self-signed and without a passphrase, so nothing prompts. The alternative name matters because
  // curl matches the host against it.
  std::string make_cert =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -addext "
      "subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
      key + "' -out '" + cert + "' 2>/dev/null";
  ASSERT_EQ(system(make_cert.c_str()), 0);
  pid_t server = fork();
  if (server == 0) {
    std::string script = std::string(CYC_TEST_SOURCE_DIR) + "/launcher/cover_https_server.py";
    execlp("python3", "python3", script.c_str(), cert.c_str(), key.c_str(), ready.c_str(), (char*)nullptr);
    // Reached if python3 cannot be started. _exit ends the child at once, so it does not run on as
    // a second copy of the test program.
    _exit(127);
  }
  // The server signals through this file that it is up; the wait gives it about 10 seconds.
  for (int i = 0; i < 1000 && !exists(ready); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(exists(ready)) << "the HTTPS server did not start";
  // Makes curl accept the self-signed certificate. The fetcher's child gets it through the
  // environment.
  setenv("CURL_CA_BUNDLE", cert.c_str(), 1);
  launcher_cover_set_tool(nullptr, 0, 0);

  // No port is given, so the server has to listen on 443.
  const char* t = "https://localhost/{serial}.png";
  std::string dest = dir.file("cover.png");
  struct Case {
    std::vector<const char*> serials;
    int32_t code;
  } const kCases[] = {
      {{"SLUS-00002", "SLUS-00001"}, 2},  // 404, then a picture
      {{"SLUS-00002"}, 3},
      {{"SLUS-00003"}, 5},
      {{"SLUS-00004"}, 5},
      {{"SLUS-00005"}, 5},
  };
  for (const Case& c : kCases) {
    char serial[16];
    EXPECT_EQ(launcher_cover_fetch_sync(t, c.serials.data(), (int32_t)c.serials.size(), dest.c_str(), nullptr, nullptr,
                                        serial),
              c.code)
        << c.serials.back();
    EXPECT_EQ(exists(dest), c.code == 2) << c.serials.back();
    EXPECT_FALSE(exists(dest + ".part")) << c.serials.back();
    EXPECT_FALSE(exists(dest + ".part.code")) << c.serials.back();
    if (c.code == 2) {
      EXPECT_STREQ(serial, "SLUS-00001");
      int32_t w = 0, h = 0;
      EXPECT_EQ(launcher_cover_check_file(dest.c_str(), &w, &h), 1);
      EXPECT_EQ(w, 256);
    }
    unlink(dest.c_str());
  }
  unsetenv("CURL_CA_BUNDLE");
  // The server does not end by itself here; waitpid then collects it so that no zombie stays
  // behind.
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
}

}  // namespace
