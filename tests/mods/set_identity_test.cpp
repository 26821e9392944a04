// Set texts for online play: the reader's refusals, checking and adopting a host's set, and the
// identity against Python's hashlib over the same files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "mods_fixture.h"

namespace {

using namespace modtest;
namespace fs = std::filesystem;

const char kOracle[] =
    "import hashlib,os,sys\n"
    "root=sys.argv[1]; text=sys.stdin.buffer.read()\n"
    "out=b'nes-modset/1\\n'+text\n"
    "keys=sorted({l[:l.index(b'/',l.index(b'@'))] for l in text.split(b'\\n') if b'@' in l and b'/' in "
    "l[l.index(b'@'):]})\n"
    "for k in keys:\n"
    "  i,v=k.decode().split('@',1); d=os.path.join(root,'packages',i,v); h=hashlib.sha256(); dig=''\n"
    "  if os.path.isdir(d):\n"
    "    files=[]\n"
    "    for a,_,fs in os.walk(d):\n"
    "      files+= [os.path.relpath(os.path.join(a,f),d) for f in fs]\n"
    "    for f in sorted(files,key=lambda p:p.split('/')):\n"
    "      b=open(os.path.join(d,f),'rb').read(); h.update(f.encode()+b'\\n'+str(len(b)).encode()+b'\\n'+b)\n"
    "    dig=h.hexdigest()\n"
    "  out+=k+b'#'+dig.encode()+b'\\n'\n"
    "print(hashlib.sha256(out).hexdigest())\n";

class SetText : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string opts =
        "[[option]]\nfeature = \"f\"\nid = \"zeta\"\nlabel = \"Z\"\ntype = \"integer\"\ndefault = \"1\"\nmin = 0\nmax "
        "= 9\n\n"
        "[[option]]\nfeature = \"f\"\nid = \"alpha\"\nlabel = \"A\"\ntype = \"boolean\"\ndefault = \"false\"\n\n";
    root.add("pkg", "1", manifest("pkg", "1", feature("f") + feature("g") + opts));
    root.add("pkg", "2", manifest("pkg", "2", feature("f") + opts));
    root.add("two", "1.0", manifest("two", "1.0", feature("h")));
    fs::create_directories(root.package_dir("pkg", "1") + "/a");
    testutil::write_file(root.package_dir("pkg", "1") + "/a/x.bin", std::string("\0\1\2", 3));
    testutil::write_file(root.package_dir("pkg", "1") + "/a.txt", "after the folder a/");
    ASSERT_EQ(root.initialize(), 1) << nes_mod_runtime_last_error_c();
  }

  std::string effective() {
    char buffer[1024];
    const int n = nes_mod_runtime_effective_set_c(buffer, sizeof buffer);
    EXPECT_EQ(n, int(std::strlen(buffer)));
    return buffer;
  }
  std::string offer() {
    char buffer[80];
    const int n = nes_mod_runtime_offer_identity_c(buffer, sizeof buffer);
    EXPECT_EQ(n, int(std::strlen(buffer)));
    return buffer;
  }
  std::string oracle(const std::string& text) {
    const std::string py = scratch.file("oracle.py"), in = scratch.file("in.txt");
    testutil::write_file(py, kOracle);
    testutil::write_file(in, text);
    return testutil::run_capture("python3 '" + py + "' '" + root.path() + "' < '" + in + "'");
  }
  std::pair<int, std::string> check(const char* text) {
    char message[256] = "x";
    const int r = nes_mod_runtime_check_set_c(text, message, sizeof message);
    return {r, message};
  }
  std::pair<int, std::string> adopt(const char* text) {
    char message[256] = "x";
    const int r = nes_mod_runtime_adopt_set_c(text, message, sizeof message);
    return {r, message};
  }
  bool on(const std::string& pkg, const std::string& f) { return nes_mod_feature_selected(pkg.c_str(), f.c_str()); }

  ModsRoot root;
  testutil::ScratchDir scratch;
};

TEST_F(SetText, EmptySelectionAndOptionOrder) {
  EXPECT_EQ(effective(), "(none)\n");
  EXPECT_EQ(offer(), oracle("(none)\n"));
  const ZeltraLauncherCModProvider& t = *nes_mod_runtime_launcher_provider_c();
  ASSERT_EQ(t.select(nullptr, "pkg", "1"), 1);
  ASSERT_EQ(t.feature_enable(nullptr, "pkg", "f", 1), 1);
  ASSERT_EQ(t.feature_set_option(nullptr, "pkg", "f", "zeta", "4"), 1);
  EXPECT_EQ(effective(), "pkg@1/f alpha=false zeta=4\n");
  char small[5];
  EXPECT_EQ(nes_mod_runtime_effective_set_c(small, sizeof small), 27);
  EXPECT_STREQ(small, "pkg@");
}

