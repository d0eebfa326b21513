// The pictures of the pages' image buttons: 24 x 24 RGBA PNG resources of
// the module, drawn and encoded when the module starts.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "rhino_sdk/rhinoSdk.h"

namespace {

constexpr int kSize = 24;
using Pixel = std::array<std::uint8_t, 4>;
const Pixel kCyan{0, 200, 230, 255}, kRed{220, 30, 30, 255}, kBlue{30, 60, 220, 255}, kGreen{30, 160, 30, 255},
    kBlack{0, 0, 0, 255}, kWhite{255, 255, 255, 255}, kYellow{240, 200, 60, 255}, kGrey{150, 150, 150, 255},
    kDarkGrey{80, 80, 80, 255};

Pixel Mix(const Pixel& a, const Pixel& b, double t) {
  Pixel p;
  for (std::size_t i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(std::lround(a[i] + t * (b[i] - a[i])));
  return p;
}

// Blue, cyan, green, yellow, red: the renderer's hue scale, t in [0, 1].
Pixel Hue(double t) {
  static const Pixel stops[] = {
      {0, 0, 255, 255}, {0, 255, 255, 255}, {0, 255, 0, 255}, {255, 255, 0, 255}, {255, 0, 0, 255}};
  const double s = std::clamp(t, 0.0, 1.0) * 4;
  const int i = std::min(3, static_cast<int>(s));
  return Mix(stops[i], stops[i + 1], s - i);
}

struct Picture {
  std::vector<Pixel> pixels = std::vector<Pixel>(kSize * kSize, Pixel{0, 0, 0, 0});
  void Set(int x, int y, const Pixel& p) {
    if (x >= 0 && y >= 0 && x < kSize && y < kSize) pixels[static_cast<std::size_t>(y * kSize + x)] = p;
  }
  void Line(int x0, int y0, int x1, int y1, const Pixel& p, int width = 1) {
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
      const double t = steps == 0 ? 0 : static_cast<double>(i) / steps;
      const int x = static_cast<int>(std::lround(x0 + t * (x1 - x0))),
                y = static_cast<int>(std::lround(y0 + t * (y1 - y0)));
      for (int d = 0; d < width; ++d) Set(x + d, y, p), Set(x, y + d, p);
    }
  }
  // A quadrilateral filled by rows: corners in order around it.
  void Quad(const int (&c)[4][2], const Pixel& p) {
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        bool inside = false;
        for (int i = 0, j = 3; i < 4; j = i++)
          if ((c[i][1] > y) != (c[j][1] > y) &&
              x < (c[j][0] - c[i][0]) * (y - c[i][1]) / static_cast<double>(c[j][1] - c[i][1]) + c[i][0])
            inside = !inside;
        if (inside) Set(x, y, p);
      }
  }
  void Disc(int cx, int cy, int r, const Pixel& p) {
    for (int y = cy - r; y <= cy + r; ++y)
      for (int x = cx - r; x <= cx + r; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) Set(x, y, p);
  }
  // The edge of [x0, x1] x [y0, y1]; what lies inside stays.
  void Frame(int x0, int y0, int x1, int y1, const Pixel& frame) {
    Line(x0, y0, x1, y0, frame), Line(x0, y1, x1, y1, frame);
    Line(x0, y0, x0, y1, frame), Line(x1, y0, x1, y1, frame);
  }
  // Pixels [x0, x1] x [y0, y1], filled and framed.
  void Box(int x0, int y0, int x1, int y1, const Pixel& fill, const Pixel& frame) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Set(x, y, (x == x0 || x == x1 || y == y0 || y == y1) ? frame : fill);
  }
};

