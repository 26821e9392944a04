// Checks the real system calls of a ".zmod" installation with strace: every extracted file and
// folder is forced to disk before the rename that publishes the version.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "tests/mods/staged_publish_trace.h"
#include "tests/mods/zmod_fixture.h"

namespace {

using namespace zmodtest;

// When started as the traced child, install one archive and leave before the test runner starts.
struct TracedInstall {
  // Runs during static initialization at every start of this test binary, before main. kGame is
  // defined above this object in the header, so it is already constructed here.
  TracedInstall() {
    const char* root = std::getenv("ZMOD_TRACE_ROOT");
    const char* archive = std::getenv("ZMOD_TRACE_ARCHIVE");
    const char* sha = std::getenv("ZMOD_TRACE_SHA");
    // An ordinary run lacks these variables and goes on to the tests.
    if (!root || !archive || !sha) return;
    zmod_context ctx = zmod_create();
    // Installs just when initialization succeeded. The _exit that follows keeps the child from
    // ever reaching the test runner and starting the tests again.
    const int ok = zmod_initialize(ctx, root, kGame.c_str(), sha) && zmod_install(ctx, archive);
    ::_exit(ok ? 0 : 1);
  }
} traced_install;

std::string self_path() {
  char buf[4096];
  // readlink adds no terminating NUL, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

class ZmodInstallTrace : public ZmodRoot {};

TEST_F(ZmodInstallTrace, ExtractedFilesAreForcedBeforeThePublishingRename) {
  ASSERT_EQ(std::system("command -v strace >/dev/null 2>&1"), 0) << "strace is needed (tools/packages.txt)";
  const std::string src = scratch.file("src");
  fs::create_directories(src + "/data");
  testutil::write_file(src + "/manifest.toml",
                       manifest("pkg", "1", rom_sha, "[[feature]]\nid = \"core\"\nname = \"Core\"\n"));
  testutil::write_file(src + "/data/level.bin", std::string("level"));
  const std::string archive = scratch.file("pkg.zmod");
  ASSERT_EQ(std::system(("cd '" + src + "' && zip -q -X -r '" + archive + "' .").c_str()), 0);
  const std::string log = scratch.file("install.strace");
  // The assignments in front of strace are inherited by the traced program, which is this same
  // binary. strace passes on its exit status, so a failed install fails the assertion on system()
  // too.
  const std::string cmd = "ZMOD_TRACE_ROOT='" + root + "' ZMOD_TRACE_ARCHIVE='" + archive + "' ZMOD_TRACE_SHA='" +
                          rom_sha + "' strace -qq -e trace=openat,fsync,rename,renameat,renameat2 -o '" + log + "' '" +
                          self_path() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ASSERT_TRUE(fs::exists(root + "/packages/pkg/1/data/level.bin"));

  const modtrace::StagedPublish trace = modtrace::read_staged_publish(log, "/packages/pkg/1");
  ASSERT_TRUE(trace.renamed) << "no rename of the staging folder in the trace";
  // The empty name stands for the staging folder itself. Folders are in the list because syncing a
  // file does not make its directory entry durable. Paths are looked up under the staging name,
  // which they still had before the rename.
  for (const std::string rel : {"", "/data", "/data/level.bin", "/manifest.toml"})
    EXPECT_TRUE(trace.synced.count(trace.staging + rel))
        << trace.staging + rel << " was not forced to disk before the rename";
}

}  // namespace