TEST_F(SetText, IdentityEqualsHashlibAndChangesWithOneByte) {
  const std::string two_versions = "pkg@2/f alpha=false zeta=1\npkg@1/g\ntwo@1.0/h\n";
  const ZeltraLauncherCModProvider& t = *nes_mod_runtime_launcher_provider_c();
  ASSERT_EQ(t.feature_enable(nullptr, "two", "h", 1), 1);
  ASSERT_EQ(t.select(nullptr, "pkg", "1"), 1);
  ASSERT_EQ(t.feature_enable(nullptr, "pkg", "g", 1), 1);
  const std::string local = effective();
  EXPECT_EQ(local, "pkg@1/g\ntwo@1.0/h\n");
  const std::string first = offer();
  ASSERT_EQ(first.size(), 64u);
  EXPECT_EQ(first, oracle(local));
  std::string id;
  ASSERT_TRUE(NESZeltra::set_identity(NESZeltra::state(), two_versions, id));
  EXPECT_EQ(id, oracle(two_versions)) << "two versions of one package give two digest lines";
  ASSERT_TRUE(NESZeltra::set_identity(NESZeltra::state(), "gone@9/x\n", id));
  EXPECT_EQ(id, oracle("gone@9/x\n")) << "a version not installed has the empty digest";

  // One changed byte changes the identity once the catalog is scanned again.
  testutil::write_file(root.package_dir("pkg", "1") + "/a/x.bin", std::string("\0\1\3", 3));
  EXPECT_EQ(offer(), first) << "cached until the next scan";
  std::string error;
  ASSERT_TRUE(NESZeltra::scan(NESZeltra::state(), error)) << error;
  const std::string second = offer();
  EXPECT_NE(second, first);
  EXPECT_EQ(second, oracle(local));
}

// A link to a regular file counts as that file, a link to a folder is not followed, and a version
// folder that is a link (which the scan lists) is walked: Python's os.walk does the same.
TEST_F(SetText, LinkedFilesCountAsTheirTargets) {
  const ZeltraLauncherCModProvider& t = *nes_mod_runtime_launcher_provider_c();
  ASSERT_EQ(t.select(nullptr, "pkg", "1"), 1);
  ASSERT_EQ(t.feature_enable(nullptr, "pkg", "g", 1), 1);
  const std::string local = effective();
  const std::string plain = offer();
  ASSERT_EQ(plain, oracle(local));
  testutil::ScratchDir outside;
  testutil::write_file(outside.file("secret"), "secret");
  fs::create_directories(outside.file("folder"));
  testutil::write_file(outside.file("folder/inner.txt"), "not walked");
  fs::create_symlink(outside.file("secret"), root.package_dir("pkg", "1") + "/link");
  fs::create_directory_symlink(outside.file("folder"), root.package_dir("pkg", "1") + "/a/folder");
  std::string error;
  ASSERT_TRUE(NESZeltra::scan(NESZeltra::state(), error)) << error;
  const std::string linked = offer();
  EXPECT_EQ(linked.size(), 64u);
  EXPECT_EQ(linked, oracle(local));
  EXPECT_NE(linked, plain) << "the linked file's bytes are part of the identity";

  // A version folder that is a link.
  fs::rename(root.package_dir("pkg", "2"), outside.file("v2"));
  fs::create_directory_symlink(outside.file("v2"), root.package_dir("pkg", "2"));
  testutil::write_file(outside.file("v2/data.bin"), "two");
  ASSERT_TRUE(NESZeltra::scan(NESZeltra::state(), error)) << error;
  const std::string set = "pkg@2/f alpha=false zeta=1\n";
  std::string id;
  ASSERT_TRUE(NESZeltra::set_identity(NESZeltra::state(), set, id));
  EXPECT_EQ(id, oracle(set));
  EXPECT_NE(id, oracle("pkg@9/f alpha=false zeta=1\n"));

  if (::geteuid() != 0) {
    char buffer[80] = "x";
    ::chmod((root.package_dir("pkg", "1") + "/a.txt").c_str(), 0);
    EXPECT_EQ(nes_mod_runtime_offer_identity_c(buffer, sizeof buffer), 0) << "an unreadable file";
    ::chmod((root.package_dir("pkg", "1") + "/a.txt").c_str(), 0644);
  }
}

TEST_F(SetText, ReaderRefusals) {
  struct Case {
    const char* text;
    bool ok;
    size_t lines;
  };
  for (const Case& k :
       {Case{"", true, 0}, Case{"(none)\n", true, 0}, Case{"a@1/f x=1 y==2\r\n\n", true, 1}, Case{"a@/f\n", true, 1},
        Case{"a@1f\n", false, 0}, Case{"@1/f\n", false, 0}, Case{"a@1/   \n", false, 0}, Case{"a@1/f =3\n", false, 0},
        Case{"a@1/f\nb@2/g x\n", false, 1}}) {
    std::vector<NESZeltra::SetLine> lines;
    EXPECT_EQ(NESZeltra::parse_set(k.text, lines), k.ok) << k.text;
    EXPECT_EQ(lines.size(), k.lines) << k.text;
  }
  std::vector<NESZeltra::SetLine> lines;
  ASSERT_TRUE(NESZeltra::parse_set("a@1/f x=1 y==2\n", lines));
  ASSERT_EQ(lines[0].values.size(), 2u);
  EXPECT_EQ(lines[0].values[1], (std::pair<std::string, std::string>{"y", "=2"}));
}

