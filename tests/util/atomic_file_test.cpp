/*
 * Exercises the file writers of util/atomic_file.h against a real folder and checks both the
 * result code and what is left on disk. Most tests make a ScratchDir, plant an old target where
 * needed, run one writer, then compare the target's bytes and the folder's list of names. Failures
 * are forced through the fault hook, which sees each step with its path before the step runs and
 * can return an errno value in its place. The hook is not tied to a file handle, so it is
 * installed for one scope and cleared at its end. Where a process must be limited or killed, the
 * writer runs in a forked child and the parent inspects the folder after waitpid.
 */
#include "util/atomic_file.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "util/atomic_file_seam.h"
#include "util/zeltra_digest.h"

namespace {

using testutil::read_file;
using testutil::ScratchDir;

std::string text_of(const std::string& path) {
  std::vector<unsigned char> v = read_file(path);
  return std::string(v.begin(), v.end());
}

// Uses lstat, so a symbolic link counts as existing even when the file it names is gone, and
// leftovers of that kind are not overlooked.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Records every step the replacement takes and fails the chosen ones.
struct StepScript {
  // One fault to inject: whenever the hook is called for this step it returns this errno value.
  // The entry is not used up, so a retried step fails again.
  struct Fail {
    zeltra_atomic_step step;
    int error;
  };
  std::vector<Fail> fails;
  // Filled together with paths: entry i of both describes the same hook call, so the two must be
  // pushed in step.
  std::vector<zeltra_atomic_step> seen;
  std::vector<std::string> paths;

