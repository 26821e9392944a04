// The PS2 profile's start-up look: a field of lit columns seen by a slowly drifting camera, a soft
// glow, and a few small blocks floating on sine paths. Every polygon is clipped to the rectangle
// and filled without the anti-aliased fringe, so nothing spills past the window.
#include <imgui.h>
#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

#include "launcher/panels/lng_front.h"

namespace {

constexpr int kGrid = 20;            // cells per side
constexpr float kCell = 0.13f;       // world size of one grid unit
constexpr float kFootprint = 0.78f;  // a column's width in grid units
constexpr float kDistance = 2.6f;
constexpr float kProjection = 1.65f;
constexpr float kNear = 0.05f;
constexpr int kBlocks = 6;
constexpr float kBlockHalf = 0.055f;

struct V3 {
  float x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 unit(V3 a) {
  float l = sqrtf(dot(a, a));
  return l > 0 ? a * (1.0f / l) : a;
}

// A 16-bit hash of a cell and a salt (an integer mix, so the field is the same on every run).
uint32_t cell_hash(int x, int z, uint32_t salt) {
  uint32_t h = (uint32_t)x * 0x8DA6B343u ^ (uint32_t)z * 0xD8163841u ^ salt * 0xCB1AB31Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h & 0xFFFF;
}

struct Column {
  float x0, z0, x1, z1, height, brightness;
};

// Built once on first use and kept for the process.
const std::vector<Column>& field() {
  static const std::vector<Column> columns = [] {
    std::vector<Column> out;
    out.reserve(kGrid * kGrid);
    const float half = kGrid * 0.5f;
    for (int gz = 0; gz < kGrid; gz++)
      for (int gx = 0; gx < kGrid; gx++) {
        float cx = (gx - half + 0.5f) * kCell, cz = (gz - half + 0.5f) * kCell;
        float r = kFootprint * kCell * 0.5f;
        float h = 8.6f * cell_hash(gx, gz, 1) / 65535.0f + 3.3f;
        float b = 0.66f + 0.39f * cell_hash(gx, gz, 2) / 65535.0f;
        out.push_back({cx - r, cz - r, cx + r, cz + r, h * kCell * 0.5f, b});
      }
    return out;
  }();
  return columns;
}

struct Camera {
  V3 eye, right, up, forward;
  ImVec2 centre;
  float half;
  // Camera space, or false when the point is behind the near plane.
  bool project(V3 p, ImVec2* out) const {
    V3 d = p - eye;
    float z = dot(d, forward);
    if (z < kNear) return false;
    float s = kProjection * half / z;
    *out = ImVec2(centre.x + dot(d, right) * s, centre.y - dot(d, up) * s);
    return true;
  }
  float depth(V3 p) const { return dot(p - eye, forward); }
};

Camera camera_at(float time, const ImVec2& tl, const ImVec2& size) {
  float yaw = 0.55f + 0.021f * time;
  float pitch = 0.92f + 0.07f * sinf(0.13f * time);
  float dist = kDistance + 0.12f * sinf(0.09f * time);
  V3 target = {0.0f, 0.3f, 0.0f};
  V3 eye = target + V3{cosf(pitch) * sinf(yaw), sinf(pitch), cosf(pitch) * cosf(yaw)} * dist;
  Camera c;
  c.eye = eye;
  c.forward = unit(target - eye);
  c.right = unit(cross(c.forward, V3{0, 1, 0}));
  c.up = cross(c.right, c.forward);
  c.centre = ImVec2(tl.x + size.x * 0.5f, tl.y + size.y * 0.46f);
  c.half = 0.5f * std::min(size.x, size.y);
  return c;
}

struct Face {
  ImVec2 pts[4];
  float depth;
  uint32_t colour;
  int order;  // ties keep the building order, so a frame is the same every time
};

const V3 kLight = unit(V3{0.93f, -0.31f, 0.17f});

uint32_t shade(V3 base, V3 normal, float brightness, float depth) {
  float lambert = std::max(0.0f, -dot(normal, kLight));
  float k = brightness * (0.38f + 0.62f * lambert);
  float fog = std::clamp((depth - 1.7f) / 2.4f, 0.0f, 0.85f);
  const V3 haze = {0.06f, 0.09f, 0.24f};
  V3 c = base * k * (1 - fog) + haze * fog;
  auto byte = [](float v) { return (int)(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return IM_COL32(byte(c.x), byte(c.y), byte(c.z), 255);
}

// The faces of a box that look at the camera, from its corners projected once: five faces above the
// floor, or all six for a floating block. A box reaching behind the near plane is left out.
void add_box(std::vector<Face>& faces, const Camera& cam, const V3 c[8], const V3 n[3], V3 base, float brightness,
             bool bottom) {
  // Corners: bit 0 x, bit 1 y, bit 2 z.
  static const int kQuads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  ImVec2 screen[8];
  for (int i = 0; i < 8; i++)
    if (!cam.project(c[i], &screen[i])) return;
  for (int i = 0; i < 6; i++) {
    if (i == 2 && !bottom) continue;
    const int* q = kQuads[i];
    const V3 normal = (i & 1) ? n[i / 2] : n[i / 2] * -1;
    const V3 mid = (c[q[0]] + c[q[2]]) * 0.5f;
    if (dot(normal, mid - cam.eye) >= 0) continue;
    Face f;
    for (int k = 0; k < 4; k++) f.pts[k] = screen[q[k]];
    f.depth = cam.depth(mid);
    f.colour = shade(base, normal, brightness, f.depth);
    f.order = (int)faces.size();
    faces.push_back(f);
  }
}

// Clips a convex polygon to the rectangle (one edge at a time) and fills what is left.
void fill_clipped(ImDrawList* dl, const ImVec2* pts, int n, uint32_t colour, const ImVec2& lo, const ImVec2& hi) {
  bool inside_all = true;
  for (int i = 0; i < n && inside_all; i++)
    inside_all = pts[i].x >= lo.x && pts[i].x <= hi.x && pts[i].y >= lo.y && pts[i].y <= hi.y;
  if (inside_all) {
    dl->AddConvexPolyFilled(pts, n, colour);
    return;
  }
  ImVec2 a[64], b[64];
  int count = std::min(n, 56);
  std::copy(pts, pts + count, a);
  for (int edge = 0; edge < 4 && count > 0; edge++) {
    auto inside = [&](const ImVec2& p) {
      switch (edge) {
        case 0:
          return p.x >= lo.x;
        case 1:
          return p.x <= hi.x;
        case 2:
          return p.y >= lo.y;
        default:
          return p.y <= hi.y;
      }
    };
    auto cut = [&](const ImVec2& p, const ImVec2& q) {
      float t;
      if (edge < 2) {
        float x = edge == 0 ? lo.x : hi.x;
        t = (x - p.x) / (q.x - p.x);
        return ImVec2(x, p.y + (q.y - p.y) * t);
      }
      float y = edge == 2 ? lo.y : hi.y;
      t = (y - p.y) / (q.y - p.y);
      return ImVec2(p.x + (q.x - p.x) * t, y);
    };
    int m = 0;
    for (int i = 0; i < count && m < 62; i++) {
      const ImVec2& p = a[i];
      const ImVec2& q = a[(i + 1) % count];
      bool pin = inside(p), qin = inside(q);
      if (pin) b[m++] = p;
      if (pin != qin) b[m++] = cut(p, q);
    }
    count = std::min(m, 62);
    std::copy(b, b + count, a);
  }
  if (count >= 3) dl->AddConvexPolyFilled(a, count, colour);
}

}  // namespace

void draw_ps2_startup_background(ImDrawList* dl, const ImVec2& tl, const ImVec2& size, float time) {
  if (!dl || size.x <= 0 || size.y <= 0) return;
  const ImVec2 br(tl.x + size.x, tl.y + size.y);
  const ImDrawListFlags saved = dl->Flags;
  dl->Flags &= ~(ImDrawListFlags_AntiAliasedFill | ImDrawListFlags_AntiAliasedLines);

  // Night sky: deep blue at the top, a lighter haze towards the horizon.
  const uint32_t top = IM_COL32(3, 5, 18, 255), mid = IM_COL32(14, 22, 58, 255), low = IM_COL32(6, 9, 30, 255);
  const float split = tl.y + size.y * 0.55f;
  dl->AddRectFilledMultiColor(tl, ImVec2(br.x, split), top, top, mid, mid);
  dl->AddRectFilledMultiColor(ImVec2(tl.x, split), br, mid, mid, low, low);

  // The glow: eight concentric circles, each faint, so their overlap fades out from the centre.
  const ImVec2 glow(tl.x + size.x * (0.5f + 0.04f * sinf(0.11f * time)), tl.y + size.y * 0.40f);
  const float glow_r = 0.58f * std::min(size.x, size.y);
  for (int k = 0; k < 8; k++) {
    float r = glow_r * (1.0f - k * 0.115f);
    ImVec2 pts[48];
    for (int i = 0; i < 48; i++) {
      float a = 6.2831853f * i / 48;
      pts[i] = ImVec2(glow.x + cosf(a) * r, glow.y + sinf(a) * r);
    }
    fill_clipped(dl, pts, 48, IM_COL32(120, 150, 255, 9 + k), tl, br);
  }

  const Camera cam = camera_at(time, tl, size);
  thread_local std::vector<Face> faces;
  faces.clear();
  const V3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const V3 column_base = {0.36f, 0.45f, 0.74f};
  for (const Column& col : field()) {
    V3 c[8];
    for (int i = 0; i < 8; i++) c[i] = {i & 1 ? col.x1 : col.x0, i & 2 ? col.height : 0.0f, i & 4 ? col.z1 : col.z0};
    add_box(faces, cam, c, axes, column_base, col.brightness, false);
  }
  // Floating blocks on sine paths, turning slowly.
  const V3 block_base = {0.78f, 0.86f, 1.0f};
  for (int k = 0; k < kBlocks; k++) {
    V3 centre = {0.85f * sinf(0.21f * time + 1.3f * k), 1.05f + 0.2f * sinf(0.37f * time + 2.1f * k),
                 0.85f * cosf(0.17f * time + 0.9f * k)};
    float a = 0.5f * time + k;
    V3 ax = {cosf(a), 0, sinf(a)}, ay = {0, 1, 0}, az = {-sinf(a), 0, cosf(a)};
    V3 c[8];
    for (int i = 0; i < 8; i++)
      c[i] = centre + ax * (i & 1 ? kBlockHalf : -kBlockHalf) + ay * (i & 2 ? kBlockHalf : -kBlockHalf) +
             az * (i & 4 ? kBlockHalf : -kBlockHalf);
    const V3 n[3] = {ax, ay, az};
    add_box(faces, cam, c, n, block_base, 1.0f, true);
  }
  // Back to front; equal depths keep the building order.
  thread_local std::vector<std::pair<float, int>> order;
  order.clear();
  for (const Face& f : faces) order.emplace_back(-f.depth, f.order);
  std::sort(order.begin(), order.end());
  for (const auto& o : order) fill_clipped(dl, faces[o.second].pts, 4, faces[o.second].colour, tl, br);
  dl->Flags = saved;
}

void draw_ps2_header_mark() {
  // Three slanted bars, each a front face with a top and a side bevel, in a 44 by 34 box.
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float heights[3] = {20, 30, 24};
  const float slant = 5, bevel = 3, width = 8, bottom = p.y + 32;
  for (int i = 0; i < 3; i++) {
    const float x = p.x + 1 + 12 * i, top = bottom - heights[i];
    const ImVec2 a(x, bottom), b(x + width, bottom), c(x + width + slant, top), d(x + slant, top);
    const ImVec2 up(bevel, -bevel);
    const ImVec2 front[4] = {a, b, c, d};
    const ImVec2 top_face[4] = {d, c, ImVec2(c.x + up.x, c.y + up.y), ImVec2(d.x + up.x, d.y + up.y)};
    const ImVec2 side[4] = {b, ImVec2(b.x + up.x, b.y + up.y), ImVec2(c.x + up.x, c.y + up.y), c};
    dl->AddConvexPolyFilled(side, 4, kPs2MarkSide);
    dl->AddConvexPolyFilled(top_face, 4, kPs2MarkTop);
    dl->AddConvexPolyFilled(front, 4, kPs2MarkFront);
  }
  ImGui::Dummy(ImVec2(44, 34));
}