void Axes(Picture& p) {
  p.Line(4, 19, 20, 19, kRed);
  p.Line(4, 19, 4, 3, kBlue);
  p.Line(4, 19, 12, 13, kGreen);
}
void UprightPlane(Picture& p) { p.Quad({{7, 3}, {17, 7}, {17, 21}, {7, 17}}, kCyan); }
void Cross(Picture& p, int size, int cx = 12, int cy = 12) {
  p.Line(cx - size, cy - size, cx + size, cy + size, kRed, 3);
  p.Line(cx - size, cy + size, cx + size, cy - size, kRed, 3);
}
void Plus(Picture& p, int cx, int cy, int size, const Pixel& colour) {
  p.Line(cx - size, cy, cx + size, cy, colour, 3);
  p.Line(cx, cy - size, cx, cy + size, colour, 3);
}
void Arrow(Picture& p, bool right) {
  const int tip = right ? 20 : 3, back = right ? 12 : 11;
  p.Line(right ? 4 : 19, 12, tip, 12, kBlue, 3);
  p.Line(tip, 12, back, 4, kBlue, 3);
  p.Line(tip, 12, back, 20, kBlue, 3);
}
// Part of a circle of radius r, from angle a0 to a1 degrees (clockwise on
// screen), drawn as small discs.
void Arc(Picture& p, int cx, int cy, int r, int a0, int a1, const Pixel& colour) {
  for (int a = a0; a <= a1; a += 3) {
    const double t = a * ON_PI / 180;
    p.Disc(cx + static_cast<int>(std::lround(r * std::cos(t))), cy + static_cast<int>(std::lround(r * std::sin(t))), 1,
           colour);
  }
}
void Folder(Picture& p) {
  p.Box(2, 6, 10, 9, kYellow, kDarkGrey);
  p.Box(2, 8, 21, 20, kYellow, kDarkGrey);
}
void Page(Picture& p, int x0, int y0, int x1, int y1) {
  p.Box(x0, y0, x1, y1, kWhite, kBlack);
  for (int y = y0 + 4; y < y1 - 2; y += 3) p.Line(x0 + 3, y, x1 - 3, y, kGrey);
}
// An eye: the outline of a lens, its iris and pupil.
void Eye(Picture& p) {
  for (int x = 2; x <= 21; ++x) {
    const double u = (x - 11.5) / 9.5;
    const int h = static_cast<int>(std::lround(6 * std::sqrt(std::max(0.0, 1 - u * u))));
    for (int y = 12 - h; y <= 12 + h; ++y) p.Set(x, y, kWhite);
    p.Set(x, 12 - h, kBlack), p.Set(x, 12 + h, kBlack);
  }
  p.Disc(12, 12, 4, kBlue);
  p.Disc(12, 12, 2, kBlack);
}

Picture Draw(UINT id) {
  Picture p;
  switch (id) {
    case 5023:  // a horizontal plane on the axes
      Axes(p);
      p.Quad({{6, 12}, {18, 12}, {22, 7}, {10, 7}}, kCyan);
      break;
    case 5021:  // an upright plane crossed by a line through two points
      Axes(p);
      UprightPlane(p);
      p.Line(2, 16, 22, 8, kRed);
      p.Disc(6, 14, 2, kRed);
      p.Disc(18, 10, 2, kRed);
      break;
    case 5022:  // an upright plane pierced by a line
      Axes(p);
      UprightPlane(p);
      p.Line(1, 12, 23, 12, kRed, 2);
      break;
    case 5024: Cross(p, 7); break;
    case 5025:  // the cross over the letters ALL
      Cross(p, 8);
      p.Line(3, 20, 6, 13, kBlue), p.Line(6, 13, 9, 20, kBlue), p.Line(4, 17, 8, 17, kBlue);
      p.Line(11, 13, 11, 20, kBlue), p.Line(11, 20, 15, 20, kBlue);
      p.Line(17, 13, 17, 20, kBlue), p.Line(17, 20, 21, 20, kBlue);
      break;
    case 5026:  // two circular arrows
      Arc(p, 12, 12, 8, 100, 240, kBlue), Arc(p, 12, 12, 8, 280, 420, kBlue);
      p.Line(16, 21, 12, 18, kBlue, 2), p.Line(8, 3, 12, 6, kBlue, 2);
      break;
    case 5019: Arrow(p, false); break;
    case 5018: Arrow(p, true); break;
    case 5027:  // a plane with the mouse pointer
      p.Quad({{2, 14}, {14, 14}, {20, 8}, {8, 8}}, kCyan);
      p.Quad({{12, 6}, {12, 21}, {16, 17}, {21, 16}}, kWhite);
      p.Line(12, 6, 12, 21, kBlack), p.Line(12, 6, 21, 16, kBlack), p.Line(12, 21, 16, 17, kBlack);
      break;
    case 5029:  // open a project: a folder
      Folder(p);
      p.Quad({{5, 12}, {23, 12}, {20, 20}, {2, 20}}, Mix(kYellow, kWhite, 0.4));
      break;
    case 5030:  // reopen: a folder and a circular arrow
      Folder(p);
      Arc(p, 12, 14, 4, 0, 270, kBlue);
      p.Line(16, 14, 14, 11, kBlue, 2), p.Line(16, 14, 19, 11, kBlue, 2);
      break;
    case 5016:  // add a cloud file: a page and a plus
      Page(p, 3, 2, 15, 21);
      Plus(p, 17, 16, 5, kGreen);
      break;
    case 5017:  // delete a cloud: a page and a cross
      Page(p, 3, 2, 15, 21);
      Cross(p, 4, 17, 16);
      break;
    case 5105:  // import CAD models: a box and an arrow into it
      p.Quad({{4, 10}, {13, 14}, {13, 22}, {4, 18}}, kGrey);
      p.Quad({{13, 14}, {21, 10}, {21, 18}, {13, 22}}, kDarkGrey);
      p.Quad({{4, 10}, {12, 6}, {21, 10}, {13, 14}}, Mix(kGrey, kWhite, 0.5));
      p.Line(12, 0, 12, 8, kBlue, 2), p.Line(12, 8, 8, 4, kBlue, 2), p.Line(12, 8, 16, 4, kBlue, 2);
      break;
    case 5001:  // smaller points
      p.Disc(8, 12, 3, kBlack);
      p.Line(14, 12, 21, 12, kBlue, 3);
      break;
    case 5002:  // larger points
      p.Disc(8, 12, 6, kBlack);
      Plus(p, 18, 12, 4, kBlue);
      break;
    case 5003:  // scanned colours
      p.Disc(9, 9, 6, kRed), p.Disc(15, 9, 6, kGreen), p.Disc(12, 15, 6, kBlue);
      break;
    case 5004:  // intensity: black to white
      for (int x = 2; x <= 21; ++x) p.Line(x, 4, x, 19, Mix(kBlack, kWhite, (x - 2) / 19.0));
      p.Frame(1, 3, 22, 20, kDarkGrey);
      break;
    case 5005:  // height tints
      for (int y = 3; y <= 20; ++y) p.Line(3, y, 20, y, Hue((20 - y) / 17.0));
      break;
    case 5114:  // edge enhancement: a shaded shape with dark edges
      p.Box(4, 4, 19, 19, kGrey, kBlack);
      p.Box(5, 5, 18, 18, Mix(kGrey, kWhite, 0.3), kDarkGrey);
      p.Line(4, 4, 19, 19, kBlack, 2);
      break;
    case 5020:  // the colour bar
      for (int y = 3; y <= 20; ++y) p.Line(8, y, 14, y, Hue((20 - y) / 17.0));
      p.Frame(7, 2, 15, 21, kBlack);
      for (int y = 4; y <= 20; y += 4) p.Line(16, y, 19, y, kBlack);
      break;
    case 5028:  // copy settings: two pages
      Page(p, 2, 2, 13, 16);
      Page(p, 9, 7, 21, 21);
      break;
    case 5012:  // every layer visible
      Eye(p);
      break;
    case 5013:  // visibility inverted: the eye, half in shade
      Eye(p);
      for (int y = 0; y < kSize; ++y)
        for (int x = 12; x < kSize; ++x) {
          Pixel& q = p.pixels[static_cast<std::size_t>(y * kSize + x)];
          if (q[3] != 0) q = Mix(q, kBlack, 0.6);
        }
      p.Line(3, 21, 21, 3, kRed, 2);
      break;
    default: break;
  }
  return p;
}