  // Static so that it fits the C callback type; the script itself comes back through the user
  // pointer. The step is recorded before the faults are searched, so a step that is made to fail
  // still shows up in seen. Returning 0 lets the real step go ahead.
  static int hook(void* user, zeltra_atomic_step step, const char* path) {
    auto* s = static_cast<StepScript*>(user);
    s->seen.push_back(step);
    s->paths.push_back(path);
    for (const Fail& f : s->fails)
      if (f.step == step) return f.error;
    return 0;
  }
};

// Installs a hook for one scope, so a failing check cannot leave it behind for later tests.
struct HookGuard {
  // The user pointer is held until the destructor clears the hook, so the object behind it must be
  // declared before the guard: locals are destroyed in reverse order, and the guard then goes
  // first.
  HookGuard(zeltra_atomic_fault_hook h, void* user) { zeltra_atomic_file_set_fault_hook(h, user); }
  ~HookGuard() { zeltra_atomic_file_set_fault_hook(nullptr, nullptr); }
};

// The table is indexed by the enum value, so its order must follow zeltra_atomic_step, and a step
// added before ZELTRA_STEP_COUNT needs a name here too, or the lookup reads past the end.
const char* step_name(zeltra_atomic_step s) {
  static const char* names[] = {"open",   "fdopen", "write",  "flush",    "fsync",    "close",
                                "rename", "link",   "unlink", "open_dir", "fsync_dir"};
  return s < ZELTRA_STEP_COUNT ? names[s] : "?";
}

// Lets the table tests pick a writer by number: 0 replaces the target, 1 publishes a new name
// through a temporary file, and any other value creates the target itself and writes into it.
int store_in_mode(int mode, const std::string& path, const std::string& data) {
  if (mode == 0) return zeltra_atomic_file_store(path.c_str(), data.data(), data.size());
  if (mode == 1) return zeltra_atomic_file_create(path.c_str(), data.data(), data.size());
  return zeltra_file_create_exclusive(path.c_str(), data.data(), data.size());
}

// The order is what makes a replacement survive a crash: the data is synced before the rename, so
// the name cannot come to point at unwritten contents, and the folder is synced after it, so the
// new name itself lasts. Mode 2 has no rename step because it writes under the final name from the
// start.
TEST(AtomicFile, StepsRunInCrashSafeOrderBesideTheTarget) {
  const struct {
    int mode;
    bool target_exists;
    std::vector<zeltra_atomic_step> order;
  } cases[] = {
      {0,
       true,
       {ZELTRA_STEP_OPEN, ZELTRA_STEP_FDOPEN, ZELTRA_STEP_WRITE, ZELTRA_STEP_FLUSH, ZELTRA_STEP_FSYNC,
        ZELTRA_STEP_CLOSE, ZELTRA_STEP_RENAME, ZELTRA_STEP_OPEN_DIR, ZELTRA_STEP_FSYNC_DIR}},
      {1,
       false,
       {ZELTRA_STEP_OPEN, ZELTRA_STEP_FDOPEN, ZELTRA_STEP_WRITE, ZELTRA_STEP_FLUSH, ZELTRA_STEP_FSYNC,
        ZELTRA_STEP_CLOSE, ZELTRA_STEP_RENAME, ZELTRA_STEP_OPEN_DIR, ZELTRA_STEP_FSYNC_DIR}},
      {2,
       false,
       {ZELTRA_STEP_OPEN, ZELTRA_STEP_FDOPEN, ZELTRA_STEP_WRITE, ZELTRA_STEP_FLUSH, ZELTRA_STEP_FSYNC,
        ZELTRA_STEP_CLOSE, ZELTRA_STEP_OPEN_DIR, ZELTRA_STEP_FSYNC_DIR}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    ScratchDir dir;
    std::string target = dir.file("save.bin");
    if (c.target_exists) {
      ASSERT_TRUE(testutil::write_file(target, "old"));
    }
    StepScript script;
    HookGuard guard(&StepScript::hook, &script);
    ASSERT_EQ(store_in_mode(c.mode, target, "new contents"), 1);
    EXPECT_EQ(text_of(target), "new contents");
    // The whole folder is compared, not just the target, so a temporary file left behind would
    // fail the test.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"save.bin"});
    EXPECT_EQ(script.seen, c.order);
    // The first recorded step is the open, so this is the path the data was written to: the
    // temporary name in modes 0 and 1.
    const std::string& written = script.paths[0];
    if (c.mode == 2) {
      EXPECT_EQ(written, target);
    } else {
      // Same folder, so the rename never crosses a file system.
      EXPECT_EQ(written.rfind(target + ".tmp-" + std::to_string(getpid()) + "-", 0), 0u) << written;
      // The name ends in a counter that starts at 0 and moves on only when a name is taken. In a
      // fresh folder the first try succeeds, giving save.bin.tmp-PID-0.
      EXPECT_EQ(written.substr(written.size() - 2), "-0") << written;
    }
    // The last step is the folder sync, and the hook is given the folder's path for it rather than
    // the target's.
    EXPECT_EQ(script.paths.back(), dir.path());
  }
}

// Every step that can fail before the new file is published leaves the previous target (or
// none) and no temporary file; failing after the rename still reports the published file.
TEST(AtomicFile, EachFailingStepKeepsTheOldFileAndRemovesTheTemporary) {
  struct Case {
    int mode;
    std::vector<StepScript::Fail> fails;
    int expect;
    // Whether the target must hold the new bytes afterwards. Faults in the two folder steps come
    // after the rename, so there the file is already published and the call reports 1.
    bool new_published;
    bool temp_left;  // only for the link fallback whose unlink fails
  };
  // Mode 0 has no way around a failed rename. Mode 1 turns to a hard link for the three errors
  // that mean the no-replace rename is unsupported, while another error such as EIO ends the call.
  const Case cases[] = {
      {0, {{ZELTRA_STEP_OPEN, EIO}}, 0, false, false},
      {0, {{ZELTRA_STEP_OPEN, ENOSPC}}, 0, false, false},
      {0, {{ZELTRA_STEP_FDOPEN, ENOMEM}}, 0, false, false},
      {0, {{ZELTRA_STEP_WRITE, ENOSPC}}, 0, false, false},
      {0, {{ZELTRA_STEP_FLUSH, EIO}}, 0, false, false},
      {0, {{ZELTRA_STEP_FSYNC, EIO}}, 0, false, false},
      {0, {{ZELTRA_STEP_CLOSE, EIO}}, 0, false, false},
      {0, {{ZELTRA_STEP_RENAME, EXDEV}}, 0, false, false},
      {0, {{ZELTRA_STEP_OPEN_DIR, EACCES}}, 1, true, false},
      {0, {{ZELTRA_STEP_FSYNC_DIR, EINVAL}}, 1, true, false},
      {1, {{ZELTRA_STEP_OPEN, EIO}}, 0, false, false},
      {1, {{ZELTRA_STEP_FDOPEN, ENOMEM}}, 0, false, false},
      {1, {{ZELTRA_STEP_WRITE, EFBIG}}, 0, false, false},
      {1, {{ZELTRA_STEP_FLUSH, EIO}}, 0, false, false},
      {1, {{ZELTRA_STEP_FSYNC, EIO}}, 0, false, false},
      {1, {{ZELTRA_STEP_CLOSE, EIO}}, 0, false, false},
      {1, {{ZELTRA_STEP_RENAME, EIO}}, 0, false, false},
      // A file system without RENAME_NOREPLACE publishes through a hard link.
      {1, {{ZELTRA_STEP_RENAME, EINVAL}}, 1, true, false},
      {1, {{ZELTRA_STEP_RENAME, ENOSYS}}, 1, true, false},
      {1, {{ZELTRA_STEP_RENAME, EOPNOTSUPP}}, 1, true, false},
      {1, {{ZELTRA_STEP_RENAME, EINVAL}, {ZELTRA_STEP_LINK, EIO}}, 0, false, false},
      {1, {{ZELTRA_STEP_RENAME, EINVAL}, {ZELTRA_STEP_UNLINK, EIO}}, 1, true, true},
      {1, {{ZELTRA_STEP_FSYNC_DIR, EIO}}, 1, true, false},
  };
  for (const Case& c : cases) {
    for (bool old_exists : {true, false}) {
      // Rows of mode 1 that expect success need a free name. Its failing rows still run with an
      // old file present, to show that the failure leaves that file alone.
      if (c.mode == 1 && old_exists && c.expect == 1) continue;  // create never replaces
      std::string label = "mode " + std::to_string(c.mode) + (old_exists ? ", old file" : ", no file");
      for (const auto& f : c.fails) label += std::string(", fail ") + step_name(f.step) + " " + strerror(f.error);
      SCOPED_TRACE(label);
      ScratchDir dir;
      std::string target = dir.file("battery.sav");
      if (old_exists) {
        ASSERT_TRUE(testutil::write_file(target, "previous battery"));
      }
      StepScript script;
      script.fails = c.fails;
      int result;
      {
        // The hook is removed at the end of this block, before the checks below touch the files.
        HookGuard guard(&StepScript::hook, &script);
        // The new contents differ from the old text in both length and bytes, so a partly written
        // or mixed target cannot pass for either.
        result = store_in_mode(c.mode, target, std::string(5000, 'N'));
      }
      EXPECT_EQ(result, c.expect);
      // Proves that each planned fault was really met. Without this, a row for the link or unlink
      // step could pass although the fallback had never run.
      for (const auto& f : c.fails) {
        bool reached = false;
        for (auto s : script.seen) reached |= s == f.step;
        EXPECT_TRUE(reached) << "step never taken: " << step_name(f.step);
      }
      if (c.new_published) {
        EXPECT_EQ(text_of(target), std::string(5000, 'N'));
      } else if (old_exists) {
        EXPECT_EQ(text_of(target), "previous battery");
      } else {
        EXPECT_FALSE(exists(target));
      }
      std::vector<std::string> names = dir.entries();
      // One name for the target if it holds old or new contents, plus one for a stranded
      // temporary. With the link published and the unlink failing, that makes 1 + 1 = 2 names for
      // the same file.
      size_t expected_names = (c.new_published || old_exists ? 1 : 0) + (c.temp_left ? 1 : 0);
      EXPECT_EQ(names.size(), expected_names) << (names.empty() ? "" : names.back());
    }
  }
}

TEST(AtomicFile, CreateModeNeverReplacesAnExistingFile) {
  // Both the renameat2 path and the link fallback must refuse an existing target.
  for (bool fallback : {false, true}) {
    SCOPED_TRACE(fallback ? "link fallback" : "renameat2");
    ScratchDir dir;
    std::string target = dir.file("state.toml");
    ASSERT_TRUE(testutil::write_file(target, "format_version = 1\n"));
    StepScript script;
    // A rename that fails with EINVAL sends create mode to link(2), which itself refuses a name
    // that exists, so no separate existence check with a gap after it is needed.
    if (fallback) script.fails = {{ZELTRA_STEP_RENAME, EINVAL}};
    HookGuard guard(&StepScript::hook, &script);
    EXPECT_EQ(zeltra_atomic_file_create(target.c_str(), "x", 1), 0);
    EXPECT_EQ(text_of(target), "format_version = 1\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"state.toml"});
  }
}

TEST(AtomicFile, OneShotArgumentAndModeRules) {
  ScratchDir dir;
  const std::string target = dir.file("a.sav");
  // Size 0 writes an empty file, with or without data.
  ASSERT_TRUE(testutil::write_file(target, "old"));
  // The target held "old" before, so the empty text below shows that a size of 0 truncates by
  // replacement and is not treated as nothing to do.
  EXPECT_EQ(zeltra_atomic_file_store(target.c_str(), nullptr, 0), 1);
  EXPECT_TRUE(exists(target));
  EXPECT_EQ(text_of(target), "");
  EXPECT_EQ(zeltra_atomic_file_store(target.c_str(), "abc", 0), 1);
  EXPECT_EQ(text_of(target), "");
  // Null data with a size creates nothing, in every mode.
  const std::string fresh = dir.file("fresh.sav");
  // Tried on a name that does not exist yet, so even an empty file made before the argument check
  // would show in the folder list below.
  EXPECT_EQ(zeltra_atomic_file_store(fresh.c_str(), nullptr, 4), 0);
  EXPECT_EQ(zeltra_atomic_file_create(fresh.c_str(), nullptr, 4), 0);
  EXPECT_EQ(zeltra_file_create_exclusive(fresh.c_str(), nullptr, 4), 0);
  // Null, empty and invalid UTF-8 paths.
  const std::string bad_utf8[] = {dir.file("bad\xC3"), dir.file("bad\xC0\xAF"), dir.file("bad\xED\xA0\x80"),
                                  dir.file("bad\xF4\x90\x80\x80"), dir.file("bad\xFF")};
  EXPECT_EQ(zeltra_atomic_file_store(nullptr, "x", 1), 0);
  EXPECT_EQ(zeltra_atomic_file_store("", "x", 1), 0);
  EXPECT_EQ(zeltra_atomic_file_begin(nullptr, 1), nullptr);
  EXPECT_EQ(zeltra_atomic_file_begin_create("", 1), nullptr);
  // The five names cover a lead byte with no continuation, an overlong slash, an encoded
  // surrogate, a value above U+10FFFF and a byte that UTF-8 does not use.
  for (const std::string& p : bad_utf8) EXPECT_EQ(zeltra_atomic_file_store(p.c_str(), "x", 1), 0);
  // Covers all the rejected calls above at once: neither a target nor a temporary file of theirs
  // remains.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.sav"});
  // Valid multi-byte names work.
  const std::string utf8 = dir.file("sauvegarde-\xC3\xA9t\xC3\xA9-\xF0\x9F\x8E\xAE.sav");
  EXPECT_EQ(zeltra_atomic_file_store(utf8.c_str(), "u", 1), 1);
  EXPECT_EQ(text_of(utf8), "u");
  // A missing folder is not created.
  const std::string deep = dir.file("missing/slot1.state");
  EXPECT_EQ(zeltra_atomic_file_store(deep.c_str(), "x", 1), 0);
  EXPECT_FALSE(exists(dir.file("missing")));
  // A folder in the target's place is not replaced and leaves no temporary file.
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  EXPECT_EQ(zeltra_atomic_file_store(dir.file("folder").c_str(), "x", 1), 0);
  // The folder is taken away again so that the list of names at the end of the test holds files
  // alone.
  std::filesystem::remove(dir.file("folder"));
  // Create mode publishes only a new name; exclusive mode refuses an existing one untouched.
  EXPECT_EQ(zeltra_atomic_file_create(dir.file("c.sav").c_str(), "new", 3), 1);
  EXPECT_EQ(text_of(dir.file("c.sav")), "new");
  EXPECT_EQ(zeltra_file_create_exclusive(target.c_str(), "zzz", 3), 0);
  EXPECT_EQ(text_of(target), "");
  EXPECT_EQ(zeltra_file_create_exclusive(dir.file("e.sav").c_str(), "excl", 4), 1);
  EXPECT_EQ(text_of(dir.file("e.sav")), "excl");
  EXPECT_EQ(dir.entries(),
            (std::vector<std::string>{"a.sav", "c.sav", "e.sav", "sauvegarde-\xC3\xA9t\xC3\xA9-\xF0\x9F\x8E\xAE.sav"}));
}

// A caller may pass on the result of a failed begin unchecked: write, flush and commit then report
// 0 and abort returns quietly.
TEST(AtomicFile, NullHandleDoesNothing) {
  EXPECT_EQ(zeltra_atomic_file_write(nullptr, "x", 1), 0);
  EXPECT_EQ(zeltra_atomic_file_flush(nullptr), 0);
  EXPECT_EQ(zeltra_atomic_file_commit(nullptr), 0);
  zeltra_atomic_file_abort(nullptr);
}

TEST(AtomicFile, IncrementalWriteInPiecesWithFlushes) {
  ScratchDir dir;
  const std::string target = dir.file("big.state");
  ASSERT_TRUE(testutil::write_file(target, "old"));
  std::vector<unsigned char> data = testutil::pseudo_random_bytes(3 * 1024 * 1024 + 5, 42);
  zeltra_atomic_file* f = zeltra_atomic_file_begin(target.c_str(), data.size());
  ASSERT_NE(f, nullptr);
  // Pieces grow as 1, 4, 13, 40 and so on, so both tiny and very large writes are covered while
  // the loop stays short: 14 passes reach the 3 MiB + 5 bytes, the last one cut to what remains.
  size_t off = 0, piece = 1;
  while (off < data.size()) {
    size_t n = std::min(piece, data.size() - off);
    ASSERT_EQ(zeltra_atomic_file_write(f, data.data() + off, n), 1);
    off += n;
    piece = piece * 3 + 1;
    ASSERT_EQ(zeltra_atomic_file_flush(f), 1);
    // Until commit, readers still see the old file.
    ASSERT_EQ(text_of(target), "old");
  }
  // The declared limit is used up exactly at this point; a write of 0 bytes still succeeds because
  // it does not go past it.
  EXPECT_EQ(zeltra_atomic_file_write(f, data.data(), 0), 1);
  EXPECT_EQ(zeltra_atomic_file_commit(f), 1);
  // Compared inside EXPECT_TRUE rather than EXPECT_EQ, so a mismatch does not print megabytes of
  // vector contents.
  EXPECT_TRUE(read_file(target) == data) << "target is not the written content";
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"big.state"});
}

// After one bad write the handle stays failed, even for calls that would be valid alone. Commit is
// still the call that ends such a handle, and it removes the temporary file instead of publishing
// it.
TEST(AtomicFile, FailureIsStickyAndCommitRemovesTheTemporary) {
  struct Case {
    const char* name;
    // Makes the one bad call and returns its result, which must be 0. A plain function pointer is
    // enough because the lambdas capture nothing.
    int (*spoil)(zeltra_atomic_file*);
  };
  const Case cases[] = {
      {"past the limit", [](zeltra_atomic_file* f) { return zeltra_atomic_file_write(f, "123456789", 9); }},
      {"null data", [](zeltra_atomic_file* f) { return zeltra_atomic_file_write(f, nullptr, 1); }},
  };
  for (const Case& c : cases) {
    for (bool create : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (create ? ", create" : ", replace"));
      ScratchDir dir;
      const std::string target = dir.file("slot.state");
      if (!create) {
        ASSERT_TRUE(testutil::write_file(target, "kept"));
      }
      zeltra_atomic_file* f =
          create ? zeltra_atomic_file_begin_create(target.c_str(), 8) : zeltra_atomic_file_begin(target.c_str(), 8);
      ASSERT_NE(f, nullptr);
      // Begin already creates the temporary file: it is the only entry in create mode, and stands
      // beside the kept target in replace mode.
      EXPECT_EQ(dir.entries().size(), create ? 1u : 2u) << "temporary file made at begin";
      EXPECT_EQ(zeltra_atomic_file_write(f, "1234", 4), 1);
      EXPECT_EQ(c.spoil(f), 0);
      // Four bytes are written so far and one more makes 5 of the 8 allowed, so the refusal can
      // come only from the earlier failure.
      EXPECT_EQ(zeltra_atomic_file_write(f, "5", 1), 0) << "valid write after a failure";
      EXPECT_EQ(zeltra_atomic_file_flush(f), 0);
      EXPECT_EQ(zeltra_atomic_file_commit(f), 0);
      if (create) {
        EXPECT_TRUE(dir.entries().empty());
      } else {
        EXPECT_EQ(text_of(target), "kept");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"slot.state"});
      }
    }
  }
  // Exactly the declared limit is accepted.
  ScratchDir dir;
  // The limit is checked against the running total, not per call: 4 + 4 = 8 fits and the ninth
  // byte fails. That late failure also voids the eight good bytes, so nothing is published.
  zeltra_atomic_file* f = zeltra_atomic_file_begin(dir.file("exact").c_str(), 8);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(zeltra_atomic_file_write(f, "1234", 4), 1);
  EXPECT_EQ(zeltra_atomic_file_write(f, "5678", 4), 1);
  EXPECT_EQ(zeltra_atomic_file_write(f, "9", 1), 0);
  EXPECT_EQ(zeltra_atomic_file_commit(f), 0);
  EXPECT_TRUE(dir.entries().empty());
}

