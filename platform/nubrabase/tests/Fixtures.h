#pragma once

#include <cstdint>
#include <string>

namespace nbtest {

// Colour of grid point (i, j): red grows with i, green with j.
void GridColour(int i, int j, int n, std::uint8_t rgba[4]);

// An n x n grid of points at (i * spacing, j * spacing, z) with every
// attribute: normal +z, the grid colour, layer (i + j) % 4, intensity
// i * 1000. False when the file cannot be written.
bool WriteGridCloud(const std::string& path, int n, float spacing, float z, std::uint32_t blockCapacity = 64);

}  // namespace nbtest
