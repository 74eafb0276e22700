// Draws the title picture of the graphic screen and stores it as the IFF
// ILBM file the player carries. The player's memory plan depends on the
// file's exact size and chunk offsets, so the picture is written with a
// fixed chunk layout and its BODY is compressed to an exact byte count.
//
// Usage: make_title_picture OUTPUT.iff [--ppm PREVIEW.ppm]
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/font8x8.h"

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int PLANES = 4;
constexpr int ROW_BYTES = WIDTH / 8;

constexpr std::size_t FILE_SIZE = 47430;
constexpr std::size_t DPPS_SIZE = 110;
constexpr std::size_t TINY_SIZE = 1675;
constexpr std::size_t BODY_SIZE = 45267;
constexpr int COLOUR_RANGES = 16;

using Rgb = std::array<std::uint8_t, 3>;
const std::array<Rgb, 16> PALETTE = {{
    {0x00, 0x1B, 0x2F}, {0x00, 0x27, 0x43}, {0x07, 0x37, 0x57}, {0x07, 0x4B, 0x6B},
    {0x0F, 0x5B, 0x7F}, {0x13, 0x6F, 0x93}, {0x1B, 0x83, 0xA7}, {0x27, 0x9B, 0xBB},
    {0x2F, 0xB3, 0xCF}, {0x3B, 0xCB, 0xE3}, {0x4B, 0xE3, 0xF7}, {0x57, 0xFF, 0x57},
    {0xFF, 0x57, 0x57}, {0x63, 0x1B, 0x00}, {0x00, 0xAB, 0x00}, {0xFF, 0xFF, 0xFF},
}};

// Colour 0 is the dark background the displays erase to; 1-10 rise from it
// in a blue ramp.
constexpr std::uint8_t DARK = 0;
constexpr std::uint8_t LIME = 11;
constexpr std::uint8_t WHITE = 15;

struct Area {
  int x0, y0, x1, y1;  // inclusive
};

// Where the player draws during playback; the picture keeps these colour 0.
constexpr Area CHANNEL_SCOPES[4] = {{8, 139, 135, 244}, {168, 139, 295, 244}, {344, 139, 471, 244}, {504, 139, 631, 244}};
constexpr Area OUTPUT_SCOPE = {64, 276, 575, 359};
constexpr Area ANALYSER = {136, 391, 503, 479};
constexpr Area LEFT_METER = {0, 391, 31, 479};
constexpr Area RIGHT_METER = {608, 391, 639, 479};
constexpr Area FIRST_ERASE = {0, 0, 7, 0};
// The status numbers in character row 15 (two digits at columns 22, 47, 67),
// with the dark box the picture puts around each.
constexpr int STATUS_COLUMNS[3] = {22, 47, 67};
constexpr int STATUS_Y = 120;
Area StatusBox(int i) { return {STATUS_COLUMNS[i] * 8 - 4, STATUS_Y - 2, STATUS_COLUMNS[i] * 8 + 19, STATUS_Y + 9}; }

// ---- Canvas -------------------------------------------------------------------

class Canvas {
 public:
  Canvas() : pixels_(static_cast<std::size_t>(WIDTH) * HEIGHT, DARK) {}
  std::uint8_t Get(int x, int y) const { return pixels_[Index(x, y)]; }
  void Set(int x, int y, std::uint8_t c) {
    if (x >= 0 && x < WIDTH && y >= 0 && y < HEIGHT) pixels_[Index(x, y)] = c;
  }
  void Fill(const Area& a, std::uint8_t c) {
    for (int y = a.y0; y <= a.y1; ++y)
      for (int x = a.x0; x <= a.x1; ++x) Set(x, y, c);
  }

 private:
  static std::size_t Index(int x, int y) { return static_cast<std::size_t>(y) * WIDTH + static_cast<std::size_t>(x); }
  std::vector<std::uint8_t> pixels_;
};

// A 4x4 ordered dither: a mix of two colours that repeats every four pixels
// across a row, so that a row of it packs into one repeated byte per plane.
constexpr int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

std::uint8_t Dither(int x, int y, double level, std::uint8_t low, std::uint8_t high) {
  return level * 16 > BAYER[y & 3][x & 3] + 0.5 ? high : low;
}