TEST(AtomicFile, AbortLeavesTheTargetAsItWas) {
  for (bool old_exists : {true, false}) {
    ScratchDir dir;
    const std::string target = dir.file("t");
    if (old_exists) {
      ASSERT_TRUE(testutil::write_file(target, "before"));
    }
    zeltra_atomic_file* f = zeltra_atomic_file_begin(target.c_str(), 100);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(zeltra_atomic_file_write(f, "after", 5), 1);
    // Flushing first pushes the bytes out of the stream's buffer, so the abort has a temporary
    // file with real contents to discard.
    EXPECT_EQ(zeltra_atomic_file_flush(f), 1);
    zeltra_atomic_file_abort(f);
    if (old_exists) {
      EXPECT_EQ(text_of(target), "before");
      EXPECT_EQ(dir.entries(), std::vector<std::string>{"t"});
    } else {
      EXPECT_TRUE(dir.entries().empty());
    }
  }
}

// Exclusive mode works directly on the final name and does not remove it on failure, so a caller
// that gets 0 may find a partial or empty file there.
TEST(AtomicFile, ExclusiveModeFailureLeavesWhatWasWritten) {
  ScratchDir dir;
  const std::string target = dir.file("x.bin");
  StepScript script;
  // The sync comes after write and flush, so all seven bytes are already in the file when the call
  // fails.
  script.fails = {{ZELTRA_STEP_FSYNC, EIO}};
  {
    HookGuard guard(&StepScript::hook, &script);
    EXPECT_EQ(zeltra_file_create_exclusive(target.c_str(), "partial", 7), 0);
  }
  EXPECT_EQ(text_of(target), "partial");
  // The leftover has to go first, or the next exclusive create would be refused for the existing
  // name and never reach its write step.
  ASSERT_EQ(::unlink(target.c_str()), 0);
  script = StepScript{};
  // The open has already created the file when the write step is failed, which is why an empty
  // target remains.
  script.fails = {{ZELTRA_STEP_WRITE, ENOSPC}};
  {
    HookGuard guard(&StepScript::hook, &script);
    EXPECT_EQ(zeltra_file_create_exclusive(target.c_str(), "lost", 4), 0);
  }
  EXPECT_TRUE(exists(target));
  EXPECT_EQ(text_of(target), "");
}

