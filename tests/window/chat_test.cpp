// The chat overlay: its commands against their replies and state, the per-frame pad and RAM
// effects over a small memory, and the painted canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/cyc_mod_access.h"
#include "window/cyc_chat.h"

// The console memory the overlay sees here: RAM and cartridge RAM read and write, the rest
// cannot be read without side effects.
namespace {
// One entry per 16-bit address, so the stubs below can index it with any uint16_t and need no
// bounds check.
uint8_t g_mem[65536];
// The first address past RAM is 0x2000 (8192), the one the refusal cases use. Cartridge RAM is
// 0x6000 to 0x7FFF.
bool readable(uint16_t a) { return a < 0x2000 || (a >= 0x6000 && a < 0x8000); }
uint16_t g_call_addr;
cyc_mod_registers g_call_regs;
// What the stubbed routine call answers. SetUp sets it back to true, so a test that makes the call
// fail does not affect the next one.
bool g_call_result;
}  // namespace

// Fixed registers for the call test: its request names no s, yet it expects the 0xFD given here to
// arrive.
void cyc_mod_regs(cyc_mod_registers* out) { *out = cyc_mod_registers{1, 2, 3, 0xFD, 0x24, 0, 0x8000}; }
uint8_t cyc_mod_peek(uint16_t a) { return readable(a) ? g_mem[a] : 0; }
// The output is written even on refusal, as 0, so a caller that ignores the result still reads a
// defined value.
bool cyc_mod_peek_ok(uint16_t a, uint8_t* out) {
  *out = readable(a) ? g_mem[a] : 0;
  return readable(a);
}
// A refused write leaves memory as it was. Tests can therefore look at g_mem alone to see whether
// an effect took place.
bool cyc_mod_poke(uint16_t a, uint8_t v) {
  if (!readable(a)) return false;
  g_mem[a] = v;
  return true;
}
// Copies the registers instead of keeping the pointer, because the tests look at them after the
// handler has returned.
bool cyc_mod_call_commit(uint16_t address, cyc_mod_registers* regs) {
  g_call_addr = address;
  g_call_regs = *regs;
  return g_call_result;
}

namespace {

// The id of -1 stands for "no reply yet"; send starts the id of its request at 0.
struct Reply {
  int32_t id = -1;
  bool ok = false;
  std::string text;
};
// The sink has no context argument, so the reply reaches send through this global. It holds the
// last reply only.
Reply g_reply;

// A null text becomes an empty string, since building a std::string from null is undefined. The
// text is copied, so it need only live for the call.
void sink(int32_t id, bool ok, const char* text) { g_reply = {id, ok, text ? text : ""}; }

// The overlay keeps its state behind free functions with no handle, so all tests share one
// instance. The fixture resets it on both sides of each test and sends requests the way a client
// would, as JSON lines.
class Chat : public ::testing::Test {
 protected:
  // The order matters: the sink must be in place before the first send, and activation must follow
  // the reset, which leaves the feature off.
  void SetUp() override {
    std::memset(g_mem, 0, sizeof g_mem);
    g_call_result = true;
    cyc_chat_set_reply_sink(sink);
    cyc_chat_reset();
    cyc_chat_activate();
    // Sets the layout that later numbers rest on: eight lines for the row sharing, and a bottom
    // offset of 3% for the text row in the colour test. It also undoes what an earlier test
    // configured.
    send(
        R"({"cmd":"chat_config","show":true,"side":"left","valign":"bottom","lines":8,"ms":20000,"scale":0,"offset":3})");
  }
  void TearDown() override {
    cyc_chat_reset();
    cyc_chat_set_reply_sink(nullptr);
  }

  // One request line through the command it names; the reply it gave.
  static Reply send(const std::string& request) {
    // The parser takes a writable buffer, so it gets a copy, and the handler then reads that same
    // buffer. The request itself stays intact for the failure messages.
    std::string line = request;
    char name[64];
    int32_t id = 0;
    // Clears the last reply first, or a handler that stays silent would seem to have given the
    // previous answer.
    g_reply = Reply{};
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns a Reply.
    EXPECT_TRUE(zeltra_json_request(line.data(), name, sizeof name, &id));
    int n = 0;
    const cyc_chat_command* c = cyc_chat_commands(&n);
    for (int i = 0; i < n; ++i)
      if (std::strcmp(c[i].name, name) == 0) {
        c[i].handler(id, line.c_str());
        // The reply is expected before the handler returns; nothing here waits for one.
        EXPECT_EQ(g_reply.id, id) << request;
        return g_reply;
      }
    // Reports the failure and goes on, handing back the cleared reply: not ok, with empty text.
    ADD_FAILURE() << "no command " << name;
    return g_reply;
  }

