/*
 * Formats point counts with comma thousands separators for lists and messages.
 */
#include "PointCounts.h"

#include "nubrabase/NbmModel.h"

std::wstring FormatThousands(std::uint64_t value) {
  std::wstring digits = std::to_wstring(value), text;
  // The leading group takes the leftover digits. 1234567 has 7 digits, so it starts with "1", then
  // "234" and "567".
  const std::size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  text = digits.substr(0, first);
  for (std::size_t i = first; i < digits.size(); i += 3) text += L"," + digits.substr(i, 3);
  return text;
}

std::wstring PointCountText(const nbbase::NbmPointCloud& cloud) {
  const std::uint64_t total = cloud.GetPointNum(), readable = cloud.GetReadablePointNum();
  return readable == total ? FormatThousands(total) : FormatThousands(readable) + L" / " + FormatThousands(total);
}
