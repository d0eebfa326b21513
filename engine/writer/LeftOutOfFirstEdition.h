#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>

// What AP203 first edition cannot hold, told once at the end of the write.
struct LeftOutOfFirstEdition {
  std::int64_t Colours = 0;                       // elements with a colour of their own
  std::int64_t Styles = 0;                        // other styled elements: hidden, or drawn with a line style
  std::set<std::pair<long, std::string>> Layers;  // number, text
  std::int64_t CoordinateSystems = 0;
  std::int64_t PropertyHolders = 0;  // bodies, assemblies and volumes with properties to write
};