  // Goes through send as well, so it overwrites g_reply. Read an earlier reply before calling
  // this.
  static std::string state() { return send(R"({"cmd":"chat_state"})").text; }
};

TEST_F(Chat, CommandsInOrderWithTheirHelp) {
  int n = 0;
  const cyc_chat_command* c = cyc_chat_commands(&n);
  // Fatal on purpose: with fewer commands the loop below would read past the end of the table.
  ASSERT_EQ(n, 9);
  const char* names[] = {"chat",      "chat_banner", "chat_poll",  "chat_pad",  "chat_ram",
                         "chat_call", "chat_config", "chat_clear", "chat_state"};
  for (int i = 0; i < 9; ++i) EXPECT_STREQ(c[i].name, names[i]);
  EXPECT_STREQ(c[2].help, "a poll over the game: title, options a|b|c, votes 1|0|2, ms, countdown, winner, y (%)");
}

TEST_F(Chat, FeatureOffRefusesContentButNotConfiguration) {
  // Undoes the activation from SetUp and does not repeat it, which leaves the feature switched
  // off.
  cyc_chat_reset();
  const char* refused[] = {
      R"({"cmd":"chat","text":"hi"})",
      R"({"cmd":"chat_banner","text":"hi"})",
      R"({"cmd":"chat_poll","options":"a|b"})",
      R"({"cmd":"chat_pad","buttons":128})",
      R"({"cmd":"chat_ram","addr":16,"set":1,"frames":0})",
      R"({"cmd":"chat_call","addr":32768})",
  };
  for (const char* r : refused) {
    const Reply rep = send(r);
    EXPECT_FALSE(rep.ok) << r;
    EXPECT_EQ(rep.text, "Enable Twitch chat and effects in Mods first") << r;
  }
  // The chat_ram request above aims at address 16 with frames 0, which writes at once when
  // accepted. A zero here shows it was refused before the write.
  EXPECT_EQ(g_mem[16], 0);
  EXPECT_TRUE(send(R"({"cmd":"chat_config"})").ok);
  EXPECT_TRUE(send(R"({"cmd":"chat_clear"})").ok);
  // "show" stays true while "enabled" is false: the panel setting and the feature switch are
  // separate.
  const Reply st = send(R"({"cmd":"chat_state"})");
  EXPECT_TRUE(st.ok);
  EXPECT_EQ(st.text,
            "\"enabled\":false,\"messages\":0,\"banner\":false,\"pad_effects\":0,\"ram_effects\":0,\"show\":true");
}

TEST_F(Chat, RefusalsAnswerTheirUsageAndChangeNothing) {
  // The values sit at the edges: buttons 0 and 256 are just outside 1 to 255, and if_addr lacks
  // its if_eq. Address 65536 cut to 16 bits would be 0, which is writable RAM, so the range has to
  // be checked before narrowing. Likewise add refuses 256, while chat_call takes the low byte of a
  // register value.
  const struct {
    const char* line;
    const char* err;
  } cases[] = {
      {R"({"cmd":"chat","user":"a"})", "chat: user, text, color (RRGGBB), ms"},
      {R"({"cmd":"chat_banner"})", "chat_banner: text, color (RRGGBB), ms"},
      {R"({"cmd":"chat_pad","buttons":0})",
       "chat_pad: buttons (A = 0x80 ... Right = 0x01), mode press|tap|block|invert, frames, label"},
      {R"({"cmd":"chat_pad","buttons":256})",
       "chat_pad: buttons (A = 0x80 ... Right = 0x01), mode press|tap|block|invert, frames, label"},
      {R"({"cmd":"chat_pad","buttons":1,"mode":"hold"})",
       "chat_pad: buttons (A = 0x80 ... Right = 0x01), mode press|tap|block|invert, frames, label"},
      {R"({"cmd":"chat_pad","buttons":1,"frames":0})",
       "chat_pad: buttons (A = 0x80 ... Right = 0x01), mode press|tap|block|invert, frames, label"},
      {R"({"cmd":"chat_ram","addr":16,"set":1,"if_addr":17})",
       "chat_ram: addr (RAM), set|add|or|and, min, max, frames, every, if_addr + if_eq, label"},
      {R"({"cmd":"chat_ram","addr":16})",
       "chat_ram: addr (RAM), set|add|or|and, min, max, frames, every, if_addr + if_eq, label"},
      {R"({"cmd":"chat_ram","addr":16,"add":256})",
       "chat_ram: addr (RAM), set|add|or|and, min, max, frames, every, if_addr + if_eq, label"},
      {R"({"cmd":"chat_ram","addr":16,"add":1,"min":50,"max":40})",
       "chat_ram: addr (RAM), set|add|or|and, min, max, frames, every, if_addr + if_eq, label"},
      {R"({"cmd":"chat_ram","addr":16,"add":1,"every":0,"frames":3})",
       "chat_ram: addr (RAM), set|add|or|and, min, max, frames, every, if_addr + if_eq, label"},
      {R"({"cmd":"chat_ram","addr":8192,"set":1})",
       "chat_ram: addr (RAM), set|add|or|and, min, max, frames, every, if_addr + if_eq, label"},
      {R"({"cmd":"chat_ram","addr":65536,"set":1})",
       "chat_ram: addr (RAM), set|add|or|and, min, max, frames, every, if_addr + if_eq, label"},
      {R"({"cmd":"chat_call"})", "chat_call: addr, a, x, y"},
      {R"({"cmd":"chat_call","addr":-1})", "chat_call: addr, a, x, y"},
  };
  for (const auto& c : cases) {
    const Reply r = send(c.line);
    EXPECT_FALSE(r.ok) << c.line;
    EXPECT_EQ(r.text, c.err) << c.line;
    EXPECT_EQ(g_mem[16], 0) << c.line;
  }
  // Checked once after all the cases: a refusal that had still claimed a slot or stored a line
  // would show in these counts.
  EXPECT_EQ(state(),
            "\"enabled\":true,\"messages\":0,\"banner\":false,\"pad_effects\":0,\"ram_effects\":0,\"show\":true");
}

// The opaque colours painted in a rectangle of the canvas.
std::set<uint32_t> opaque(const std::vector<uint32_t>& px, int w, int x0, int y0, int x1, int y1) {
  // Pixels are 0xAARRGGBB. Those with alpha below 0xFF are skipped, so a translucent background
  // does not add its colour. Both corners are included and nothing is clipped, so the rectangle
  // must lie inside the picture.
  std::set<uint32_t> out;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (px[size_t(y) * size_t(w) + size_t(x)] >> 24 == 0xFF)
        out.insert(px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF);
  return out;
}

// The positions worked out below assume this size, and bounds scans exactly this much.
constexpr int W = 320, H = 180;

std::vector<uint32_t> paint() {
  // The fill has a non-zero alpha (0xDE), so a pixel that the paint leaves uncleared counts as
  // painted in bounds and stretches its box.
  std::vector<uint32_t> px(size_t(W) * H, 0xDEADBEEF);
  cyc_chat_paint(px.data(), W, H, SDL_GetTicks());
  return px;
}

TEST_F(Chat, ColourFieldsGreenOrTheDefault) {
  // A '#' and then a "0x" may come before exactly six hex digits, in either case. Seven digits, a
  // trailing space or no digits give the default colour, and the line is still accepted.
  const struct {
    const char* colour;
    uint32_t want;
  } cases[] = {
      {"#00FF00", 0x00FF00}, {"0x00FF00", 0x00FF00}, {"00FF00", 0x00FF00}, {"#0x00ff00", 0x00FF00},
      {"1000000", 0x9FA8FF}, {"green", 0x9FA8FF},    {"", 0x9FA8FF},       {"#", 0x9FA8FF},
      {"00FF00 ", 0x9FA8FF}, {"0x", 0x9FA8FF},
  };
  for (const auto& c : cases) {
    // Leaves the new line as the only one, so it is drawn in the bottom row that y points at.
    send(R"({"cmd":"chat_clear"})");
    const std::string line = std::string(R"({"cmd":"chat","user":"u","text":"x","color":")") + c.colour + "\"}";
    ASSERT_TRUE(send(line).ok) << line;
    // "u: x": the name and its colon in the line's colour, then the text in off-white.
    const auto px = paint();
    // 180 * 3 / 100 is 5 in whole numbers, so y = 180 - 7 - 10 = 163, the top row of the 8-pixel
    // glyphs.
    const int y = H - (H * 3 / 100 + 2) - 10;
    // Cells are 8 pixels wide: "u:" covers x 6 to 21, the space 22 to 29 and the "x" 30 to 37,
    // which the next check reads.
    EXPECT_EQ(opaque(px, W, 6, y, 6 + 15, y + 7), std::set<uint32_t>{c.want}) << c.colour;
    EXPECT_EQ(opaque(px, W, 6 + 24, y, 6 + 31, y + 7), std::set<uint32_t>{0xF0F0F0}) << c.colour;
  }
}

TEST_F(Chat, TheFortyNinthLineReplacesTheOldest) {
  for (int i = 0; i < 49; ++i) ASSERT_TRUE(send(R"({"cmd":"chat","text":"m)" + std::to_string(i) + "\"}").ok);
  char text[300];
  cyc_chat_line_text(0, text, sizeof text);
  EXPECT_STREQ(text, "m48");
  cyc_chat_line_text(1, text, sizeof text);
  EXPECT_STREQ(text, "m1");
  EXPECT_NE(state().find("\"messages\":48,"), std::string::npos);
}