// Begin runs in one folder, and write and commit in another. The temporary file and the target
// must both stay with the folder that was current at begin, or the rename would publish in the
// wrong place.
TEST(AtomicFile, RelativePathIsFixedAtBegin) {
  ScratchDir dir;
  ASSERT_EQ(::mkdir(dir.file("first").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.file("second").c_str(), 0755), 0);
  // With a null buffer getcwd allocates the string, so it is released with free below.
  char* saved = ::getcwd(nullptr, 0);
  ASSERT_NE(saved, nullptr);
  ASSERT_EQ(::chdir(dir.file("first").c_str()), 0);
  zeltra_atomic_file* f = zeltra_atomic_file_begin("rel.sav", 3);
  // Results are only stored until the working directory is restored. An ASSERT here would return
  // early and leave later tests running inside a scratch folder.
  int moved = ::chdir(dir.file("second").c_str());
  int wrote = f ? zeltra_atomic_file_write(f, "abc", 3) : 0;
  int committed = f ? zeltra_atomic_file_commit(f) : 0;
  int back = ::chdir(saved);
  std::free(saved);
  ASSERT_EQ(back, 0);
  ASSERT_EQ(moved, 0);
  EXPECT_EQ(wrote, 1);
  EXPECT_EQ(committed, 1);
  EXPECT_EQ(text_of(dir.file("first/rel.sav")), "abc");
  EXPECT_FALSE(exists(dir.file("second/rel.sav")));
}

