#pragma once
// The plug-in's model: the point clouds with their layers, the sections and
// their settings, the saved states of views turned to a section, what a
// document read left to apply, and the objects of the last CAD import.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Nubra4RhinoEventWatcher.h"
#include "Nubra4RhinoSectionData.h"
#include "PendingDocumentState.h"
#include "SavedViewState.h"
#include "SectionModel.h"
#include "nubrabase/NbmModel.h"
#include "rhino_sdk/rhinoSdk.h"

// The section settings, the saved view states and the redraw request are
// those of its SectionModel base.
class Nubra4RhinoData : public CNubra4RhinoEventWatcher, public SectionModel {
 public:
  static constexpr std::size_t kMaxSections = 100;

  // Base of the pages that want the notices of the data singleton.
  class EventWatcher {
   public:
    EventWatcher();
    virtual ~EventWatcher();
    EventWatcher(const EventWatcher&) = delete;
    EventWatcher& operator=(const EventWatcher&) = delete;
    virtual void OnFilesChanged() {}
    virtual void OnProjectReloaded() {}

    Nubra4RhinoData* m_pData = nullptr;  // null once the singleton is gone
  };

  class IdleWatcher : public CRhinoIsIdle {
   public:
    IdleWatcher(const ON_UUID& plug_in_id, Nubra4RhinoData* data) : CRhinoIsIdle(plug_in_id), m_pData(data) {}
    void Notify(long idle_count) override;

   private:
    Nubra4RhinoData* m_pData;
  };

  Nubra4RhinoData();
  ~Nubra4RhinoData() override;
  Nubra4RhinoData(const Nubra4RhinoData&) = delete;
  Nubra4RhinoData& operator=(const Nubra4RhinoData&) = delete;

  // The new section, active and selected; null when it cannot be made.
  nb4rhino::CNubra4RhinoSectionData* AddSection(int type, CRhinoView* view);
  void SetActiveSection(int index, bool on);
  void RemoveSection(int index);
  void NotifyFilesChanged();
  void NotifyProjectReloaded();
  bool OnDataIdle(long idle_count);
  // Tells the user, once a cloud, of the damaged blocks a draw left out, and
  // has the lists show the points drawn.
  void RedrawCloudsChangedOnDisk();
  void ReportDamagedClouds();
  void ClearCadObjectIds() { m_cadObjectIds.clear(); }

  void OnNewDocument(CRhinoDoc&) override;
  // The clouds go with the document, and so do the records of those that
  // could not be opened.
  void OnCloseDocument(CRhinoDoc&) override;
  void OnBeginOpenDocument(CRhinoDoc& doc, const wchar_t* path, BOOL merge, BOOL reference) override;
  // Opens the clouds the document reader staged, whether or not any page
  // exists yet; those that cannot be opened stay staged, so that saving the
  // document keeps their records. The listeners hear of it.
  void OnEndOpenDocument(CRhinoDoc& doc, const wchar_t* path, BOOL merge, BOOL reference) override;
  void ReopenStagedClouds();
  void OnDestroyView(CRhinoView* view) override;
  void OnDeleteObject(CRhinoDoc& doc, CRhinoObject& object) override;
  void OnReplaceObject(CRhinoDoc& doc, CRhinoObject& old_object, CRhinoObject& new_object) override;

  bool GetCloudBox(double box[6]) const override { return m_files.GetMMBox(box, false); }

  std::vector<std::unique_ptr<nb4rhino::CNubra4RhinoSectionData>> m_sections;  // creation order
  int m_iSectionColourOrder = 0;  // the next new section's colour order (CNubra4RhinoSectionData)
  bool m_bUseSectionColor = false;
  std::uint8_t m_sectionColor[4] = {255, 255, 255, 255};
  nbbase::NbmFiles m_files;
  PendingDocumentState m_pending;
  std::unique_ptr<IdleWatcher> m_pIdleWatcher;
  bool m_bFitWithoutNoise = false;
  std::vector<ON_UUID> m_cadObjectIds;
  // A document chunk that could not be read, as it was: a save writes it back
  // unchanged unless the user chooses to replace it.
  std::vector<std::uint8_t> m_unreadChunk;
  std::vector<EventWatcher*> m_listeners;
  // Sections read from a document wait here, by their position, until every
  // view that owns one has taken its share; then they are made in document
  // order.
  // A document read, new, closed or opened (not merged) brings new views,
  // and they wait no more.
  std::map<int, std::pair<PendingSection, CRhinoView*>> m_sectionScratch;
  // How the data asks the user for the folder of clouds that moved: the
  // window layer installs it; without one the clouds keep their paths.
  std::function<std::wstring()> m_askCloudFolder;
  std::set<std::uint64_t> m_reportedDamage;  // serials of the clouds told of
  std::set<std::uint64_t> m_changedOnDisk;   // serials of the clouds whose file was seen changed
};

// The singleton, built on the first call; null only once it has been
// destroyed at module exit.
Nubra4RhinoData* GetData();

// Removes every section, giving their views back; false without the data
// singleton or the drawer.
bool RemoveAllSections();
