/*
 * Writes synthetic .poc clouds for the tests. WriteGridCloud adds n by n points row by row through
 * PocWriter with every attribute, and takes each colour from GridColour, so a reader can rebuild
 * the expected values from (i, j).
 */
#include "Fixtures.h"

#include "nubrabase/PocFile.h"

namespace nbtest {

void GridColour(int i, int j, int n, std::uint8_t rgba[4]) {
  // Each channel runs from 55 to 255 in integer steps. For n = 20, i = 10 gives 55 + 2000 / 19 =
  // 160. When n is 1 the divisor becomes 1, so there is no division by zero.
  rgba[0] = static_cast<std::uint8_t>(55 + 200 * i / (n > 1 ? n - 1 : 1));
  rgba[1] = static_cast<std::uint8_t>(55 + 200 * j / (n > 1 ? n - 1 : 1));
  rgba[2] = 40;
  rgba[3] = 255;
}

bool WriteGridCloud(const std::string& path, int n, float spacing, float z, std::uint32_t blockCapacity) {
  nbbase::PocWriter writer;
  if (!writer.Open(path, 0, 3, nbbase::kPocAllAttributes, blockCapacity, nullptr)) return false;
  const float normal[3] = {0, 0, 1};
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const float p[3] = {i * spacing, j * spacing, z};
      std::uint8_t rgba[4];
      GridColour(i, j, n, rgba);
      // The intensity i * 1000 fits the 16-bit field only while i is at most 65.
      if (!writer.Add(p, normal, rgba, static_cast<std::uint8_t>((i + j) % 4), static_cast<std::uint16_t>(i * 1000)))
        return false;
    }
  return writer.Finish(nullptr);
}

}  // namespace nbtest