// Real files in the way of the temporary names: each taken name moves on to the next
// counter; when all sixteen are taken, begin fails and touches none of them.
TEST(AtomicFile, TakenTemporaryNamesMoveToTheNextCounter) {
  // Occupies temporary names at the last moment: the hook runs before the real open, writes a file
  // at that very path and returns 0, so the open then meets a name that is truly taken.
  struct Planter {
    int to_plant;
    std::vector<std::string> planted;
    static int hook(void* user, zeltra_atomic_step step, const char* path) {
      auto* p = static_cast<Planter*>(user);
      // Each retry is a new open step with a new path, so the count of planted files is also the
      // count of names tried, until to_plant is reached.
      if (step == ZELTRA_STEP_OPEN && int(p->planted.size()) < p->to_plant) {
        testutil::write_file(path, "someone else's");
        p->planted.push_back(path);
      }
      return 0;
    }
  };
  // One taken name forces a single retry, 15 leave just the last counter free, and 16 use up all
  // the tries.
  for (int taken : {1, 15, 16}) {
    SCOPED_TRACE("taken " + std::to_string(taken));
    ScratchDir dir;
    const std::string target = dir.file("slot.sav");
    ASSERT_TRUE(testutil::write_file(target, "old"));
    Planter planter{taken, {}};
    int result;
    {
      HookGuard guard(&Planter::hook, &planter);
      result = zeltra_atomic_file_store(target.c_str(), "new", 3);
    }
    ASSERT_EQ(planter.planted.size(), size_t(taken));
    for (int i = 0; i < taken; ++i) {
      const std::string& p = planter.planted[size_t(i)];
      std::string suffix = std::to_string(i);
      // The dash makes the match exact: for i = 5, a bare "5" would also accept a name ending in
      // "-15".
      suffix.insert(suffix.begin(), '-');
      EXPECT_TRUE(p.size() > suffix.size() && p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0) << p;
      EXPECT_EQ(text_of(p), "someone else's");
    }
    EXPECT_EQ(result, taken < 16 ? 1 : 0);
    EXPECT_EQ(text_of(target), taken < 16 ? "new" : "old");
    // The planted files plus the target. With 15 taken that is 16 names, so the writer's own
    // temporary must be gone.
    EXPECT_EQ(dir.entries().size(), size_t(taken) + 1);
  }
}

