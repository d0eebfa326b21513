#pragma once
// Point counts as the plug-in's lists and messages show them.

#include <cstdint>
#include <string>

namespace nbbase {
class NbmPointCloud;
}

// Digits in groups of three from the right, joined by ",": 1234567 gives
// "1,234,567".
std::wstring FormatThousands(std::uint64_t value);
// A cloud's points for the list: "41,808 / 50,000" (drawn / in the file)
// once damaged blocks have left some out, else the count alone.
std::wstring PointCountText(const nbbase::NbmPointCloud& cloud);