TEST_F(Chat, TextIsCleanedAndCut) {
  // Raw bytes outside 0x20..0x7E (here a control byte and UTF-8) and a decoded "\n" show as "?".
  ASSERT_TRUE(
      send("{\"cmd\":\"chat\",\"user\":\"b\x01ob\",\"text\":\"h\xc3\xa9\\n" + std::string(300, 'z') + "\"}").ok);
  char text[300];
  const int n = cyc_chat_line_text(0, text, sizeof text);
  EXPECT_EQ(std::string(text).substr(0, 11), "b?ob: h???z");
  // The 6 are "b?ob: ". The text is cut at 255 on its own, here h, three "?" and 251 z, so the
  // name does not use up its room.
  EXPECT_EQ(n, 6 + 255);
}

TEST_F(Chat, PadSlotsAndLabels) {
  EXPECT_EQ(send(R"({"cmd":"chat_pad","buttons":128,"label":"jump"})").text, "\"slot\":0");
  // The same label takes over its slot. Requests without a label do not match each other, so each
  // of those below takes a new slot until all eight are in use.
  EXPECT_EQ(send(R"({"cmd":"chat_pad","buttons":64,"label":"jump","frames":5})").text, "\"slot\":0");
  EXPECT_EQ(send(R"({"cmd":"chat_pad","buttons":1})").text, "\"slot\":1");
  EXPECT_EQ(send(R"({"cmd":"chat_pad","buttons":1})").text, "\"slot\":2");
  for (int i = 3; i < 8; ++i)
    EXPECT_EQ(send(R"({"cmd":"chat_pad","buttons":1})").text, "\"slot\":" + std::to_string(i));
  const Reply busy = send(R"({"cmd":"chat_pad","buttons":1})");
  EXPECT_FALSE(busy.ok);
  EXPECT_EQ(busy.text, "chat_pad: every input effect slot is busy");
  EXPECT_NE(state().find("\"pad_effects\":8,"), std::string::npos);
  // The reused slot holds the second request: B for 5 frames.
  send(R"({"cmd":"chat_clear"})");
  send(R"({"cmd":"chat_pad","buttons":128,"label":"jump"})");
  send(R"({"cmd":"chat_pad","buttons":64,"label":"jump","frames":5})");
  // Plain 0x40 and not 0xC0: the second request replaces the first and is not merged with it.
  for (int f = 0; f < 5; ++f) EXPECT_EQ(cyc_chat_frame(0), 0x40);
  EXPECT_EQ(cyc_chat_frame(0), 0);
}