// A write past the process's file-size limit fails with EFBIG (SIGXFSZ ignored) and leaves
// the previous file. Run in a child, since the limit cannot be raised again once lowered.
TEST(AtomicFile, FileSizeLimitFailsCleanly) {
  // An old_size of 0 means there is no previous file. The limit is in bytes and applies to files
  // the child writes, while expect is the child's result code.
  struct Case {
    size_t old_size;
    rlim_t limit;
    size_t new_size;
    bool incremental;
    int expect;
  };
  // The second row's old file is larger than the limit yet must survive, since the limit stops
  // only writing. The fourth row writes exactly 64 KiB, which still fits.
  const Case cases[] = {
      {1000, 64 * 1024, 1024 * 1024, false, 0}, {200 * 1024, 64 * 1024, 65 * 1024, false, 0},
      {1000, 64 * 1024, 300 * 1024, true, 0},   {0, 64 * 1024, 64 * 1024, false, 1},
      {1000, 64 * 1024, 1000, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("limit " + std::to_string(c.limit) + ", new " + std::to_string(c.new_size) +
                 (c.incremental ? ", incremental" : ", one shot"));
    ScratchDir dir;
    const std::string target = dir.file("battery.sav");
    std::vector<unsigned char> old_data = testutil::pseudo_random_bytes(c.old_size, 7);
    if (c.old_size) {
      ASSERT_TRUE(testutil::write_file(target, old_data.data(), old_data.size()));
    }
    std::vector<unsigned char> new_data = testutil::pseudo_random_bytes(c.new_size, 8);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // SIGXFSZ would kill the child by default; ignored, the write fails with EFBIG and the writer
    // can clean up. The child leaves through _exit, so it does not run the parent's destructors or
    // the test framework's exit work.
    if (pid == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit rl = {c.limit, c.limit};
      // Exit codes 90 and 91 mark a failed setup, apart from 0 and 1, which carry the writer's own
      // result.
      if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(90);
      int r;
      if (!c.incremental) {
        r = zeltra_atomic_file_store(target.c_str(), new_data.data(), new_data.size());
      } else {
        zeltra_atomic_file* f = zeltra_atomic_file_begin(target.c_str(), new_data.size());
        if (!f) ::_exit(91);
        r = 1;
        for (size_t off = 0; off < new_data.size() && r; off += 4096)
          r = zeltra_atomic_file_write(f, new_data.data() + off, std::min<size_t>(4096, new_data.size() - off)) &&
              zeltra_atomic_file_flush(f);
        // Commit is called after a failed write too, since that is what removes the temporary
        // file; the comma expression keeps the result at 0.
        r = r ? zeltra_atomic_file_commit(f) : (zeltra_atomic_file_commit(f), 0);
      }
      ::_exit(r);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.expect);
    if (c.expect) {
      EXPECT_TRUE(read_file(target) == new_data) << "target is not the new content";
    } else if (c.old_size) {
      EXPECT_TRUE(read_file(target) == old_data) << "target is not the previous content";
    }
    EXPECT_EQ(dir.entries().size(), (c.old_size || c.expect) ? 1u : 0u);
  }
}

// Self-describing payload: magic, version, total length, CRC-32 of the rest.
std::vector<unsigned char> versioned_payload(uint32_t version, size_t length) {
  // Layout: magic at byte 0, version at 4, length at 8, CRC at 16, body from 20. The length must
  // be at least 20, or length - 20 wraps round. The version seeds the body, so two versions differ
  // throughout.
  std::vector<unsigned char> v = testutil::pseudo_random_bytes(length, version);
  const uint32_t magic = 0x4C494B5Au;
  uint64_t len64 = length;
  std::memcpy(v.data(), &magic, 4);
  std::memcpy(v.data() + 4, &version, 4);
  std::memcpy(v.data() + 8, &len64, 8);
  uint32_t crc = crc32_compute(v.data() + 20, length - 20);
  std::memcpy(v.data() + 16, &crc, 4);
  return v;
}

// The version a file holds when it is one complete payload, else -1.
long long payload_version(const std::vector<unsigned char>& v) {
  if (v.size() < 20) return -1;
  uint32_t magic, version, crc;
  uint64_t len64;
  std::memcpy(&magic, v.data(), 4);
  std::memcpy(&version, v.data() + 4, 4);
  std::memcpy(&len64, v.data() + 8, 8);
  std::memcpy(&crc, v.data() + 16, 4);
  // The stored length exposes a file that was cut short, and the CRC one whose body mixes two
  // versions.
  if (magic != 0x4C494B5Au || len64 != v.size() || crc32_compute(v.data() + 20, v.size() - 20) != crc) return -1;
  return version;
}

// A child replacing the file over and over is killed at random moments; the target always
// holds one complete version.
TEST(AtomicFile, SigkillDuringReplacementLeavesOldOrNewContent) {
  ScratchDir dir;
  const std::string target = dir.file("state.sav");
  // Version 0 is in place before the first child starts, so even a kill before any replacement
  // leaves a complete payload to read.
  std::vector<unsigned char> first = versioned_payload(0, 4096);
  ASSERT_EQ(zeltra_atomic_file_store(target.c_str(), first.data(), first.size()), 1);
  std::set<long long> versions_seen;
  unsigned long long rng = 12345;
  long long last = 0;
  // At least 150 kills; more on a slow machine until 20 replacements have been seen.
  for (int round = 0; round < 600 && (round < 150 || versions_seen.size() < 20); ++round) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The loop has no exit: the child replaces the file until SIGKILL ends it and never returns
      // into the test code.
      for (uint32_t i = 1;; ++i) {
        // Versions rise across rounds as well as within one: round 0 begins at 100001 and round 1
        // at 200001. The parent can therefore spot an older file coming back by comparing numbers.
        uint32_t version = uint32_t(round + 1) * 100000u + i;
        // The wrapping product spreads sizes from 24 bytes to about 1.5 MiB, so kills land in
        // different steps; 24 keeps the length above the 20-byte header.
        std::vector<unsigned char> p = versioned_payload(version, 24 + (version * 2654435761u) % (1536 * 1024));
        zeltra_atomic_file_store(target.c_str(), p.data(), p.size());
      }
    }
    rng = rng * 6364136223846793005ull + 1442695040888963407ull;
    // Takes high bits of the generator for a wait from 0 to just under 20 ms. The fixed seed gives
    // the same waits on each run, though not the same kill points.
    struct timespec wait = {0, long((rng >> 33) % 20000000)};
    ::nanosleep(&wait, nullptr);
    ::kill(pid, SIGKILL);
    int status = 0;
    // The child must be reaped before the target is read, so that no writer is still at work on
    // it.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    long long v = payload_version(read_file(target));
    ASSERT_GE(v, 0) << "round " << round << ": target is not one complete version";
    // Equal is allowed, because a child killed before its first rename leaves the version of an
    // earlier round.
    ASSERT_GE(v, last) << "round " << round << ": an older version came back";
    last = v;
    versions_seen.insert(v);
    // Temporary files of a killed writer are not cleaned up by anyone; do it here.
    for (const std::string& name : dir.entries())
      if (name != "state.sav") std::filesystem::remove(dir.file(name));
  }
  EXPECT_GE(versions_seen.size(), 20u) << "the writer hardly ever finished a replacement";
}

