#include "WriterTestSupport.h"

#include <filesystem>
#include <set>
#include <vector>

#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <GeomAbs_SurfaceType.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shape.hxx>

#include "core/KernelCalls.h"
#include "geometry/STEPPoint.h"
#include "writer/VOD2STEP.h"

namespace writer_test {

namespace {

const char* SchemaName(long protocol) {
  switch (protocol) {
    case 1:
    case 2: return "CONFIG_CONTROL_DESIGN";
    case 4: return "AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF { 1 0 10303 442 1 1 4 }";
    default: return "AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }";
  }
}

// A product for the body with the shape the writer makes for it.
void WriteBody(VOD2STEP* writer, dv_Handle body, int number) {
  std::string name;
  dv_GetBodyName(body, &name);
  if (name.empty()) name = "body" + std::to_string(number);
  auto* product = stp_product::create();
  product->id(name.c_str());
  product->name(name.c_str());
  product->description("");
  auto* formation = stp_product_definition_formation::create();
  formation->id("");
  formation->description("");
  formation->of_product(product);
  auto* definition = stp_product_definition::create();
  definition->id("design");
  definition->description("");
  definition->formation(formation);
  auto* shape = stp_product_definition_shape::create();
  shape->name("");
  shape->description("");
  stp_characterized_product_definition characterized;
  characterized._product_definition(definition);
  stp_characterized_definition of;
  of._characterized_product_definition(characterized);
  shape->definition(of);
  stp_representation* representation = writer->ConvertBodyVolumes(body, name.c_str(), shape, false);
  auto* link = stp_shape_definition_representation::create();
  stp_represented_definition represented;
  represented._property_definition(shape);
  link->definition(represented);
  link->used_representation(representation);
  writer->ConvertPolygonRepresentations(body, (name + " Shape").c_str(), definition,
                                        representation ? representation->context_of_items() : nullptr);
}

}  // namespace

bool WriteModelAsStep(const std::string& path, const ko_QnGavToStepOpt& options) {
  const std::filesystem::path file(path);
  RoseContext& context = rose_context();
  RoseDesign* design = context.createDesign(file.stem().string());
  if (design == nullptr) return false;
  design->directory(file.parent_path().string() + "/");
  design->fileExtension("stp");
  design->header().schemas = {SchemaName(options.Protocol)};
  design->protocolSchemaName(SchemaName(options.Protocol));
  STEPPoint::ClearCaches();
  bool saved = false;
  {
    VOD2STEP writer(&options, nullptr, nullptr);
    int count = 0;
    dv_Handle* bodies = nullptr;
    if (dv_GetModelAllBody(dv_GetModel(), &count, &bodies) == 0)
      for (int i = 0; i < count; ++i) WriteBody(&writer, bodies[i], i + 1);
    dv_free(&bodies);
    saved = design->save();
  }
  context.deleteDesign(design);
  return saved;
}

OcctShape ReadWithOpenCascade(const std::string& path) {
  OcctShape result;
  STEPControl_Reader reader;
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone || reader.TransferRoots() == 0) return result;
  const TopoDS_Shape shape = reader.OneShape();
  if (shape.IsNull()) return result;
  result.read = true;
  const TopAbs_ShapeEnum kinds[5] = {TopAbs_SOLID, TopAbs_SHELL, TopAbs_FACE, TopAbs_EDGE, TopAbs_VERTEX};
  for (int k = 0; k < 5; ++k) {
    std::set<const void*> distinct;
    for (TopExp_Explorer e(shape, kinds[k]); e.More(); e.Next()) distinct.insert(e.Current().TShape().get());
    result.counts[k] = static_cast<int>(distinct.size());
  }
  result.valid = BRepCheck_Analyzer(shape).IsValid();
  for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
    const GeomAbs_SurfaceType type = BRepAdaptor_Surface(TopoDS::Face(e.Current())).GetType();
    if (type == GeomAbs_BSplineSurface || type == GeomAbs_BezierSurface || type == GeomAbs_OtherSurface ||
        type == GeomAbs_SurfaceOfRevolution || type == GeomAbs_SurfaceOfExtrusion || type == GeomAbs_OffsetSurface)
      result.bspline_faces = true;
  }
  GProp_GProps volume, area;
  BRepGProp::VolumeProperties(shape, volume);
  BRepGProp::SurfaceProperties(shape, area);
  result.volume = volume.Mass();
  result.area = area.Mass();
  Bnd_Box box;
  BRepBndLib::AddOptimal(shape, box, false, false);
  if (!box.IsVoid()) box.Get(result.box[0], result.box[1], result.box[2], result.box[3], result.box[4], result.box[5]);
  return result;
}

}  // namespace writer_test
