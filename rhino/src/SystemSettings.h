#pragma once
// The machine-wide settings record kept in the engine's user configuration:
// the work folder, how clouds are drawn and how picking snaps to points.

#include <cstdint>
#include <string>

#include "NumberBox.h"

namespace nb4rhino {
// The point number of the automatic draw way, as a box takes it: a whole
// number that a double holds exactly.
inline constexpr NumberRule kPointNumberRule{0, true, 9007199254740992.0, true, L"System", L"PointNumInvalid"};
}  // namespace nb4rhino

class CNubra4RhinoDockBarPropDataSystem {
 public:
  virtual ~CNubra4RhinoDockBarPropDataSystem() = default;

  // Reads every key; a missing key keeps the field's value, except the work
  // folder (empty) and flicker reduction (true, written back at once). Also
  // hands "Draw" / "PointNumLimitForVBO" to the renderer class when present.
  bool LoadSystemSettings();
  // Writes each value and applies it to the drawer's renderer, in field
  // order; false at the first write that fails, leaving the rest untouched.
  bool SaveSystemSettings();

  std::wstring m_workFolder;
  bool m_bUseFlickerReduction = true;
  std::int32_t m_bUseDrawWay = 2;  // NbvDrawMethodManager's draw way: 0 speed, 1 fine, 2 automatic
  bool m_bUseDrawWayAuto_FineForSmallPointNum = true;
  std::uint64_t m_bUseDrawWayAuto_NumberForFineForSmallPointNum = 50000000;
  bool m_bUseDrawWayAuto_FineFor1Poc = false;
  bool m_bUseMemorySavingMode = true;
  bool m_bSnapToPoint = true;
  bool m_bSnapToPointPrecisely = false;
};