// A colour between two ramp steps for a position 0..1, dithered.
std::uint8_t Ramp(int x, int y, double t, int from, int to) {
  const double v = from + (to - from) * std::clamp(t, 0.0, 1.0);
  const int base = static_cast<int>(v);
  return Dither(x, y, v - base, static_cast<std::uint8_t>(base), static_cast<std::uint8_t>(std::min(base + 1, 10)));
}

// ---- Text ---------------------------------------------------------------------

// The characters the labels need beyond ASCII, drawn in the same style.
const std::array<std::uint8_t, 8> SMALL_A_UMLAUT = {0x6C, 0x00, 0x78, 0x0C, 0x7C, 0xCC, 0x7C, 0x00};

std::array<std::uint8_t, 8> GlyphRows(char ch) {
  if (ch == '\x84') return SMALL_A_UMLAUT;
  std::array<std::uint8_t, 8> rows{};
  const auto code = static_cast<unsigned char>(ch);
  if (code < 128)
    for (int r = 0; r < 8; ++r) rows[r] = platform::FONT_8X8[code * 8 + r];
  return rows;
}

// Text as a bitmap of 8x8 cells.
struct Bitmap {
  int width = 0, height = 0;
  std::vector<bool> bits;
  bool At(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && bits[static_cast<std::size_t>(y * width + x)];
  }
};

Bitmap TextBitmap(const std::string& text) {
  Bitmap b{static_cast<int>(text.size()) * 8, 8, {}};
  b.bits.assign(static_cast<std::size_t>(b.width * b.height), false);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto rows = GlyphRows(text[i]);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        b.bits[static_cast<std::size_t>(y * b.width + static_cast<int>(i) * 8 + x)] = (rows[y] >> (7 - x)) & 1;
  }
  return b;
}

// Scale3x: triples a bitmap and rounds off its stair steps, so the large
// lettering gets smooth diagonals instead of square blocks.
Bitmap Scale3x(const Bitmap& s) {
  Bitmap d{s.width * 3, s.height * 3, {}};
  d.bits.assign(static_cast<std::size_t>(d.width * d.height), false);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      const bool a = s.At(x - 1, y - 1), b = s.At(x, y - 1), c = s.At(x + 1, y - 1);
      const bool dd = s.At(x - 1, y), e = s.At(x, y), f = s.At(x + 1, y);
      const bool g = s.At(x - 1, y + 1), h = s.At(x, y + 1), i = s.At(x + 1, y + 1);
      bool out[9] = {e, e, e, e, e, e, e, e, e};
      if (b != h && dd != f) {
        out[0] = dd == b ? dd : e;
        out[1] = (dd == b && e != c) || (b == f && e != a) ? b : e;
        out[2] = b == f ? f : e;
        out[3] = (dd == b && e != g) || (dd == h && e != a) ? dd : e;
        out[5] = (b == f && e != i) || (h == f && e != c) ? f : e;
        out[6] = dd == h ? dd : e;
        out[7] = (dd == h && e != i) || (h == f && e != g) ? h : e;
        out[8] = h == f ? f : e;
      }
      for (int k = 0; k < 9; ++k)
        d.bits[static_cast<std::size_t>((y * 3 + k / 3) * d.width + x * 3 + k % 3)] = out[k];
    }
  }
  return d;
}

int TextWidth(const std::string& text) { return static_cast<int>(text.size()) * 8 - 2; }

// A label: the text with a one-pixel shadow to the lower right.
void Label(Canvas& c, int x, int y, const std::string& text, std::uint8_t colour, std::uint8_t shadow) {
  const Bitmap b = TextBitmap(text);
  for (int pass = 0; pass < 2; ++pass)
    for (int v = 0; v < b.height; ++v)
      for (int u = 0; u < b.width; ++u)
        if (b.At(u, v)) c.Set(x + u + (pass ? 0 : 1), y + v + (pass ? 0 : 1), pass ? colour : shadow);
}

void CentredLabel(Canvas& c, int centreX, int y, const std::string& text, std::uint8_t colour, std::uint8_t shadow) {
  Label(c, centreX - TextWidth(text) / 2, y, text, colour, shadow);
}

// ---- Artwork ------------------------------------------------------------------

constexpr int PANEL_TOP = 112;