std::uint32_t Crc(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body) {
  Put32(out, static_cast<std::uint32_t>(body.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, Crc(out.data() + start, out.size() - start));
}

// An 8-bit RGBA PNG whose image data is one stored (uncompressed) deflate block.
std::vector<std::uint8_t> EncodePng(const Picture& picture) {
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < kSize; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < kSize; ++x) {
      const Pixel& p = picture.pixels[static_cast<std::size_t>(y * kSize + x)];
      raw.insert(raw.end(), p.begin(), p.end());
    }
  }
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
  std::vector<std::uint8_t> zlib{0x78, 0x01, 0x01};
  const auto length = static_cast<std::uint16_t>(raw.size());
  zlib.push_back(static_cast<std::uint8_t>(length & 0xFF)), zlib.push_back(static_cast<std::uint8_t>(length >> 8));
  zlib.push_back(static_cast<std::uint8_t>(~length & 0xFF)),
      zlib.push_back(static_cast<std::uint8_t>((~length >> 8) & 0xFF));
  zlib.insert(zlib.end(), raw.begin(), raw.end());
  Put32(zlib, (b << 16) | a);

  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  Put32(header, kSize), Put32(header, kSize);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", zlib);
  Chunk(png, "IEND", {});
  return png;
}

[[maybe_unused]] const bool images_registered = [] {
  // Section page 5018-5027; File page 5029, 5030, 5016, 5017, 5105; View page
  // 5001-5005, 5114, 5020, 5028; Layer page 5012, 5013.
  for (UINT id : {5018u, 5019u, 5021u, 5022u, 5023u, 5024u, 5025u, 5026u, 5027u, 5029u, 5030u, 5016u,
                  5017u, 5105u, 5001u, 5002u, 5003u, 5004u, 5005u, 5114u, 5020u, 5028u, 5012u, 5013u})
    RegisterResource(L"PNG", id, EncodePng(Draw(id)));
  return true;
}();

}  // namespace