TEST_F(Chat, PadModes) {
  // tap: held while bit 3 of the frames left is clear, counted from 60.
  ASSERT_TRUE(send(R"({"cmd":"chat_pad","buttons":128,"mode":"tap","frames":60})").ok);
  // With 60 to 56 frames left bit 3 is set, so the button is up for five frames. It is then held
  // for 55 to 48, up for 47 to 40 and so on, ending with seven held frames (7 to 1).
  for (int k = 0; k < 60; ++k) EXPECT_EQ(cyc_chat_frame(0x01), ((60 - k) & 8) ? 0x01 : 0x81) << "frame " << k;
  EXPECT_EQ(cyc_chat_frame(0x01), 0x01);
  EXPECT_NE(state().find("\"pad_effects\":0,"), std::string::npos);

  // Press ORs the bits in, and block clears them: 0xC3 without 0x81 is 0x42. Invert swaps a whole
  // axis when either of its directions is named: buttons 4 turns Up + Right (0x09) into Down +
  // Right (0x05). Both directions held stay held, and a mask without directions changes nothing.
  const struct {
    const char* request;
    uint8_t in, out;
  } cases[] = {
      {R"({"cmd":"chat_pad","buttons":144,"mode":"press"})", 0x01, 0x91},
      {R"({"cmd":"chat_pad","buttons":129,"mode":"block"})", 0xC3, 0x42},
      {R"({"cmd":"chat_pad","buttons":1,"mode":"invert"})", 0x82, 0x81},
      {R"({"cmd":"chat_pad","buttons":2,"mode":"invert"})", 0x03, 0x03},
      {R"({"cmd":"chat_pad","buttons":4,"mode":"invert"})", 0x09, 0x05},
      {R"({"cmd":"chat_pad","buttons":15,"mode":"invert"})", 0x06, 0x09},
      {R"({"cmd":"chat_pad","buttons":128,"mode":"invert"})", 0x86, 0x86},
  };
  for (const auto& c : cases) {
    // Frees the slot of the previous case, which would otherwise still act on the pad in this one.
    send(R"({"cmd":"chat_clear"})");
    send(c.request);
    EXPECT_EQ(cyc_chat_frame(c.in), c.out) << c.request;
  }
  // Slots act in order: a block after a press removes the pressed button.
  send(R"({"cmd":"chat_clear"})");
  send(R"({"cmd":"chat_pad","buttons":128,"mode":"press"})");
  send(R"({"cmd":"chat_pad","buttons":128,"mode":"block"})");
  EXPECT_EQ(cyc_chat_frame(0), 0);
  // Switched off, the frame step drops every effect and passes the pad.
  cyc_chat_reset();
  EXPECT_EQ(cyc_chat_frame(0x10), 0x10);
  cyc_chat_activate();
  EXPECT_EQ(cyc_chat_frame(0x10), 0x10);
}