// The control panel behind the displays: a dithered blue that darkens
// downwards, under a bright rim.
void DrawPanel(Canvas& c) {
  for (int y = PANEL_TOP; y < HEIGHT; ++y) {
    const double t = static_cast<double>(y - PANEL_TOP) / (HEIGHT - PANEL_TOP);
    for (int x = 0; x < WIDTH; ++x) c.Set(x, y, Ramp(x, y, t, 5, 2));
  }
  const std::uint8_t rim[] = {2, 8, 10, 7, 6};
  for (int i = 0; i < 5; ++i) c.Fill({0, PANEL_TOP + i, WIDTH - 1, PANEL_TOP + i}, rim[i]);
}

// A window sunk into the panel: colour 0 inside, a two-pixel bevel that is
// dark above and left, light below and right.
void SunkenWindow(Canvas& c, const Area& a) {
  const std::uint8_t darkOuter = 2, darkInner = 1, lightOuter = 9, lightInner = 7;
  for (int ring = 2; ring >= 1; --ring) {
    const std::uint8_t dark = ring == 2 ? darkOuter : darkInner;
    const std::uint8_t light = ring == 2 ? lightOuter : lightInner;
    const Area r{a.x0 - ring, a.y0 - ring, a.x1 + ring, a.y1 + ring};
    c.Fill({r.x0, r.y0, r.x1, r.y0}, dark);
    c.Fill({r.x0, r.y0, r.x0, r.y1}, dark);
    c.Fill({r.x0, r.y1, r.x1, r.y1}, light);
    c.Fill({r.x1, r.y0, r.x1, r.y1}, light);
  }
  c.Fill(a, DARK);
}

// The name of the program, three times the text size, with a chrome
// gradient from white down through the blue ramp, a drop shadow and a faint
// glow that fades into the background.
void DrawLogo(Canvas& c) {
  const Bitmap logo = Scale3x(TextBitmap("TONVALA"));
  const int inkWidth = logo.width - 6;
  const int x0 = 216 + (200 - inkWidth) / 2, y0 = 1;
  constexpr int GLOW = 5;
  for (int y = 0; y <= 23; ++y) {
    for (int x = x0 - GLOW; x < x0 + inkWidth + GLOW; ++x) {
      int nearest = GLOW * GLOW + 1;
      for (int v = -GLOW; v <= GLOW; ++v)
        for (int u = -GLOW; u <= GLOW; ++u)
          if (logo.At(x - x0 + u, y - y0 + v)) nearest = std::min(nearest, u * u + v * v);
      if (nearest <= GLOW * GLOW) c.Set(x, y, Ramp(x, y, std::sqrt(nearest) / GLOW, 4, 0));
    }
  }
  const std::uint8_t shade[21] = {15, 15, 10, 10, 10, 9, 9, 9, 8, 8, 8, 7, 7, 7, 6, 6, 6, 5, 5, 4, 4};
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < logo.width; ++x)
      if (logo.At(x, y)) c.Set(x0 + x + 2, y0 + y + 2, 1);
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < logo.width; ++x)
      if (logo.At(x, y)) c.Set(x0 + x, y0 + y, shade[y]);
}

// Thin lines to both sides of the name that fade out towards the edges.
void DrawHeaderLines(Canvas& c) {
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i < 192; ++i) {
      const int x = side == 0 ? 215 - i : 424 + i;
      const double t = i / 191.0;
      c.Set(x, 12, Ramp(x, 12, t, 8, 0));
      c.Set(x, 14, Ramp(x, 14, t, 4, 0));
    }
  }
}

// Behind the module's title and sample names: a faint graticule of dots and
// a faint wave, both one step above the background so text stays clear.
void DrawTextBackground(Canvas& c) {
  for (int y = 32; y < PANEL_TOP - 4; y += 16)
    for (int x = 8; x < WIDTH; x += 16) c.Set(x, y, 1);
  for (int x = 0; x < WIDTH; ++x) {
    const double phase = 2 * std::numbers::pi * x / WIDTH;
    const int y = 64 + static_cast<int>(std::lround(26 * std::sin(2 * phase) * std::cos(phase / 2)));
    c.Set(x, y, 1);
    c.Set(x, y + 1, 1);
  }
}

void DrawStatusRow(Canvas& c) {
  const char* labels[3] = {"L\x84nge", "Position", "Zeile"};
  for (int i = 0; i < 3; ++i) {
    const Area box = StatusBox(i);
    SunkenWindow(c, box);
    Label(c, box.x0 - 6 - TextWidth(labels[i]), STATUS_Y, labels[i], WHITE, 1);
  }
}