// Paths that are not regular files: replace mode never renames over them (the node stays, nothing is left
// beside it); the output forms write a device or a read pipe in place when the format streams, refuse it
// otherwise, and refuse a pipe nobody reads at once; a folder is refused by all. The device is a node made
// in the test's folder, so even a faulty rename could only replace that node.
TEST(AtomicFile, PathsThatAreNotRegularFiles) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  enum Kind { kFifo, kDevice, kFolder };
  struct Writer {
    const char* name;
    std::function<int(const std::string&)> write;
    bool in_place;  // writes an existing device in place
  } writers[] = {
      {"store", [](const std::string& p) { return zeltra_atomic_file_store(p.c_str(), "new", 3); }, false},
      {"store_keep", [](const std::string& p) { return zeltra_atomic_file_store_keep(p.c_str(), "new", 3); }, false},
      {"store_output", [](const std::string& p) { return zeltra_atomic_file_store_output(p.c_str(), "new", 3, 0); },
       false},
      {"store_output stream",
       [](const std::string& p) { return zeltra_atomic_file_store_output(p.c_str(), "new", 3, 1); }, true},
      {"output_open",
       [](const std::string& p) {
         FILE* f = zeltra_output_open(p.c_str(), "wb");
         // The result of fclose counts as well, since three buffered bytes may reach the node only
         // when the stream is closed.
         return f && std::fwrite("new", 1, 3, f) == 3 && std::fclose(f) == 0 ? 1 : 0;
       },
       true},
  };
  for (const Writer& w : writers) {
    for (Kind kind : {kFifo, kDevice, kFolder}) {
      SCOPED_TRACE(std::string(w.name) + " " + std::to_string(kind));
      const std::string p = dir.file("node");
      // Clears the node of the previous round, whatever its kind, since mkfifo, mkdir and mknod
      // all refuse an existing name.
      std::filesystem::remove_all(p);
      if (kind == kFifo) ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
      if (kind == kFolder) ASSERT_EQ(::mkdir(p.c_str(), 0700), 0);
      // Making a device node needs privileges. Without them the case is reported as a failure and
      // the loop goes on with the next kind.
      if (kind == kDevice && ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        ADD_FAILURE() << "cannot make a device node in the test folder";
        continue;
      }
      struct stat before, after;
      ASSERT_EQ(::lstat(p.c_str(), &before), 0);
      // The pipe has no reader, so each writer must refuse it; an open that waited for one would
      // hang the test here.
      EXPECT_EQ(w.write(p), kind == kDevice && w.in_place ? 1 : 0);
      ASSERT_EQ(::lstat(p.c_str(), &after), 0);
      // The same inode number and file type show that the node itself survived and that no file
      // was renamed over it.
      EXPECT_EQ(after.st_ino, before.st_ino) << "the node was replaced";
      EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
      EXPECT_EQ(dir.entries(), std::vector<std::string>{"node"}) << "something was left beside the node";
    }
  }
  // A link to a regular file is written through by the output forms; plain replace replaces the link.
  for (int form = 0; form < 3; ++form) {
    SCOPED_TRACE(form);
    std::filesystem::remove_all(dir.file("node"));
    ASSERT_TRUE(testutil::write_file(dir.file("real"), "old"));
    // The link's target is relative and resolves in the link's own folder, not in the working
    // directory.
    ASSERT_EQ(::symlink("real", dir.file("node").c_str()), 0);
    const std::string p = dir.file("node");
    const int r = form == 0   ? zeltra_atomic_file_store_output(p.c_str(), "new", 3, 0)
                  : form == 1 ? zeltra_atomic_file_store_output(p.c_str(), "new", 3, 1)
                              : [&] {
                                  FILE* f = zeltra_output_open(p.c_str(), "wb");
                                  return f && std::fwrite("new", 1, 3, f) == 3 && std::fclose(f) == 0 ? 1 : 0;
                                }();
    EXPECT_EQ(r, 1);
    struct stat st;
    // The name must still be a link after the write, so a form that goes through a temporary file
    // has to rename it over the real file and not over the link.
    EXPECT_TRUE(::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    EXPECT_EQ(text_of(dir.file("real")), "new");
    std::filesystem::remove(dir.file("real"));
  }
}