TEST_F(SetText, CheckAgainstTheLocalSelection) {
  struct Case {
    const char* host;
    int code;
    const char* message;
  };
  for (const Case& k :
       {Case{"(none)\n", 0, ""}, Case{"", 0, ""}, Case{"bad", 3, "the host's mod set is not readable"},
        Case{"nobody@1/f\n", 1, "missing mod: nobody"}, Case{"pkg@7/f\n", 2, "pkg needs version 7"},
        Case{"pkg@1/zz\n", 3, "pkg has no feature zz"}, Case{"pkg@1/f nope=1\n", 3, "pkg has no option nope"},
        Case{"pkg@1/f zeta=12\n", 3, "zeta=12 is not available here"},
        Case{"pkg@1/f\n", 3, "your mod selection differs from the host's"}}) {
    EXPECT_EQ(check(k.host), (std::pair<int, std::string>{k.code, k.message})) << k.host;
  }
  const ZeltraLauncherCModProvider& t = *nes_mod_runtime_launcher_provider_c();
  ASSERT_EQ(t.feature_enable(nullptr, "two", "h", 1), 1);
  EXPECT_EQ(check("two@1.0/h\n").first, 0);
  EXPECT_EQ(check("two@1.0/h\r\n"), (std::pair<int, std::string>{3, "your mod selection differs from the host's"}))
      << "CRLF parses but never equals the local text";
  EXPECT_EQ(check("(none)\n"), (std::pair<int, std::string>{3, "your mod selection differs from the host's"}));
}

TEST_F(SetText, AdoptTwiceThenEndRestoresTheUserSelection) {
  const ZeltraLauncherCModProvider& t = *nes_mod_runtime_launcher_provider_c();
  ASSERT_EQ(t.feature_enable(nullptr, "two", "h", 1), 1);
  ASSERT_EQ(t.feature_set_option(nullptr, "pkg", "f", "zeta", "3"), 1);
  const std::string mine = effective();
  NESZeltra::state().selection["pkg"].paths["rom"] = "/chosen/before";
  EXPECT_EQ(adopt("pkg@1/f zeta=5 alpha=true\n"),
            (std::pair<int, std::string>{3, "the host's mod set could not be reproduced here"}))
      << "options out of their canonical order";
  ASSERT_EQ(adopt("pkg@1/f alpha=true zeta=5\n"), (std::pair<int, std::string>{0, ""}));
  EXPECT_EQ(effective(), "pkg@1/f alpha=true zeta=5\n");
  EXPECT_FALSE(on("two", "h"));
  ASSERT_EQ(adopt("pkg@2/f alpha=false zeta=1\r\n"),
            (std::pair<int, std::string>{3, "the host's mod set could not be reproduced here"}))
      << "a CRLF text never equals the text it produces";
  EXPECT_EQ(effective(), "pkg@1/f alpha=true zeta=5\n") << "a refused adoption keeps the current selection";
  ASSERT_EQ(adopt("pkg@2/f alpha=false zeta=1\n").first, 0);
  NESZeltra::state().selection["pkg"].paths["rom"] = "/located/online";
  nes_mod_runtime_end_temporary_c();
  EXPECT_EQ(effective(), mine);
  EXPECT_EQ(NESZeltra::state().selection["pkg"].paths["rom"], "/located/online") << "paths located online are kept";
  EXPECT_FALSE(NESZeltra::state().temporary);
}

TEST_F(SetText, AdoptionRefusals) {
  nes_mod_lock_feature("two", "h");
  const ZeltraLauncherCModProvider& t = *nes_mod_runtime_launcher_provider_c();
  ASSERT_EQ(t.select(nullptr, "pkg", "1"), 1);
  ASSERT_EQ(t.feature_enable(nullptr, "pkg", "g", 1), 1);
  const std::string mine = effective();
  EXPECT_EQ(adopt("two@1.0/h\n"),
            (std::pair<int, std::string>{3, "match the host's mods in the launcher, then restart the game"}));
  EXPECT_EQ(effective(), mine);
  EXPECT_EQ(adopt("pkg@9/f\n"), (std::pair<int, std::string>{2, "pkg needs version 9"}));
  EXPECT_EQ(adopt(nullptr), (std::pair<int, std::string>{3, "the host's mod set is not readable"}));
  NESZeltra::state().loaded = false;
  EXPECT_EQ(adopt("(none)\n"), (std::pair<int, std::string>{1, "the mod catalog is not loaded"}));
}

}  // namespace
