#include "rhino_sdk/StepImport.h"

#include <vector>

#include <BRepAdaptor_Curve.hxx>
#include <BRep_Tool.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include "rhino_sdk/Document.h"

namespace rhino_host {

namespace {
// Samples of a curved edge: enough for a circle to read as one.
constexpr int kCurveSegments = 24;
}  // namespace

bool ImportStepEdges(CRhinoDoc& doc, const std::wstring& path) {
  STEPControl_Reader reader;
  // The reader works in millimetres; the document gets its own units.
  if (reader.ReadFile(ON_wString(path.c_str()).ToUtf8().c_str()) != IFSelect_RetDone) return false;
  reader.TransferRoots();
  const double scale = ON::UnitScale(ON::LengthUnitSystem::Millimeters, doc.UnitSystem());
  auto point = [scale](const gp_Pnt& p) { return ON_3dPoint(p.X(), p.Y(), p.Z()) * scale; };
  int made = 0;
  // Each edge once, though every face it bounds lists it.
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(reader.OneShape(), TopAbs_EDGE, edges);
  for (int i = 1; i <= edges.Extent(); ++i) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges(i));
    if (BRep_Tool::Degenerated(edge)) continue;
    const BRepAdaptor_Curve curve(edge);
    const double first = curve.FirstParameter(), last = curve.LastParameter();
    const CRhinoCurveObject* object = nullptr;
    if (curve.GetType() == GeomAbs_Line) {
      const ON_3dPoint a = point(curve.Value(first)), b = point(curve.Value(last));
      if (a == b) continue;
      object = doc.AddCurveObject(ON_LineCurve(ON_Line(a, b)));
    } else {
      std::vector<ON_3dPoint> samples;
      for (int k = 0; k <= kCurveSegments; ++k)
        samples.push_back(point(curve.Value(first + (last - first) * k / kCurveSegments)));
      object = doc.AddCurveObject(ON_PolylineCurve(samples));
    }
    if (object == nullptr) continue;
    object->Select(true);
    ++made;
  }
  return made > 0;
}

}  // namespace rhino_host