// Small marks beside a scope window that point at the row silence draws on.
void ZeroLineMarks(Canvas& c, const Area& a, int y) {
  for (int d = 0; d < 3; ++d) {
    for (int k = d - 2; k <= 2 - d; ++k) {
      c.Set(a.x0 - 6 + d, y + k, LIME);
      c.Set(a.x1 + 6 - d, y + k, LIME);
    }
  }
}

// A screw head: a lit disc with a dark slot.
void Screw(Canvas& c, int cx, int cy) {
  for (int y = -3; y <= 3; ++y) {
    for (int x = -3; x <= 3; ++x) {
      const int d2 = x * x + y * y;
      if (d2 > 10) continue;
      c.Set(cx + x, cy + y, d2 > 5 ? (x + y > 0 ? 2 : 8) : (x == y ? 1 : 6));
    }
  }
}

// A small lit lamp in front of a label.
void Lamp(Canvas& c, int x, int y) {
  c.Fill({x + 1, y, x + 3, y + 4}, LIME);
  c.Fill({x, y + 1, x + 4, y + 3}, LIME);
  c.Set(x + 1, y + 1, WHITE);
}

void DrawChannelScopes(Canvas& c) {
  for (int i = 0; i < 4; ++i) {
    const Area& a = CHANNEL_SCOPES[i];
    SunkenWindow(c, a);
    ZeroLineMarks(c, a, 192);
    const std::string label = "Kanal " + std::to_string(i + 1);
    const int centre = (a.x0 + a.x1 + 1) / 2 + 5;
    CentredLabel(c, centre, 251, label, 10, 1);
    Lamp(c, centre - TextWidth(label) / 2 - 10, 252);
  }
}

// The output scope's label sits above it, between the middle channel windows.
void DrawOutputScope(Canvas& c) {
  SunkenWindow(c, OUTPUT_SCOPE);
  ZeroLineMarks(c, OUTPUT_SCOPE, 318);
  CentredLabel(c, 320, 263, "Ausgang", 10, 1);
}

// A round speaker grille: rows of small holes inside a ring.
void SpeakerGrille(Canvas& c, int cx, int cy, int radius) {
  for (int y = cy - radius - 2; y <= cy + radius + 2; ++y) {
    for (int x = cx - radius - 2; x <= cx + radius + 2; ++x) {
      const int dx = x - cx, dy = y - cy, d2 = dx * dx + dy * dy;
      if (d2 > (radius + 2) * (radius + 2)) continue;
      if (d2 > radius * radius) {
        c.Set(x, y, dx + dy < 0 ? 2 : 8);  // the rim: shaded above left, lit below right
      } else {
        const int gx = ((x - cx) % 4 + 4) % 4, gy = ((y - cy) % 4 + 4) % 4;
        c.Set(x, y, gx < 2 && gy < 2 ? 0 : 4);
      }
    }
  }
}

// The analyser's bars stand on the bottom edge; its window and the meters'
// windows have their labels above them, and speaker grilles fill the space
// between meters and analyser.
void DrawAnalyser(Canvas& c) {
  SunkenWindow(c, ANALYSER);
  SunkenWindow(c, LEFT_METER);
  SunkenWindow(c, RIGHT_METER);
  CentredLabel(c, 320, 378, "Oktaven", 10, 1);
  Label(c, 13, 378, "L", 10, 1);
  Label(c, 621, 378, "R", 10, 1);
  for (int k = 0; k <= 8; ++k) {
    const int y = ANALYSER.y1 - 11 * k;
    const int length = k % 4 == 0 ? 5 : 3;
    c.Fill({LEFT_METER.x1 + 4, y, LEFT_METER.x1 + 3 + length, y}, 8);
    c.Fill({RIGHT_METER.x0 - 3 - length, y, RIGHT_METER.x0 - 4, y}, 8);
    c.Fill({ANALYSER.x0 - 3 - length, y, ANALYSER.x0 - 4, y}, 8);
    c.Fill({ANALYSER.x1 + 4, y, ANALYSER.x1 + 3 + length, y}, 8);
  }
  SpeakerGrille(c, 84, 435, 38);
  SpeakerGrille(c, 556, 435, 38);
}

