/*
 * Loads and saves the dock bar's system settings in the user configuration. Loading reads each key
 * into its member and keeps the member's current value when a key is missing. The exceptions are a
 * missing flicker-reduction key, which is written back as true, and the point limit, which goes to
 * a class-wide static of the draw manager. Saving writes each setting and applies it to the draw
 * manager or the drawer right after its write succeeds. It stops at the first failed write, so the
 * settings after it keep their old values in both the configuration and the renderer.
 */
#include "SystemSettings.h"

#include "Nubra4RhinoDraw.h"
#include "nubrabase/NbvDrawMethodManager.h"
#include "nubrabase/NubraBaseEnv.h"

using nbbase::NbvDrawMethodManager;
using nbbase::NubraBaseEnv;

bool CNubra4RhinoDockBarPropDataSystem::LoadSystemSettings() {
  wchar_t text[NubraBaseEnv::kTextLength] = {};
  // A missing key leaves the work folder empty rather than unchanged.
  m_workFolder = NubraBaseEnv::ReadUserConfig(L"File", L"Work", text) ? text : L"";
  if (!NubraBaseEnv::ReadUserConfig(L"FlickerReduction", L"m_bUseFlickerReduction", m_bUseFlickerReduction)) {
    m_bUseFlickerReduction = true;
    NubraBaseEnv::WriteUserConfig(L"FlickerReduction", L"m_bUseFlickerReduction", true);
  }
  // The draw way is read through an int and copied back only when the key exists.
  int way = m_bUseDrawWay;
  if (NubraBaseEnv::ReadUserConfig(L"DrawWay", L"m_bUseDrawWay", way)) m_bUseDrawWay = way;
  NubraBaseEnv::ReadUserConfig(L"DrawWayAuto_FineForSmallPointNum", L"m_bUseDrawWayAuto_FineForSmallPointNum",
                               m_bUseDrawWayAuto_FineForSmallPointNum);
  NubraBaseEnv::ReadUserConfig(L"DrawWayAuto_NumberForFineForSmallPointNum",
                               L"m_bUseDrawWayAuto_NumberForFineForSmallPointNum",
                               m_bUseDrawWayAuto_NumberForFineForSmallPointNum);
  NubraBaseEnv::ReadUserConfig(L"DrawWayAuto_FineFor1Poc", L"m_bUseDrawWayAuto_FineFor1Poc",
                               m_bUseDrawWayAuto_FineFor1Poc);
  NubraBaseEnv::ReadUserConfig(L"MemorySavingMode", L"m_bUseMemorySavingMode", m_bUseMemorySavingMode);
  NubraBaseEnv::ReadUserConfig(L"SnapToPoint", L"m_bSnapToPoint", m_bSnapToPoint);
  NubraBaseEnv::ReadUserConfig(L"SnapToPoint", L"m_bSnapToPointPrecisely", m_bSnapToPointPrecisely);
  std::uint64_t limit = 0;
  // Without the key, the class-wide VBO limit keeps whatever value it already has.
  if (NubraBaseEnv::ReadUserConfig(L"Draw", L"PointNumLimitForVBO", limit))
    NbvDrawMethodManager::s_iPointNumLimitForVBO = limit;
  // Loading returns true even when keys are missing, since these are not failures here.
  return true;
}

bool CNubra4RhinoDockBarPropDataSystem::SaveSystemSettings() {
  Nubra4RhinoDraw* drawer = GetDrawer();
  NbvDrawMethodManager& renderer = drawer->m_manager;
  // The work folder is written first, and a failure here returns before any renderer change.
  if (!NubraBaseEnv::WriteUserConfig(L"File", L"Work", m_workFolder.c_str())) return false;
  if (!NubraBaseEnv::WriteUserConfig(L"FlickerReduction", L"m_bUseFlickerReduction", m_bUseFlickerReduction))
    return false;
  // This is applied through the class, not through the drawer's own manager.
  NbvDrawMethodManager::SetEnabledPointCloudGLBufferDraw(m_bUseFlickerReduction);
  if (!NubraBaseEnv::WriteUserConfig(L"DrawWay", L"m_bUseDrawWay", static_cast<int>(m_bUseDrawWay))) return false;
  renderer.SetDrawWay(m_bUseDrawWay);
  if (!NubraBaseEnv::WriteUserConfig(L"DrawWayAuto_FineForSmallPointNum", L"m_bUseDrawWayAuto_FineForSmallPointNum",
                                     m_bUseDrawWayAuto_FineForSmallPointNum))
    return false;
  renderer.SetDrawWayAuto_FineForSmallPointNum(m_bUseDrawWayAuto_FineForSmallPointNum);
  if (!NubraBaseEnv::WriteUserConfig(L"DrawWayAuto_NumberForFineForSmallPointNum",
                                     L"m_bUseDrawWayAuto_NumberForFineForSmallPointNum",
                                     m_bUseDrawWayAuto_NumberForFineForSmallPointNum))
    return false;
  renderer.SetDrawWayAuto_NumberForFineForSmallPointNum(m_bUseDrawWayAuto_NumberForFineForSmallPointNum);
  if (!NubraBaseEnv::WriteUserConfig(L"DrawWayAuto_FineFor1Poc", L"m_bUseDrawWayAuto_FineFor1Poc",
                                     m_bUseDrawWayAuto_FineFor1Poc))
    return false;
  renderer.SetDrawWayAuto_FineFor1Poc(m_bUseDrawWayAuto_FineFor1Poc);
  if (!NubraBaseEnv::WriteUserConfig(L"MemorySavingMode", L"m_bUseMemorySavingMode", m_bUseMemorySavingMode))
    return false;
  renderer.SetMemorySavingMode(m_bUseMemorySavingMode);
  if (!NubraBaseEnv::WriteUserConfig(L"SnapToPoint", L"m_bSnapToPoint", m_bSnapToPoint)) return false;
  // The snap flags go to the drawer itself, not to its draw manager.
  drawer->m_bSnapToPoint = m_bSnapToPoint;
  if (!NubraBaseEnv::WriteUserConfig(L"SnapToPoint", L"m_bSnapToPointPrecisely", m_bSnapToPointPrecisely)) return false;
  drawer->m_bSnapToPointPrecisely = m_bSnapToPointPrecisely;
  return true;
}
