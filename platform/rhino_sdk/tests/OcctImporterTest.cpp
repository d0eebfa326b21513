// The import script with an importer that really reads the STEP file through
// Open CASCADE: each edge becomes a line between its vertices, selected.
#include "SharedDir.h"
#include <BRep_Tool.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "dummy/DummyState.h"
#include "rhino_sdk/Host.h"

namespace {

bool ImportEdges(CRhinoDoc& doc, const std::wstring& path) {
  STEPControl_Reader reader;
  if (reader.ReadFile(ON_wString(path.c_str()).ToUtf8().c_str()) != IFSelect_RetDone) return false;
  reader.TransferRoots();
  int made = 0;
  for (TopExp_Explorer e(reader.OneShape(), TopAbs_EDGE); e.More(); e.Next()) {
    TopoDS_Vertex a, b;
    TopExp::Vertices(TopoDS::Edge(e.Current()), a, b);
    if (a.IsNull() || b.IsNull()) continue;
    gp_Pnt p = BRep_Tool::Pnt(a), q = BRep_Tool::Pnt(b);
    if (p.Distance(q) == 0) continue;  // closed edges have no chord
    doc.AddCurveObject(ON_LineCurve(ON_Line(ON_3dPoint(p.X(), p.Y(), p.Z()), ON_3dPoint(q.X(), q.Y(), q.Z()))))
        ->Select(true);
    ++made;
  }
  return made > 0;
}

TEST(OcctImporter, ImportScriptLeavesTheFilesEdgesSelected) {
  std::filesystem::path file = pellam_test::SharedDir() / "corpus" / "nist" / "nist_ctc_01_asme1_ap203.stp";
  if (!std::filesystem::exists(file)) SHARED_DATA_ABSENT() << file;
  rhino_host::Host& host = rhino_host::Host::Get();
  std::string error;
  ASSERT_TRUE(host.LoadPlugIn(DUMMY_PLUGIN, &error)) << error;
  void* module = dlopen(DUMMY_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
  auto* state = reinterpret_cast<DummyState* (*)()>(dlsym(module, "DummyStateOfModule"))();
  dlclose(module);
  CRhinoDoc& doc = host.NewDocument();
  host.SetImporter(ImportEdges);
  std::wstring script = L"~_-Import " + ON_wString::FromUtf8(file.string().c_str()).Text() + L" _Enter";
  ASSERT_TRUE(RhinoApp().RunScript(doc.RuntimeSerialNumber(), script.c_str(), 0));
  std::size_t imported = doc.SelectedObjects().size();
  EXPECT_GT(imported, 10u);
  EXPECT_EQ(host.RunCommand(L"DummyCurves"), CRhinoCommand::success);
  EXPECT_EQ(static_cast<std::size_t>(state->objects_got), imported);
  host.UnloadPlugIn();
}

}  // namespace