void DrawHeaderTexts(Canvas& c) {
  Label(c, 24, 1, "MOD-Spieler", 6, 1);
  Label(c, 616 - TextWidth("4 Kan\x84le Stereo"), 1, "4 Kan\x84le Stereo", 6, 1);
}

Canvas DrawPicture() {
  Canvas c;
  DrawLogo(c);
  DrawHeaderLines(c);
  DrawHeaderTexts(c);
  DrawTextBackground(c);
  DrawPanel(c);
  DrawStatusRow(c);
  DrawChannelScopes(c);
  DrawOutputScope(c);
  DrawAnalyser(c);
  for (int x : {12, 627}) {
    Screw(c, x, 124);
    Screw(c, x, 266);
  }
  return c;
}

// The player erases to colour 0 and draws its traces and bars on it; a
// picture that breaks this must not be written.
void CheckDarkAreas(const Canvas& c) {
  std::vector<Area> areas(std::begin(CHANNEL_SCOPES), std::end(CHANNEL_SCOPES));
  areas.insert(areas.end(), {OUTPUT_SCOPE, ANALYSER, LEFT_METER, RIGHT_METER, FIRST_ERASE});
  for (int i = 0; i < 3; ++i) areas.push_back(StatusBox(i));
  for (const Area& a : areas)
    for (int y = a.y0; y <= a.y1; ++y)
      for (int x = a.x0; x <= a.x1; ++x)
        if (c.Get(x, y) != DARK) throw std::runtime_error("display area not dark at " + std::to_string(x) + "," + std::to_string(y));
}

// ---- ByteRun1 -------------------------------------------------------------------

// One run of a compressed row: `literal` copies `bytes`, otherwise bytes[0]
// is repeated `length` times.
struct Run {
  bool literal;
  std::vector<std::uint8_t> bytes;
  int length;
  std::size_t Size() const { return literal ? bytes.size() + 1 : 2; }
};
using RunRow = std::vector<Run>;

// Repeats of three or more become replicate runs, pairs too where no literal
// is open; everything else collects into literal runs.
RunRow EncodeRow(const std::vector<std::uint8_t>& row) {
  RunRow runs;
  std::size_t i = 0;
  while (i < row.size()) {
    std::size_t n = 1;
    while (i + n < row.size() && row[i + n] == row[i] && n < 128) ++n;
    const bool literalOpen = !runs.empty() && runs.back().literal && runs.back().bytes.size() < 128;
    if (n >= 3 || (n == 2 && !literalOpen)) {
      runs.push_back({false, {row[i]}, static_cast<int>(n)});
      i += n;
    } else {
      if (!literalOpen) runs.push_back({true, {}, 0});
      runs.back().bytes.push_back(row[i]);
      ++i;
    }
  }
  return runs;
}

std::size_t Size(const std::vector<RunRow>& rows) {
  std::size_t total = 0;
  for (const auto& row : rows)
    for (const auto& run : row) total += run.Size();
  return total;
}

// Splits literal runs of a row into single bytes while `extra` lasts: each
// split costs one control byte.
void SplitLiterals(RunRow& row, long& extra) {
  for (std::size_t i = 0; i < row.size() && extra > 0; ++i) {
    while (row[i].literal && row[i].bytes.size() > 1 && extra > 0) {
      row.insert(row.begin() + static_cast<long>(i) + 1, Run{true, {row[i].bytes.back()}, 0});
      row[i].bytes.pop_back();
      --extra;
    }
  }
}

// Spells replicate runs out as literals (n - 1 bytes more each) and splits
// them; the last one may overshoot, which `extra` then shows as negative.
void SpellOutReplicates(RunRow& row, long& extra) {
  for (std::size_t i = 0; i < row.size() && extra > 0; ++i) {
    if (row[i].literal) continue;
    extra -= row[i].length - 1;
    row[i] = {true, std::vector<std::uint8_t>(static_cast<std::size_t>(row[i].length), row[i].bytes[0]), 0};
    SplitLiterals(row, extra);
  }
}

// Joins neighbouring literal runs, one control byte less each.
void JoinLiterals(RunRow& row, long& extra) {
  for (std::size_t i = 0; i + 1 < row.size() && extra < 0;) {
    if (row[i].literal && row[i + 1].literal && row[i].bytes.size() + row[i + 1].bytes.size() <= 128) {
      row[i].bytes.insert(row[i].bytes.end(), row[i + 1].bytes.begin(), row[i + 1].bytes.end());
      row.erase(row.begin() + static_cast<long>(i) + 1);
      ++extra;
    } else {
      ++i;
    }
  }
}