// A read-back opens regular files only and never waits: a pipe without a writer, a device and a folder are
// EINVAL at once, a missing file ENOENT.
TEST(AtomicFile, ReadBackOpensRegularFilesOnly) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mknod(dir.file("dev").c_str(), S_IFCHR | 0666, makedev(1, 5)), 0);  // the zero device
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
  ASSERT_TRUE(testutil::write_file(dir.file("file"), "abc"));
  ASSERT_EQ(::symlink("file", dir.file("link").c_str()), 0);
  for (const char* name : {"fifo", "dev", "folder"}) {
    // Cleared first, so that an EINVAL left by an earlier call cannot satisfy the check.
    errno = 0;
    EXPECT_EQ(zeltra_input_open_regular(dir.file(name).c_str(), "rb"), nullptr) << name;
    EXPECT_EQ(errno, EINVAL) << name;
  }
  errno = 0;
  EXPECT_EQ(zeltra_input_open_regular(dir.file("missing").c_str(), "rb"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  // A link is accepted when the file it leads to is regular; the rule concerns the opened file,
  // not the name.
  for (const char* name : {"file", "link"}) {
    FILE* f = zeltra_input_open_regular(dir.file(name).c_str(), "rb");
    ASSERT_NE(f, nullptr) << name;
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 3u);
    std::fclose(f);
  }
}

// A temporary file of a fixed name: a leftover file or link of that name from a killed run is removed and
// the name created new, never written through; the file the link named keeps its bytes.
TEST(AtomicFile, FixedTemporaryNameReplacesLeftovers) {
  ScratchDir dir;
  const std::string target = dir.file("a.zip");
  ASSERT_TRUE(testutil::write_file(dir.file("other"), "other"));
  // The leftover is a link on purpose: opening the fixed name and truncating it would destroy the
  // contents of "other".
  ASSERT_EQ(::symlink("other", (target + ".partial").c_str()), 0);
  zeltra_atomic_file* f = zeltra_atomic_file_begin_output_as(target.c_str(), ".partial", 3, 0);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(zeltra_atomic_file_write(f, "new", 3), 1);
  ASSERT_EQ(zeltra_atomic_file_commit(f), 1);
  EXPECT_EQ(text_of(target), "new");
  EXPECT_EQ(text_of(dir.file("other")), "other");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.zip", "other"}));
  // A leftover regular file is reused the same way; an abort removes the temporary file.
  ASSERT_TRUE(testutil::write_file(target + ".partial", "torn"));
  f = zeltra_atomic_file_begin_output_as(target.c_str(), ".partial", 3, 0);
  ASSERT_NE(f, nullptr);
  // Aborting after begin has dealt with the leftover shows that neither the old partial file nor
  // the new one stays, and that the target from the first commit is untouched.
  zeltra_atomic_file_abort(f);
  EXPECT_EQ(text_of(target), "new");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.zip", "other"}));
}

}  // namespace
