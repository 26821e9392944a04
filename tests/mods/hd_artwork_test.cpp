// The artwork check of an imported Mesen pack: the descriptor's provider must be registered for
// this game and ROM revision, and the pack's hires.txt must be the revision the provider draws.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "mods/nes_mod.h"
#include "mods/nes_runtime.h"
#include "tests/util/scratch_dir.h"

namespace {

// SHA-1 of a file as sha1sum reads it.
std::string sha1sum(const std::string& path) {
  FILE* p = popen(("sha1sum '" + path + "'").c_str(), "r");
  // The buffer holds the 40 hex digits of a SHA-1 plus the terminator. It starts empty, so a
  // failed popen returns an empty string.
  char out[41] = "";
  if (p) {
    // The width stops the read after the digest, leaving the file name that sha1sum prints behind
    // it. With no digest on the output the result is empty, which the caller's size check catches.
    if (std::fscanf(p, "%40s", out) != 1) out[0] = 0;
    pclose(p);
  }
  return out;
}

TEST(HdArtwork, ProviderOfThisRevisionAndHiresDigest) {
  testutil::ScratchDir dir;
  const std::string pack = dir.file("pack");
  ASSERT_TRUE(std::filesystem::create_directory(pack));
  ASSERT_TRUE(testutil::write_file(pack + "/hires.txt", "<ver>106\n<scale>2\n<img>tiles.png\n"));
  // Static, and declared ahead of the providers, because they keep digest.c_str() and are
  // registered by address: both must outlive the test body.
  static const std::string digest = sha1sum(pack + "/hires.txt");
  ASSERT_EQ(digest.size(), 40u);
  // The other three each differ from this one in a single field besides the id, so a refusal can
  // be traced to that field.
  static const NESModHdArtworkProvider matching{"test.art.matching", "gravenhall-usa", "0123abcd", digest.c_str()};
  static const NESModHdArtworkProvider wrong_sha1{"test.art.wrong-sha1", "gravenhall-usa", "0123abcd",
                                                  "0000000000000000000000000000000000000000"};
  static const NESModHdArtworkProvider other_game{"test.art.other-game", "another-game", "0123abcd", digest.c_str()};
  static const NESModHdArtworkProvider other_rom{"test.art.other-rom", "gravenhall-usa", "89abcdef", digest.c_str()};
  for (const NESModHdArtworkProvider* p : {&matching, &wrong_sha1, &other_game, &other_rom})
    ASSERT_EQ(nes_mod_register_hd_artwork_provider(p), 1) << p->id;

  NESZeltra::Runtime rt;
  rt.root = dir.path();
  rt.game_id = "gravenhall-usa";
  rt.rom_crc32 = "0123abcd";
  const struct {
    const char* provider;
    const NESModHdArtworkProvider* taken;  // null: refused
    const char* error;
  } rows[] = {
      {"", nullptr, ""},  // no provider asked for: nothing to check
      {"test.art.matching", &matching, ""},
      {"test.art.wrong-sha1", nullptr, "The artwork rules do not match the supported pack revision"},
      {"test.art.other-game", nullptr, "No native artwork provider is available for this ROM revision"},
      {"test.art.other-rom", nullptr, "No native artwork provider is available for this ROM revision"},
      {"test.art.never-registered", nullptr, "No native artwork provider is available for this ROM revision"},
  };
  // Descriptor and import record are new for each row, so a provider taken in the matching row
  // cannot show up in a later one.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.provider);
    NESZeltra::HdPack descriptor;
    descriptor.artwork_provider = r.provider;
    NESZeltra::ImportedHdPack imported;
    imported.folder = pack;
    std::string error;
    const bool ok = NESZeltra::verify_mesen_artwork(rt, descriptor, imported, error);
    // Success is read from the message: an empty one expects true. The first row therefore passes
    // although its provider stays null.
    EXPECT_EQ(ok, *r.error == 0);
    EXPECT_EQ(error, r.error);
    EXPECT_EQ(imported.provider, r.taken);
  }
}

}  // namespace
