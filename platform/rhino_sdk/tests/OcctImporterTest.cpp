// The import script with the host's STEP import: each edge of the file
// becomes a curve, selected.
#include "SharedDir.h"
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "dummy/DummyState.h"
#include "rhino_sdk/Host.h"
#include "rhino_sdk/StepImport.h"

namespace {

TEST(OcctImporter, ImportScriptLeavesTheFilesEdgesSelected) {
  std::filesystem::path file = pellam_test::SharedDir() / "corpus" / "nist" / "nist_ctc_01_asme1_ap203.stp";
  // Without the shared corpus file the test goes no further than SHARED_DATA_ABSENT, whose message
  // carries the missing path.
  if (!std::filesystem::exists(file)) SHARED_DATA_ABSENT() << file;
  rhino_host::Host& host = rhino_host::Host::Get();
  std::string error;
  ASSERT_TRUE(host.LoadPlugIn(DUMMY_PLUGIN, &error)) << error;
  // RTLD_NOLOAD returns a handle only to the module the host already loaded and never loads a
  // second copy; dlclose then drops just the reference this call added, so the state pointer stays
  // valid in the host's copy.
  void* module = dlopen(DUMMY_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
  auto* state = reinterpret_cast<DummyState* (*)()>(dlsym(module, "DummyStateOfModule"))();
  dlclose(module);
  CRhinoDoc& doc = host.NewDocument();
  host.SetImporter(rhino_host::ImportStepEdges);
  std::wstring script = L"~_-Import " + ON_wString::FromUtf8(file.string().c_str()).Text() + L" _Enter";
  ASSERT_TRUE(RhinoApp().RunScript(doc.RuntimeSerialNumber(), script.c_str(), 0));
  // The import leaves each edge curve selected, so the selection count is the number of curves
  // made.
  std::size_t imported = doc.SelectedObjects().size();
  EXPECT_GT(imported, 10u);
  EXPECT_EQ(host.RunCommand(L"DummyCurves"), CRhinoCommand::success);
  // DummyCurves accepts objects already selected, so it must report exactly the curves the import
  // selected.
  EXPECT_EQ(static_cast<std::size_t>(state->objects_got), imported);
  host.UnloadPlugIn();
}

}  // namespace
