// A commit killed at a random moment leaves the previous state file or the new one, whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <regex>
#include <set>

#include "tests/mods/zmod_fixture.h"

namespace {

using namespace zmodtest;

// Self-describing values of different sizes, so a torn file cannot pass for a whole one.
std::string tag(unsigned n) { return "n:" + std::to_string(n) + ":" + std::string((n * 7919u) % 150000u, 'x'); }

class ZmodKill : public ZmodRoot {};

TEST_F(ZmodKill, StateFileIsOldOrNewWhole) {
  add_package("pkg", "1", "[[feature]]\nid = \"core\"\nname = \"Core\"\ndefault_enabled = true\n");
  ASSERT_TRUE(open()) << error();
  // Set directly in the selection, since the manifest declares no option "tag". The one-byte value
  // marks the place in the state file where later values will stand.
  rt().selection["pkg"].features["core"].values["tag"] = "@";
  ASSERT_EQ(zmod_commit(ctx, rom.c_str()), 1) << error();
  const auto first = testutil::read_file(root + "/state.toml");
  const std::string tmpl(first.begin(), first.end());
  const std::size_t at = tmpl.find("tag = \"@\"");
  ASSERT_NE(at, std::string::npos);
  // Builds the whole file expected for a value. The 9 skipped bytes are the length of tag = "@",
  // so everything around the value must stay the same from commit to commit.
  auto expected = [&](const std::string& value) {
    return tmpl.substr(0, at) + "tag = \"" + value + "\"" + tmpl.substr(at + 9);
  };
  ASSERT_EQ(expected("@"), tmpl);

  // A fixed seed repeats the same delays, from 0 to 19999 microseconds, in every run.
  std::mt19937 rng(31);
  std::set<unsigned> seen;
  const std::regex number("tag = \"n:([0-9]+):");
  for (unsigned round = 0; round < 60; ++round) {
    // Round 0 counts from 1 and round 3 from 300001, so the number found in the file also tells
    // which round wrote it.
    const unsigned base = round * 100000u + 1;
    const unsigned delay = rng() % 20000;  // microseconds after the child is ready to commit
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child commits until it is killed and leaves through _exit on a failure, so it never
    // returns into the test runner. The codes 3, 4 and 5 tell which step failed.
    if (pid == 0) {
      ::close(ready[0]);
      zmod_context child = zmod_create();
      if (zmod_initialize(child, root.c_str(), kGame.c_str(), rom_sha.c_str()) != 1) ::_exit(3);
      if (::write(ready[1], "r", 1) != 1) ::_exit(5);
      auto& sel = reinterpret_cast<ZeltraMod::Runtime*>(child)->selection;
      for (unsigned n = base;; ++n) {
        sel["pkg"].features["core"].values["tag"] = tag(n);
        if (zmod_commit(child, rom.c_str()) != 1) ::_exit(4);
      }
    }
    ::close(ready[1]);
    char byte = 0;
    // Waits for the child to be initialized. The parent has closed its own write end, so a child
    // that died early gives an end of file and a failed check instead of a hang.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::usleep(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << WEXITSTATUS(status);

    const auto bytes = testutil::read_file(root + "/state.toml");
    const std::string text(bytes.begin(), bytes.end());
    std::smatch m;
    if (std::regex_search(text, m, number)) {
      const unsigned n = static_cast<unsigned>(std::stoul(m[1]));
      // The number is enough to rebuild the full value and compare all bytes. Lengths jump from
      // one commit to the next: n = 1 has 7919 filler bytes, n = 19 has 461.
      EXPECT_EQ(text, expected(tag(n))) << "round " << round << ": torn state file for " << n;
      seen.insert(n);
    } else {
      // No number means that no child has completed a commit so far. In later rounds the file may
      // still hold an earlier round's value.
      EXPECT_EQ(text, tmpl) << "round " << round;
    }
    // A killed commit can leave its temporary file behind; these are removed so that they do not
    // pile up over the rounds.
    for (const auto& e : fs::directory_iterator(root))
      if (e.path().filename().string().rfind("state.toml.tmp", 0) == 0) fs::remove(e.path());
  }
  EXPECT_GE(seen.size(), 5u) << "the kills should land after some commits";
}

}  // namespace