TEST_F(Chat, RamEffects) {
  g_mem[0x10] = 97;
  // 97 + 5 = 102 is held to 99. Without frames the effect is applied at once and takes no slot, so
  // the reply is ok with empty text.
  EXPECT_EQ(send(R"({"cmd":"chat_ram","addr":16,"add":5,"min":0,"max":99})").text, "");
  EXPECT_TRUE(g_reply.ok);
  EXPECT_EQ(g_mem[0x10], 99);
  // The address may also be a hex string, and set takes -1 as its low byte, 0xFF.
  ASSERT_TRUE(send(R"({"cmd":"chat_ram","addr":"0x6001","set":-1,"frames":0})").ok);
  EXPECT_EQ(g_mem[0x6001], 0xFF);
  g_mem[0x11] = 0x0F;
  send(R"({"cmd":"chat_ram","addr":17,"or":240})");
  EXPECT_EQ(g_mem[0x11], 0xFF);
  send(R"({"cmd":"chat_ram","addr":17,"and":60})");
  EXPECT_EQ(g_mem[0x11], 0x3C);
  // 0x3C is 60, and 60 - 100 = -40 is raised to 10. The sum has to stay signed until the clamp;
  // wrapped to a byte it would be 216.
  send(R"({"cmd":"chat_ram","addr":17,"add":-100,"min":10})");
  EXPECT_EQ(g_mem[0x11], 10);
  // The first of set, add, or, and present names the operation.
  send(R"({"cmd":"chat_ram","addr":17,"and":0,"set":7})");
  // Set wins although "and" comes first in the line: the order of the operations decides, not the
  // order of the JSON fields.
  EXPECT_EQ(g_mem[0x11], 7);
  // A condition compares the low byte.
  g_mem[0x20] = 4;
  // 260 is 0x104, whose low byte 4 matches the value at 0x20, so the write goes ahead.
  send(R"({"cmd":"chat_ram","addr":18,"set":1,"if_addr":32,"if_eq":260})");
  EXPECT_EQ(g_mem[0x12], 1);
  send(R"({"cmd":"chat_ram","addr":19,"set":1,"if_addr":32,"if_eq":5})");
  EXPECT_EQ(g_mem[0x13], 0);

  // Every 3 frames for 9: frames 1, 4 and 7 (counted from 1).
  g_mem[0x30] = 0;
  // Still slot 0, because the immediate writes above held none.
  EXPECT_EQ(send(R"({"cmd":"chat_ram","addr":48,"add":1,"frames":9,"every":3,"label":"up"})").text, "\"slot\":0");
  std::vector<int> seen;
  // Runs three frames past the nine, to show that the effect ends and its slot is free again.
  for (int f = 1; f <= 12; ++f) {
    const uint8_t before = g_mem[0x30];
    cyc_chat_frame(0);
    if (g_mem[0x30] != before) seen.push_back(f);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 4, 7}));
  EXPECT_NE(state().find("\"ram_effects\":0,"), std::string::npos);

  // None of these has a label, so the same request fills all sixteen slots, even though each one
  // writes the same address.
  for (int i = 0; i < 16; ++i)
    ASSERT_EQ(send(R"({"cmd":"chat_ram","addr":1,"set":1,"frames":5})").text, "\"slot\":" + std::to_string(i));
  const Reply busy = send(R"({"cmd":"chat_ram","addr":1,"set":1,"frames":5})");
  EXPECT_EQ(busy.text, "chat_ram: every RAM effect slot is busy");
}

TEST_F(Chat, CallPassesLowBytesAndReportsFailure) {
  // 257 is 0x101 and arrives as 1; -1 arrives as 0xFF. The register s is not in the request and
  // comes from the current registers.
  ASSERT_TRUE(send(R"({"cmd":"chat_call","addr":49152,"a":257,"x":2,"y":-1})").ok);
  EXPECT_EQ(g_call_addr, 0xC000);
  EXPECT_EQ(g_call_regs.a, 1);
  EXPECT_EQ(g_call_regs.x, 2);
  EXPECT_EQ(g_call_regs.y, 0xFF);
  EXPECT_EQ(g_call_regs.s, 0xFD);
  g_call_result = false;
  EXPECT_EQ(send(R"({"cmd":"chat_call","addr":49152})").text, "chat_call: the routine did not return");
}

TEST_F(Chat, ConfigClampsAndReports) {
  // Lower limits, except for scale 9, which comes down to 8. "RIGHT" is not recognised, as the
  // match is case-sensitive, so the side stays "left" from SetUp.
  EXPECT_EQ(
      send(R"({"cmd":"chat_config","lines":0,"ms":100,"side":"RIGHT","valign":"top","scale":9,"offset":-4})").text,
      "\"show\":true,\"side\":\"left\",\"valign\":\"top\",\"offset\":0,\"lines\":1,\"ms\":500,\"scale\":8");
  // Upper limits. Scale is absent here and keeps the 8 from the request before.
  EXPECT_EQ(
      send(R"({"cmd":"chat_config","lines":17,"ms":700000,"side":"right","show":false,"offset":81})").text,
      "\"show\":false,\"side\":\"right\",\"valign\":\"top\",\"offset\":80,\"lines\":16,\"ms\":600000,\"scale\":8");
  // Absent fields keep their values; a new line takes the configured time.
  EXPECT_EQ(
      send(R"({"cmd":"chat_config"})").text,
      "\"show\":false,\"side\":\"right\",\"valign\":\"top\",\"offset\":80,\"lines\":16,\"ms\":600000,\"scale\":8");
}

