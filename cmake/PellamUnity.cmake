# Unity builds: each target's sources are compiled in batches of a few files
# (CMAKE_UNITY_BUILD_BATCH_SIZE). A source that defines a file-local name
# (anonymous namespace or static) that another source of the same target also
# defines cannot share a batch with it, nor can a source whose file-scope
# "using namespace" would carry on into the next sources of its batch: the
# sources listed here are compiled alone. A new source that clashes joins the
# list (or renames its local name).

set(PELLAM_UNITY_ALONE
  engine/core/PostProcessStepFile.cpp
  engine/geometry/STEPCurve.cpp
  engine/geometry/STEPCurveAnalytic.cpp
  engine/geometry/STEPCurveBSpline.cpp
  engine/geometry/STEPCurveLoad.cpp
  engine/geometry/STEPCurveTrim.cpp
  engine/geometry/STEPCurveWrite.cpp
  engine/geometry/STEPPointLoad.cpp
  engine/geometry/STEPSurface.cpp
  engine/geometry/STEPSurfaceBSpline.cpp
  engine/geometry/STEPSurfaceElementary.cpp
  engine/geometry/STEPSurfaceLoad.cpp
  engine/geometry/STEPSurfaceSwept.cpp
  engine/geometry/STEPSurfaceWriter.cpp
  engine/reader/AssemblyLoading.cpp
  engine/reader/ContextUnits.cpp
  engine/reader/DesignWithoutProducts.cpp
  engine/reader/ExternalReferences.cpp
  engine/reader/GeometricSetLoading.cpp
  engine/reader/PartLoading.cpp
  engine/reader/ProductLoading.cpp
  engine/reader/ProductWalk.cpp
  engine/writer/EdgeTopology.cpp
  engine/writer/FaceTopology.cpp
  engine/writer/IsolatedSurfaces.cpp
  engine/writer/VOD2STEP.cpp
  engine/writer/WriterAssemblies.cpp
  engine/writer/WriterSaving.cpp
  platform/dravon/src/config.cpp
  platform/dravon/src/g3_gav.cpp
  platform/dravon/src/g3_model.cpp
  platform/dravon/src/gav_body.cpp
  platform/dravon/src/messages.cpp
  platform/dravon/src/properties.cpp
  platform/dravon/src/topology.cpp
  platform/dravon/tests/g3_sample.cpp
  platform/dravon/tests/sample_model.cpp
  platform/mfc/tests/ControlsTest.cpp
  platform/nimbrel/src/analytic_curves.cpp
  platform/nimbrel/src/surface_core.cpp
  platform/nimbrel/tests/analytic_test.cpp
  platform/nimbrel/tests/surface_ops_test.cpp
  platform/nubrabase/src/NbmModel.cpp
  platform/nubrabase/src/NbvCloudBuffers.cpp
  platform/nubrabase/src/NbvDrawMethodManager.cpp
  platform/nubrabase/tests/ModelTest.cpp
  platform/step_toolkit/src/P21Pieces.cpp
  platform/step_toolkit/src/P21Writer.cpp
  platform/win32/src/TemporaryFiles.cpp
  programs/GavToStepCommandLine.cpp
  rhino/src/ButtonImages.cpp
  rhino/src/CadImport.cpp
  rhino/src/ColorBarSettingDialog.cpp
  rhino/src/CommandSdkCheck.cpp
  rhino/src/CopySettingDialog.cpp
  rhino/src/DockBarDialog.cpp
  rhino/src/DockBarPropPageFile.cpp
  rhino/src/DockBarPropPageSdkCheck.cpp
  rhino/src/DockBarPropPageSection.cpp
  rhino/src/DockBarPropPageSystem.cpp
  rhino/src/DocumentChunk.cpp
  rhino/src/Nubra4RhinoSectionData.cpp
  tests/engine/geometry/STEPCurveMalformedTest.cpp
  tests/engine/geometry/STEPCurveReadTest.cpp
  tests/engine/geometry/STEPSurfaceDerivedTest.cpp
  tests/engine/reader/FreeGeometryTest.cpp
  tests/engine/reader/PreScanStepFileTest.cpp
  tests/engine/reader/ReaderRulesTest.cpp
  tests/engine/reader/TessellatedGeometryTest.cpp
  tests/programs/ProgramFilesTest.cpp
  tests/programs/ProgramFrameTest.cpp
  tests/programs/ProgramHazardsTest.cpp
  tests/programs/StepToGavOptionsTest.cpp
  tests/rhino/DockBarTest.cpp
  tests/rhino/PlugInDrawTest.cpp
  tests/rhino/PlugInLoadTest.cpp
  tests/rhino/SectionGeometryTest.cpp
  tests/support/ExpressSchema.cpp
)

# pellam_unity_alone(): marks the sources above in every folder of the
# project, since a source's properties belong to the folder whose target
# compiles it. Called once every folder is added.
function(pellam_unity_alone)
  set(folders ${PROJECT_SOURCE_DIR})
  set(pending ${PROJECT_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending folder)
    get_property(below DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${below})
    list(APPEND pending ${below})
  endwhile()
  list(TRANSFORM PELLAM_UNITY_ALONE PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE files)
  set_source_files_properties(${files} DIRECTORY ${folders} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
