// The helper of bench/run: builds its inputs and runs Open CASCADE's side of
// each row, one job per process so that each one's peak memory is its own.
//
//   bench_tool assembly OUT PARTS   a PARTS-part assembly of solids: up to 50
//                                   distinct ones written by Open CASCADE's
//                                   document writer, copied to PARTS parts
//   bench_tool geometry OUT MB      repeated real geometry from the corpus
//   bench_tool points OUT MB        loose points and polylines
//   bench_tool flat OUT COUNT       one part placed COUNT times
//   bench_tool tessellated OUT PARTS  PARTS distinct parts of triangulated
//                                   faces under one assembly
//   bench_tool occt-read FILE       Open CASCADE's parse alone
//   bench_tool occt-transfer FILE   its read and transfer of the roots
//   bench_tool occt-document FILE   its read into an assembly document
//   bench_tool occt-write IN OUT    reads IN (untimed), then writes its shapes
//                                   as AP214 with STEPControl_Writer; prints
//                                   "occt-write <seconds> <peak KB of the
//                                   write>"
#include <sys/resource.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../products/AssemblyFile.h"
#include "../step21/BigFile.h"
#include "ReplicatedAssembly.h"

namespace {

std::string corpus() {
  const char* env = std::getenv("PELLAM_SHARED_DIR");
  return std::string(env && *env ? env : PELLAM_SHARED_DIR) + "/corpus/";
}

// Part `i`: a block with a bored hole and a spherical pocket, sizes varying
// with `i`; every other one with its faces as b-splines, as many systems
// export them.
TopoDS_Shape part(int i) {
  const double w = 20 + i % 17, d = 12 + i % 11, h = 8 + i % 7;
  TopoDS_Shape shape = BRepPrimAPI_MakeBox(w, d, h).Shape();
  const double r = 1.5 + (i % 5) * 0.4;
  shape = BRepAlgoAPI_Cut(shape, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(w / 3, d / 2, -1), gp::DZ()), r, h + 2).Shape())
              .Shape();
  shape = BRepAlgoAPI_Cut(shape, BRepPrimAPI_MakeSphere(gp_Pnt(2 * w / 3, d / 2, h), 0.25 * h).Shape()).Shape();
  return i % 2 ? BRepBuilderAPI_NurbsConvert(shape, true).Shape() : shape;
}

// Where component `i` of the assembly is placed: rows of 50 parts.
void placement(int i, double& x, double& y) {
  x = 60.0 * (i % 50);
  y = 40.0 * (i / 50);
}

// The parts the modeller makes; the rest of an assembly copies them.
constexpr int kDistinctParts = 50;

int writeAssembly(const std::string& out, int parts) {
  Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) document;
  application->NewDocument("MDTV-XCAF", document);
  Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  const TDF_Label top = shapes->NewShape();
  TDataStd_Name::Set(top, "ASSEMBLY");
  for (int i = 0; i < parts; ++i) {
    const TDF_Label label = shapes->AddShape(part(i), false);
    TDataStd_Name::Set(label, TCollection_ExtendedString(("PART" + std::to_string(i)).c_str()));
    double x = 0, y = 0;
    placement(i, x, y);
    gp_Trsf place;
    place.SetTranslation(gp_Vec(x, y, 0));
    shapes->AddComponent(top, label, TopLoc_Location(place));
  }
  shapes->UpdateAssemblies();
  STEPCAFControl_Writer writer;
  if (!writer.Transfer(document, STEPControl_AsIs)) return 1;
  return writer.Write(out.c_str()) == IFSelect_RetDone ? 0 : 1;
}

int makeAssembly(const std::string& out, int parts) {
  if (parts <= kDistinctParts) return writeAssembly(out, parts);
  const std::string base = out + ".base.stp";
  int code = writeAssembly(base, kDistinctParts);
  if (code == 0) {
    const std::string problem = replicateAssembly(base, out, parts, placement);
    if (!problem.empty()) std::fprintf(stderr, "bench_tool assembly: %s\n", problem.c_str());
    code = problem.empty() ? 0 : 1;
  }
  std::remove(base.c_str());
  return code;
}

long peakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int occtWrite(const char* in, const char* out) {
  STEPControl_Reader reader;
  if (reader.ReadFile(in) != IFSelect_RetDone || reader.TransferRoots() == 0) return 1;
  const TopoDS_Shape shape = reader.OneShape();
  const long before = peakKb();
  const auto start = std::chrono::steady_clock::now();
  Interface_Static::SetCVal("write.step.schema", "AP214IS");
  STEPControl_Writer writer;
  if (writer.Transfer(shape, STEPControl_AsIs) != IFSelect_RetDone || writer.Write(out) != IFSelect_RetDone) return 1;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("occt-write %.3f %ld\n", seconds, peakKb() - before);
  return 0;
}

int occtDocument(const char* in) {
  Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) document;
  application->NewDocument("MDTV-XCAF", document);
  STEPCAFControl_Reader reader;
  return reader.ReadFile(in) == IFSelect_RetDone && reader.Transfer(document) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string job = argc > 2 ? argv[1] : "";
  const char* a = argc > 2 ? argv[2] : nullptr;
  const char* b = argc > 3 ? argv[3] : nullptr;
  if (job == "assembly" && b) return makeAssembly(a, std::atoi(b));
  if (job == "geometry" && b)
    return makeBigStepFile(
               a,
               {corpus() + "kicad/"
                           "L_CommonMode_Toroid_Vertical_L30.5mm_W15.2mm_Px10.16mm_Py20.32mm_Bourns_8100.step",
                corpus() + "nist/nist_ftc_06_asme1_ap242-e1.stp"},
               size_t(std::atol(b)) * 1000 * 1000)
               ? 0
               : 1;
  if (job == "points" && b) return makePointsFile(a, size_t(std::atol(b)) * 1000 * 1000) ? 0 : 1;
  if (job == "flat" && b) return writeFlatAssembly(a, std::atol(b)), 0;
  if (job == "tessellated" && b) return writeTessellatedAssembly(a, std::atol(b)), 0;
  if (job == "occt-read") {
    STEPControl_Reader reader;
    return reader.ReadFile(a) == IFSelect_RetDone ? 0 : 1;
  }
  if (job == "occt-transfer") {
    STEPControl_Reader reader;
    return reader.ReadFile(a) == IFSelect_RetDone && reader.TransferRoots() > 0 ? 0 : 1;
  }
  if (job == "occt-document") return occtDocument(a);
  if (job == "occt-write" && b) return occtWrite(a, b);
  std::fprintf(stderr, "usage: see the comment at the top of BenchTool.cpp\n");
  return 2;
}