// Makes the encoding exactly `extra` bytes longer without changing what it
// decodes to.
void Inflate(std::vector<RunRow>& rows, long extra) {
  for (auto& row : rows) SplitLiterals(row, extra);
  for (auto& row : rows) SpellOutReplicates(row, extra);
  for (auto& row : rows) JoinLiterals(row, extra);
  if (extra != 0) throw std::runtime_error("cannot reach the exact compressed size");
}

std::vector<std::uint8_t> Serialise(const std::vector<RunRow>& rows) {
  std::vector<std::uint8_t> out;
  for (const auto& row : rows) {
    for (const auto& run : row) {
      if (run.literal) {
        out.push_back(static_cast<std::uint8_t>(run.bytes.size() - 1));
        out.insert(out.end(), run.bytes.begin(), run.bytes.end());
      } else {
        out.push_back(static_cast<std::uint8_t>(1 - run.length));
        out.push_back(run.bytes[0]);
      }
    }
  }
  return out;
}

// Plane rows of an image, in ILBM order: per picture row plane 0 first.
std::vector<std::vector<std::uint8_t>> PlaneRows(const Canvas& c, int width, int height, int step) {
  std::vector<std::vector<std::uint8_t>> rows;
  for (int y = 0; y < height; ++y) {
    for (int p = 0; p < PLANES; ++p) {
      std::vector<std::uint8_t> row(static_cast<std::size_t>(width / 8), 0);
      for (int x = 0; x < width; ++x)
        if ((c.Get(x * step, y * step) >> p) & 1) row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

// Compresses plane rows to exactly `target` bytes, or returns nothing when
// even the tightest encoding is longer.
std::vector<std::uint8_t> CompressTo(const std::vector<std::vector<std::uint8_t>>& planeRows, std::size_t target) {
  std::vector<RunRow> runs;
  for (const auto& row : planeRows) runs.push_back(EncodeRow(row));
  const std::size_t natural = Size(runs);
  std::cout << "rows compress to " << natural << " bytes, stored in " << target << "\n";
  if (natural > target) return {};
  Inflate(runs, static_cast<long>(target - natural));
  return Serialise(runs);
}

// The thumbnail: the picture sampled down, in the largest size whose
// compressed rows fit the thumbnail chunk.
std::vector<std::uint8_t> Thumbnail(const Canvas& c) {
  for (int step : {8, 10, 16}) {
    const int w = WIDTH / step, h = HEIGHT / step;
    std::vector<std::uint8_t> data = CompressTo(PlaneRows(c, w, h, step), TINY_SIZE - 4);
    if (data.empty()) continue;
    std::vector<std::uint8_t> chunk = {static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w),
                                       static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h)};
    chunk.insert(chunk.end(), data.begin(), data.end());
    return chunk;
  }
  throw std::runtime_error("no thumbnail fits");
}

// ---- IFF ----------------------------------------------------------------------------

void PutWord(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
void PutLong(std::vector<std::uint8_t>& out, std::size_t v) {
  PutWord(out, static_cast<unsigned>(v >> 16) & 0xFFFF);
  PutWord(out, static_cast<unsigned>(v) & 0xFFFF);
}

void Chunk(std::vector<std::uint8_t>& out, const char* name, const std::vector<std::uint8_t>& data) {
  out.insert(out.end(), name, name + 4);
  PutLong(out, data.size());
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() & 1) out.push_back(0);
}

std::vector<std::uint8_t> BitmapHeader() {
  std::vector<std::uint8_t> d;
  PutWord(d, WIDTH);
  PutWord(d, HEIGHT);
  PutWord(d, 0);  // origin
  PutWord(d, 0);
  d.push_back(PLANES);
  d.push_back(0);  // no mask
  d.push_back(1);  // ByteRun1
  d.push_back(0);
  PutWord(d, 15);  // transparent colour
  d.push_back(1);  // aspect 1:1
  d.push_back(1);
  PutWord(d, WIDTH);  // page
  PutWord(d, HEIGHT);
  return d;
}

std::vector<std::uint8_t> ColourMap() {
  std::vector<std::uint8_t> d;
  for (const Rgb& rgb : PALETTE) d.insert(d.end(), rgb.begin(), rgb.end());
  return d;
}

// The paint program's page settings; readers skip it. Page and screen size
// and the plane count, the rest left at zero.
std::vector<std::uint8_t> PageSettings() {
  std::vector<std::uint8_t> d;
  for (unsigned v : {unsigned{WIDTH}, unsigned{HEIGHT}, unsigned{WIDTH}, unsigned{HEIGHT}, unsigned{PLANES}}) PutWord(d, v);
  d.resize(DPPS_SIZE, 0);
  return d;
}

// Colour cycling ranges, all switched off; the first spans the blue ramp.
std::vector<std::uint8_t> ColourRange(int index) {
  std::vector<std::uint8_t> d;
  PutWord(d, 0);       // pad
  PutWord(d, 0x0AAA);  // rate: 60 steps per second
  PutWord(d, 0);       // inactive
  d.push_back(index == 0 ? 1 : 0);
  d.push_back(index == 0 ? 10 : 0);
  return d;
}

std::vector<std::uint8_t> PictureFile(const Canvas& c) {
  const std::vector<std::uint8_t> body = CompressTo(PlaneRows(c, WIDTH, HEIGHT, 1), BODY_SIZE);
  if (body.empty()) throw std::runtime_error("the picture does not compress into the body; simplify it");
  std::vector<std::uint8_t> form = {'I', 'L', 'B', 'M'};
  Chunk(form, "BMHD", BitmapHeader());
  Chunk(form, "CMAP", ColourMap());
  Chunk(form, "DPPS", PageSettings());
  for (int i = 0; i < COLOUR_RANGES; ++i) Chunk(form, "CRNG", ColourRange(i));
  Chunk(form, "TINY", Thumbnail(c));
  Chunk(form, "BODY", body);
  std::vector<std::uint8_t> file;
  Chunk(file, "FORM", form);
  if (file.size() != FILE_SIZE) throw std::runtime_error("file size " + std::to_string(file.size()));
  return file;
}

// The player finds CMAP and BODY by scanning for their names, so no chunk
// before them may hold those bytes; and the BODY must give back the picture.
void Verify(const std::vector<std::uint8_t>& file, const Canvas& c) {
  auto find = [&file](const char* name, std::size_t from) {
    return std::search(file.begin() + static_cast<long>(from), file.end(), name, name + 4) - file.begin();
  };
  if (find("CMAP", 0) != 40 || find("BODY", 48) != 2154) throw std::runtime_error("a chunk name occurs too early");
  std::vector<std::uint8_t> decoded;
  for (std::size_t at = 2162; at < 2162 + BODY_SIZE;) {
    const auto n = static_cast<std::int8_t>(file[at++]);
    if (n >= 0) {
      decoded.insert(decoded.end(), file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + n + 1);
      at += static_cast<std::size_t>(n) + 1;
    } else {
      decoded.insert(decoded.end(), static_cast<std::size_t>(1 - n), file[at++]);
    }
  }
  std::vector<std::uint8_t> expected;
  for (const auto& row : PlaneRows(c, WIDTH, HEIGHT, 1)) expected.insert(expected.end(), row.begin(), row.end());
  if (decoded != expected) throw std::runtime_error("the body does not decode to the picture");
}

void WritePreview(const Canvas& c, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << WIDTH << ' ' << HEIGHT << "\n255\n";
  for (int y = 0; y < HEIGHT; ++y)
    for (int x = 0; x < WIDTH; ++x) out.write(reinterpret_cast<const char*>(PALETTE[c.Get(x, y)].data()), 3);
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  std::string output, preview;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--ppm" && i + 1 < argc) {
      preview = argv[++i];
    } else if (output.empty() && arg.rfind("--", 0) != 0) {
      output = arg;
    } else {
      output.clear();
      break;
    }
  }
  if (output.empty()) {
    std::cerr << "usage: make_title_picture OUTPUT.iff [--ppm PREVIEW.ppm]\n";
    return 2;
  }
  try {
    const Canvas picture = DrawPicture();
    CheckDarkAreas(picture);
    const std::vector<std::uint8_t> file = PictureFile(picture);
    Verify(file, picture);
    std::ofstream out(output, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out) throw std::runtime_error("cannot write " + output);
    if (!preview.empty()) WritePreview(picture, preview);
  } catch (const std::exception& e) {
    std::cerr << "make_title_picture: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
