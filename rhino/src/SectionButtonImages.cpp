// The Section page's button pictures: 24 x 24 RGBA PNG resources of the
// module, drawn and encoded when the module starts.
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "rhino_sdk/rhinoSdk.h"

namespace {

// Every picture is kSize × kSize pixels, stored row by row from the top with y growing downward.
constexpr int kSize = 24;
using Pixel = std::array<std::uint8_t, 4>;
const Pixel kCyan{0, 200, 230, 255}, kRed{220, 30, 30, 255}, kBlue{30, 60, 220, 255}, kGreen{30, 160, 30, 255},
    kBlack{0, 0, 0, 255}, kWhite{255, 255, 255, 255};

struct Picture {
  // Starts fully transparent, so any pixel left undrawn stays see-through.
  std::vector<Pixel> pixels = std::vector<Pixel>(kSize * kSize, Pixel{0, 0, 0, 0});
  void Set(int x, int y, const Pixel& p) {
    // Writes outside the picture are dropped, so shapes near an edge are clipped.
    if (x >= 0 && y >= 0 && x < kSize && y < kSize) pixels[static_cast<std::size_t>(y * kSize + x)] = p;
  }
  void Line(int x0, int y0, int x1, int y1, const Pixel& p, int width = 1) {
    // Takes one step per pixel along the longer axis. A zero-length line still sets its single
    // pixel.
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
      const double t = steps == 0 ? 0 : static_cast<double>(i) / steps;
      const int x = static_cast<int>(std::lround(x0 + t * (x1 - x0))),
                y = static_cast<int>(std::lround(y0 + t * (y1 - y0)));
      // Width thickens each step rightward and downward, so width 3 at (4,12) also sets (5,12),
      // (6,12), (4,13) and (4,14).
      for (int d = 0; d < width; ++d) Set(x + d, y, p), Set(x, y + d, p);
    }
  }
  // A quadrilateral filled by rows: corners in order around it.
  void Quad(const int (&c)[4][2], const Pixel& p) {
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        bool inside = false;
        // Even-odd crossing test at the pixel's integer corner: each edge that straddles row y to
        // the right of x flips inside.
        for (int i = 0, j = 3; i < 4; j = i++)
          if ((c[i][1] > y) != (c[j][1] > y) &&
              x < (c[j][0] - c[i][0]) * (y - c[i][1]) / static_cast<double>(c[j][1] - c[i][1]) + c[i][0])
            inside = !inside;
        if (inside) Set(x, y, p);
      }
  }
  // Radius is inclusive, so r = 2 covers 13 pixels.
  void Disc(int cx, int cy, int r, const Pixel& p) {
    for (int y = cy - r; y <= cy + r; ++y)
      for (int x = cx - r; x <= cx + r; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) Set(x, y, p);
  }
};

// The red line runs along the bottom, the blue line goes up, and the green line runs diagonally,
// all from the corner (4,19).
void Axes(Picture& p) {
  p.Line(4, 19, 20, 19, kRed);
  p.Line(4, 19, 4, 3, kBlue);
  p.Line(4, 19, 12, 13, kGreen);
}
void UprightPlane(Picture& p) { p.Quad({{7, 3}, {17, 7}, {17, 21}, {7, 17}}, kCyan); }
void Cross(Picture& p, int size) {
  p.Line(12 - size, 12 - size, 12 + size, 12 + size, kRed, 3);
  p.Line(12 - size, 12 + size, 12 + size, 12 - size, kRed, 3);
}
void Arrow(Picture& p, bool right) {
  // Right arrow: the shaft runs from 4 to 20, and the head strokes run from the tip (20,12) back
  // to (12,4) and (12,20).
  const int tip = right ? 20 : 3, back = right ? 12 : 11;
  p.Line(right ? 4 : 19, 12, tip, 12, kBlue, 3);
  p.Line(tip, 12, back, 4, kBlue, 3);
  p.Line(tip, 12, back, 20, kBlue, 3);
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
      // Dots of radius 1 every 3 degrees on a circle of radius 8. The two skipped arcs leave gaps
      // near the bottom and the top.
      for (int a = 0; a < 360; a += 3) {
        if ((a > 60 && a < 100) || (a > 240 && a < 280)) continue;
        const double r = a * ON_PI / 180;
        p.Disc(12 + static_cast<int>(std::lround(8 * std::cos(r))), 12 + static_cast<int>(std::lround(8 * std::sin(r))),
               1, kBlue);
      }
      // The two short strokes at the gaps form the arrow heads.
      p.Line(16, 21, 12, 18, kBlue, 2), p.Line(8, 3, 12, 6, kBlue, 2);
      break;
    case 5019: Arrow(p, false); break;
    case 5018: Arrow(p, true); break;
    case 5027:  // a plane with the mouse pointer
      p.Quad({{2, 14}, {14, 14}, {20, 8}, {8, 8}}, kCyan);
      p.Quad({{12, 6}, {12, 21}, {16, 17}, {21, 16}}, kWhite);
      p.Line(12, 6, 12, 21, kBlack), p.Line(12, 6, 21, 16, kBlack), p.Line(12, 21, 16, 17, kBlack);
      break;
    // An unlisted id gives a fully transparent picture.
    default: break;
  }
  return p;
}

// The CRC-32 that PNG chunks carry. The table is built once, on the first call.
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

// Writes most significant byte first, as PNG requires.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body) {
  Put32(out, static_cast<std::uint32_t>(body.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  // The checksum covers the type and body but not the length, which is why it starts after the
  // length field.
  Put32(out, Crc(out.data() + start, out.size() - start));
}

// An 8-bit RGBA PNG whose image data is one stored (uncompressed) deflate block.
std::vector<std::uint8_t> EncodePng(const Picture& picture) {
  // Each row is a filter byte of 0 followed by its RGBA bytes: 24 × (1 + 96) = 2328 bytes, within
  // the 65535 a single stored block can hold.
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < kSize; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < kSize; ++x) {
      const Pixel& p = picture.pixels[static_cast<std::size_t>(y * kSize + x)];
      raw.insert(raw.end(), p.begin(), p.end());
    }
  }
  std::uint32_t a = 1, b = 0;
  // The Adler-32 of the uncompressed data, which closes the zlib stream.
  for (std::uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
  std::vector<std::uint8_t> zlib{0x78, 0x01, 0x01};
  const auto length = static_cast<std::uint16_t>(raw.size());
  // A stored block gives its length low byte first, followed by the one's complement of the
  // length.
  zlib.push_back(static_cast<std::uint8_t>(length & 0xFF)), zlib.push_back(static_cast<std::uint8_t>(length >> 8));
  zlib.push_back(static_cast<std::uint8_t>(~length & 0xFF)),
      zlib.push_back(static_cast<std::uint8_t>((~length >> 8) & 0xFF));
  zlib.insert(zlib.end(), raw.begin(), raw.end());
  Put32(zlib, (b << 16) | a);

  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  Put32(header, kSize), Put32(header, kSize);
  // The trailing zeros are the compression, filter and interlace methods.
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", zlib);
  Chunk(png, "IEND", {});
  return png;
}

// Runs while the module's static objects are built, handing each picture to RegisterResource under
// type "PNG" with its id.
[[maybe_unused]] const bool images_registered = [] {
  for (UINT id : {5018u, 5019u, 5021u, 5022u, 5023u, 5024u, 5025u, 5026u, 5027u})
    RegisterResource(L"PNG", id, EncodePng(Draw(id)));
  return true;
}();

}  // namespace