TEST_F(Chat, CanvasScale) {
  // Scale 0 picks one to suit the window: 1920 x 1080 gives 3 and a 640 x 360 canvas. It does not
  // fall below 1, as 256 x 100 shows. Both canvas sides need at least 64 pixels: 500 / 8 = 62 is
  // refused and 512 / 8 = 64 passes.
  const struct {
    int w, h, scale;
    bool ok;
    int s, cw, ch;
  } cases[] = {
      {1920, 1080, 0, true, 3, 640, 360}, {1280, 720, 0, true, 2, 640, 360}, {3840, 2160, 0, true, 6, 640, 360},
      {256, 100, 0, true, 1, 256, 100},   {63, 200, 0, false, 1, 63, 200},   {200, 63, 0, false, 1, 200, 63},
      {500, 500, 8, false, 8, 62, 62},    {512, 512, 8, true, 8, 64, 64},
  };
  for (const auto& c : cases) {
    send(R"({"cmd":"chat_config","scale":)" + std::to_string(c.scale) + "}");
    // Start at zero because the outputs are checked for refused sizes too, where they are still
    // filled in.
    int s = 0, cw = 0, ch = 0;
    EXPECT_EQ(cyc_chat_canvas_size(c.w, c.h, &s, &cw, &ch), c.ok) << c.w << "x" << c.h;
    EXPECT_EQ(s, c.s) << c.w << "x" << c.h;
    EXPECT_EQ(cw, c.cw);
    EXPECT_EQ(ch, c.ch);
  }
}

TEST_F(Chat, PanelRowsWrapAndShareTheRoom) {
  // 100 characters without a space at 16 columns: six rows of 16 and one of 4.
  send(R"({"cmd":"chat","text":")" + std::string(100, 'a') + "\"}");
  // Sixteen rows is the most that chat_config allows for "lines".
  cyc_chat_row rows[16];
  // 200 / 20 would be 10 columns, but a row does not go below 16.
  ASSERT_EQ(cyc_chat_panel_rows(SDL_GetTicks(), 200, rows), 7);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rows[i].length, 16);
  EXPECT_EQ(rows[6].start, 96);
  EXPECT_EQ(rows[6].length, 4);

  // Two lines of six rows at eight lines: the older keeps its first two, above the newer's six.
  send(R"({"cmd":"chat_clear"})");
  send(R"({"cmd":"chat","text":")" + std::string(96, 'o') + "\"}");
  send(R"({"cmd":"chat","text":")" + std::string(96, 'n') + "\"}");
  // The lines need twelve rows and eight are allowed. The newest is served in full first, which
  // leaves two for the older one. Rows come back from top to bottom.
  ASSERT_EQ(cyc_chat_panel_rows(SDL_GetTicks(), 200, rows), 8);
  EXPECT_EQ(rows[0].slot, 0);
  EXPECT_EQ(rows[0].start, 0);
  EXPECT_EQ(rows[1].slot, 0);
  EXPECT_EQ(rows[1].start, 16);
  for (int i = 2; i < 8; ++i) EXPECT_EQ(rows[i].slot, 1);

  // Words wrap at the last space in the second half of the row; spaces after a cut are skipped.
  send(R"({"cmd":"chat_clear"})");
  send(R"({"cmd":"chat","text":"aaaaaaaaaa bbbbbbbbbb   cc"})");
  ASSERT_EQ(cyc_chat_panel_rows(SDL_GetTicks(), 200, rows), 2);
  // Sixteen columns would cut inside the b's, so the row ends at the space at index 10. The next
  // starts at 11, and the 15 characters left fit, inner spaces included.
  EXPECT_EQ(rows[0].length, 10);
  EXPECT_EQ(rows[1].start, 11);
  EXPECT_EQ(rows[1].length, 15);
  // Columns follow the canvas width: 48 from 980 on, else width / 20.
  send(R"({"cmd":"chat_clear"})");
  send(R"({"cmd":"chat","text":")" + std::string(100, 'a') + "\"}");
  EXPECT_EQ(cyc_chat_panel_rows(SDL_GetTicks(), 640, rows), 4);
  EXPECT_EQ(rows[0].length, 32);
  // 980 / 20 is 49, held to 48, so 100 characters take rows of 48, 48 and 4.
  EXPECT_EQ(cyc_chat_panel_rows(SDL_GetTicks(), 980, rows), 3);
  EXPECT_EQ(rows[0].length, 48);
}

TEST_F(Chat, BlendFormula) {
  // Channels are weighted by alpha, divided by the new alpha and rounded down. In the last case
  // red is (255 * 100 + 16 * 155) / 255 = 109.7, which gives 109 or 0x6D. In the one before, A is
  // 191 and blue is 255 * 128 / 191 = 170.9, which gives 0xAA.
  const struct {
    uint32_t dst, rgb;
    int a;
    uint32_t want;
  } cases[] = {
      {0x80FF0000, 0x0000FF, 0, 0x80FF0000},    // nothing
      {0x80FF0000, 0x0000FF, 255, 0xFF0000FF},  // opaque replaces
      {0x00FF0000, 0x123456, 77, 0x4D123456},   // over transparent
      {0x80FF0000, 0x0000FF, 128, 0xBF5500AA},  // w = 127 * 128, A = 128 + 63
      {0xFF102030, 0xFFFFFF, 100, 0xFF6D7781},  // over opaque stays opaque
  };
  for (const auto& c : cases) {
    uint32_t px = c.dst;
    cyc_chat_blend(&px, 1, 1, 0, 0, c.rgb, c.a);
    EXPECT_EQ(px, c.want) << std::hex << c.dst << " " << c.rgb << " " << c.a;
  }
  uint32_t px[4] = {};
  // -1 and 2 are the first positions outside a 2 x 2 picture. Unclipped, x = 2 in row 0 would land
  // on the first pixel of row 1 and show up below.
  for (const int xy : {-1, 2}) {
    cyc_chat_blend(px, 2, 2, xy, 0, 0xFFFFFF, 255);
    cyc_chat_blend(px, 2, 2, 0, xy, 0xFFFFFF, 255);
  }
  for (uint32_t p : px) EXPECT_EQ(p, 0u);
}

// Rows and columns holding any painted pixel.
struct Box {
  // Starts inside out, so the first painted pixel sets all four edges. An empty picture keeps x1
  // and y1 at -1, which makes its height negative and fails the size checks.
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Box bounds(const std::vector<uint32_t>& px) {
  Box b;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (px[size_t(y) * W + size_t(x)] >> 24) {
        b.x0 = std::min(b.x0, x);
        b.x1 = std::max(b.x1, x);
        b.y0 = std::min(b.y0, y);
        b.y1 = std::max(b.y1, y);
      }
  return b;
}

TEST_F(Chat, BannerScaleThenCut) {
  // At 320 columns: up to 19 characters at scale 2, up to 39 at scale 1, longer cut to 39.
  const struct {
    // At scale 2 a character is 16 pixels wide: 19 take 304 of the 320, while 20 would fill it
    // with no margin. Both sizes are centred on row 60, a third of the height, with an outline of
    // 2 pixels or 1.
    int n;
    int y0, y1;  // rows the outlined glyphs may reach
    bool cut;
  } cases[] = {{19, 60 - 8 - 2, 60 - 8 + 15 + 2, false}, {20, 56 - 1, 56 + 8, false}, {90, 56 - 1, 56 + 8, true}};
  for (const auto& c : cases) {
    // No clear is needed between cases, since a new banner replaces the one before.
    ASSERT_TRUE(send(R"({"cmd":"chat_banner","text":")" + std::string(size_t(c.n), 'M') + "\"}").ok);
    const Box b = bounds(paint());
    EXPECT_GE(b.y0, c.y0) << c.n;
    EXPECT_LE(b.y1, c.y1) << c.n;
    // Tells the scales apart: a span above 12 rows is out of reach at scale 1, whose glyphs and
    // outline cover at most rows 55 to 64.
    EXPECT_GT(b.y1 - b.y0, c.n == 19 ? 12 : 6) << c.n;
    if (c.cut) {
      // 39 characters are 312 pixels, so they start at x = 4 and end at 315. The outline adds one
      // on each side.
      EXPECT_GE(b.x0, 3);
      EXPECT_LE(b.x1, 316);
    }
  }
  // The banner's colour shows inside its glyphs.
  send(R"({"cmd":"chat_banner","text":"MMMM","color":"#102030"})");
  const auto px = paint();
  EXPECT_TRUE(opaque(px, W, 0, 0, W - 1, H - 1).count(0x102030));
}

TEST_F(Chat, PollBarsAndRowColours) {
  // Box at y0 = 20% of 180 = 36, x0 = (320 - 248) / 2 = 36; option i's bar rows b - 10 .. b - 1.
  const int x0 = 36, y0 = 36;
  // These helpers count options from 1, while "winner" in the request counts from 0: winner 0 is
  // row 1 here.
  auto bar_row = [&](int i) { return y0 + 24 + 12 * (i - 1) - 10; };
  auto text_band = [&](const std::vector<uint32_t>& px, int i) {
    const int b = y0 + 24 + 12 * (i - 1);
    return opaque(px, W, x0 + 4, b - 9, x0 + 4 + 8 * 6, b - 2);
  };
  // Any colour other than the box's own counts as a bar; alpha is left out of the comparison.
  auto has_bar = [&](const std::vector<uint32_t>& px, int i, int x) {
    const uint32_t p = px[size_t(bar_row(i)) * W + size_t(x)];
    return (p & 0xFFFFFF) != 0x0C0C14;
  };
  // Six options keep five (the box ends at y0 + 12 x 5 + 17); votes "3||x" count 3, 0, 0.
  ASSERT_TRUE(send(R"({"cmd":"chat_poll","options":"a|b|c|d|e|f","votes":"3||x"})").ok);
  auto px = paint();
  EXPECT_NE(px[size_t(y0 + 77) * W + size_t(x0 + 247)] >> 24, 0u);
  EXPECT_EQ(px[size_t(y0 + 78) * W + size_t(x0 + 247)] >> 24, 0u);
  // A full bar is 240 pixels, from x0 + 4 to x0 + 243. Option 1 has all 3 votes and so reaches the
  // last column.
  EXPECT_TRUE(has_bar(px, 1, x0 + 243));
  EXPECT_FALSE(has_bar(px, 1, x0 + 244));
  for (int i = 2; i <= 5; ++i) EXPECT_FALSE(has_bar(px, i, x0 + 100)) << i;
  EXPECT_TRUE(text_band(px, 1).count(0xFFFFFF));
  for (int i = 2; i <= 5; ++i) EXPECT_EQ(text_band(px, i).count(0xFFFFFF), 0u) << i;

  // A winner out of range is none: the top count shows white and every bar is blue.
  ASSERT_TRUE(send(R"({"cmd":"chat_poll","options":"a|b|c","votes":"1|2|0","winner":5})").ok);
  px = paint();
  EXPECT_EQ(text_band(px, 1).count(0xFFFFFF), 0u);
  EXPECT_TRUE(text_band(px, 2).count(0xFFFFFF));
  // One vote of three is a bar of 80 pixels, so the column at x0 + 40 lies inside the bars of both
  // options with votes.
  EXPECT_TRUE(has_bar(px, 1, x0 + 40));
  // The bar is blended with the box behind it, so the check compares its blue with its green and
  // not with an exact colour.
  const uint32_t top_bar = px[size_t(bar_row(2)) * W + size_t(x0 + 40)];
  EXPECT_GT(top_bar & 0xFF, (top_bar >> 8) & 0xFF);
  // A declared winner's bar is green-tinted and its row white.
  ASSERT_TRUE(send(R"({"cmd":"chat_poll","options":"a|b|c","votes":"1|2|0","winner":0})").ok);
  px = paint();
  // Option 1 has 1 vote against 2, yet its row is the white one: a declared winner goes before the
  // top count.
  EXPECT_TRUE(text_band(px, 1).count(0xFFFFFF));
  EXPECT_EQ(text_band(px, 2).count(0xFFFFFF), 0u);
  const uint32_t win = px[size_t(bar_row(1)) * W + size_t(x0 + 40)],
                 other = px[size_t(bar_row(2)) * W + size_t(x0 + 40)];
  EXPECT_GT((win >> 8) & 0xFF, win & 0xFF);
  EXPECT_GT(other & 0xFF, (other >> 8) & 0xFF);

  // No votes: no bars and every row grey, but for the declared winner's.
  ASSERT_TRUE(send(R"({"cmd":"chat_poll","options":"a|b|c","winner":1})").ok);
  px = paint();
  for (int i = 1; i <= 3; ++i) EXPECT_FALSE(has_bar(px, i, x0 + 200)) << i;
  EXPECT_EQ(text_band(px, 1).count(0xFFFFFF), 0u);
  EXPECT_TRUE(text_band(px, 1).count(0xB4B4C8));
  EXPECT_TRUE(text_band(px, 2).count(0xFFFFFF));
  EXPECT_TRUE(text_band(px, 3).count(0xB4B4C8));

  // Without options the poll is hidden, and that is no refusal.
  EXPECT_TRUE(send(R"({"cmd":"chat_poll"})").ok);
  // The request also removed the poll shown before it, and nothing else is on screen.
  EXPECT_FALSE(cyc_chat_visible(SDL_GetTicks()));
}

TEST_F(Chat, LabelsAndVisibility) {
  EXPECT_FALSE(cyc_chat_visible(SDL_GetTicks()));
  // An effect without a label draws nothing; one with a label shows its seconds left at the right.
  send(R"({"cmd":"chat_pad","buttons":1,"frames":61})");
  EXPECT_FALSE(cyc_chat_visible(SDL_GetTicks()));
  // Takes a second slot beside the unlabelled effect, which still runs but adds nothing to the box
  // measured below. At 60 frames a second, 61 frames round up to 2 seconds.
  send(R"({"cmd":"chat_pad","buttons":1,"frames":61,"label":"go"})");
  ASSERT_TRUE(cyc_chat_visible(SDL_GetTicks()));
  const Box b = bounds(paint());
  // "go 2s": 5 characters, x = 320 - 6 - 40; the box runs to 320 - 4 from row 2 to 13.
  EXPECT_EQ(b.x0, 320 - 46 - 3);
  EXPECT_EQ(b.x1, 316);
  EXPECT_EQ(b.y0, 2);
  EXPECT_EQ(b.y1, 13);
  // A hidden panel leaves chat lines undrawn.
  send(R"({"cmd":"chat_clear"})");
  send(R"({"cmd":"chat","text":"hi"})");
  EXPECT_TRUE(cyc_chat_visible(SDL_GetTicks()));
  send(R"({"cmd":"chat_config","show":false})");
  EXPECT_FALSE(cyc_chat_visible(SDL_GetTicks()));
}

TEST_F(Chat, LinesFadeOverTheirLastSecond) {
  send(R"({"cmd":"chat","text":"hi","ms":2000})");
  // Read after the send, so it may be slightly later than the line's own start. Later times are
  // passed in as arguments, so the test does not have to wait.
  const uint32_t t = SDL_GetTicks();
  cyc_chat_row rows[16];
  ASSERT_EQ(cyc_chat_panel_rows(t, 320, rows), 1);
  EXPECT_EQ(rows[0].alpha, 255);
  ASSERT_EQ(cyc_chat_panel_rows(t + 1500, 320, rows), 1);
  // With 500 ms of the last 1000 left, alpha is 255 / 2 = 127. One millisecond is about a quarter
  // step, so the tolerance of 3 covers roughly 12 ms between the send and t.
  EXPECT_NEAR(rows[0].alpha, 127, 3);
  EXPECT_EQ(cyc_chat_panel_rows(t + 2000, 320, rows), 0);
}

}  // namespace
