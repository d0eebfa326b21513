/*
 * Builds a fixed sample model through the dv_ API, prints it back as indented text, and adds
 * colours to assembly instance paths. All three public functions work on the model returned by
 * dv_GetModel. BuildSampleModel therefore has to run before DumpModel or AddInstanceColours, and
 * AddInstanceColours finds its targets by the names the builder gives them. The geometry helpers
 * make NURBS lines, patches, arcs and a cylinder; the builder passes each one to a dv_ creator and
 * then releases the local handle. DumpModel walks bodies, volumes, shells, faces, loops, edge
 * uses, edges and vertices, then isolated elements, assemblies and instance path colours.
 */
#include "sample_model.hpp"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <set>

#include "nimbrel/nimbrel.h"

namespace dravon_test {

// Makes a straight segment from a to b. It has two homogeneous control points of weight 1 and
// clamped knots {0,0,1,1}, so the knot count is points plus order, 2+2=4. The curve is tagged with
// type 1.
NbcHandle Line(const double a[3], const double b[3]) {
  // Each point is laid out as x, y, z, w.
  const double points[8] = {a[0], a[1], a[2], 1, b[0], b[1], b[2], 1};
  const double knots[4] = {0, 0, 1, 1};
  NbcHandle h = nullptr;
  nwStNURB(2, 2, points, knots, &h);
  ac_SetNbcType(h, 1);
  return h;
}

// Makes a bilinear patch with corners o, o+u, o+v and o+u+v, tagged with surface type 1.
NbfHandle Patch(const double o[3], const double u[3], const double v[3]) {
  double p[16];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int d = 0; d < 4; ++d) p[(i * 2 + j) * 4 + d] = d == 3 ? 1.0 : o[d] + i * u[d] + j * v[d];
  const double knots[4] = {0, 0, 1, 1};
  NbfHandle h = nullptr;
  nfStNURB(2, 2, 2, 2, p, knots, knots, &h);
  ac_SetNbfType(h, 1);
  return h;
}

namespace {
// A rational quadratic quarter circle of radius r in the xy plane (a circle-tagged curve).
NbcHandle QuarterCircle(double r) {
  // The middle control point of a rational quadratic quarter circle carries weight sqrt(0.5),
  // about 0.7071.
  const double w = std::sqrt(0.5);
  // The middle point is stored premultiplied as (w·r, w·r, 0, w), which is the Cartesian corner
  // (r, r, 0) of the control polygon. There are three points and order 3, which gives six knots.
  const double points[12] = {r, 0, 0, 1, w * r, w * r, 0, w, 0, r, 0, 1};
  const double knots[6] = {0, 0, 0, 1, 1, 1};
  NbcHandle h = nullptr;
  nwStNURB(3, 3, points, knots, &h);
  ac_SetNbcType(h, 3);
  return h;
}

// A quarter cylinder (rational in u), radius r and height h: a cylinder-tagged surface.
NbfHandle QuarterCylinder(double r, double height) {
  const double w = std::sqrt(0.5);
  // The ring rows hold the same premultiplied quarter-circle control points as QuarterCircle.
  const double ring[3][4] = {{r, 0, 0, 1}, {w * r, w * r, 0, w}, {0, r, 0, 1}};
  double p[24];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) {
      double* q = p + (i * 2 + j) * 4;
      // z is the ring weight times height times j. This is homogeneous, so it divides back to 0
      // for the bottom row (j=0) and to height for the top row (j=1). For the middle row,
      // w·height/w = height.
      q[0] = ring[i][0], q[1] = ring[i][1], q[2] = ring[i][3] * height * j, q[3] = ring[i][3];
    }
  // u is rational quadratic with 3+3 knots; v is linear with 2+2 knots.
  const double ku[6] = {0, 0, 0, 1, 1, 1}, kv[4] = {0, 0, 1, 1};
  NbfHandle s = nullptr;
  nfStNURB(3, 2, 3, 2, p, ku, kv, &s);
  ac_SetNbfType(s, 2);
  return s;
}

// Collects return codes. Any nonzero code turns ok false for good, but the calls after it still
// run.
struct Check {
  bool ok = true;
  void operator()(int rc) { ok &= rc == 0; }
};
}  // namespace

// Each dv_ call is wrapped in ok. The result is true only when every wrapped call returned 0; the
// unwrapped calls, such as the NURBS helpers and the free functions, do not count.
bool BuildSampleModel(const SampleOptions& options) {
  Check ok;
  // For example, body_unit_mm = 10 gives k = 0.1, so a 10 mm edge is handed in as 1. body_unit_mm
  // must be nonzero.
  const double k = 1.0 / options.body_unit_mm;  // sample lengths are mm; hand them in the body's unit
  // dv_clrall runs before the model handle is fetched. Every element below hangs off this model.
  dv_clrall();
  dv_Handle model = dv_GetModel();
  ok(dv_SetModelOrgCadId(model, 198));
  ok(dv_SetModelDstCadId(model, 1));
  ok(dv_SetModelOrgFileVer(model, 214, 2, 0, 0));
  ok(dv_SetModelProductVer(model, 7, 2, 1, 0));
  ok(dv_SetModelUnit(model, 1.0));
  ok(dv_SetModelOrgUnit(model, options.body_unit_mm));
  // Only tolerance indices 0 and 2 are set here. DumpModel reads back indices 0, 1, 2, 3, 5, 6 and
  // 7.
  ok(dv_SetModelTolerance(model, 0, 0.005));
  ok(dv_SetModelTolerance(model, 2, 0.02));
  ok(dv_SetModelTolCoincOrg(model, 0.004));
  ok(dv_SetNativeFileName(model, "in/sample.stp"));

  // Body 1: a solid with a planar face (outer and inner loop), a cylindrical face used twice.
  dv_Handle body = nullptr;
  ok(dv_addbdy(1, -1, 1, &body));
  ok(dv_SetBodyName(body, "Block \xE2\x91\xA0"));
  ok(dv_SetBodyType(body, 1));
  ok(dv_SetBodyOrgUnit(body, options.body_unit_mm));
  ok(dv_SetBodyTolLen(body, 0.003));
  ok(dv_SetBodyOrgCadId(body, 117));
  ok(dv_SetNativeFileName(body, "parts/block.stp"));
  ok(dv_SetNativeFileSize(body, 12345));
  ok(dv_SetNativeFileLastWriteTime(body, 1700000000));
  ok(dv_SetPartNumberProperty(body, "P-1"));
  ok(dv_SetPartNameProperty(body, "Block"));
  ok(dv_SetPartVersionProperty(body, "A"));
  ok(dv_SetPartComment(body, "formation"));
  ok(dv_SetPartSource(body, "BOUGHT"));
  ok(dv_SetPartDefinition(body, "design"));
  ok(dv_SetDescription(body, "a long description"));
  ok(dv_SetMaterialProperty(body, "steel"));
  // 1000 and 600 are the volume and surface area of a cube of side 10 (10³ and 6·10²). These two
  // values are not scaled by k, while the centroid is.
  ok(dv_SetBodyVolume(body, 1000.0));
  ok(dv_SetBodySurfaceArea(body, 600.0));
  // (5k, 5k, 5k) is the middle of the 10 mm square block, expressed in the body's unit.
  const double centroid[3] = {5 * k, 5 * k, 5 * k};
  ok(dv_SetBodyGravityPoint(body, centroid));
  ok(dv_SetBodyDensity(body, 7.85e-6));
  ok(dv_CreateModelUserAttribute2(body, 1, "count", "42", "number", 0));
  ok(dv_CreateModelUserAttribute2(body, 3, "flag", "true", "bool", 0));

  const dv_ColorBlock red{1, 1.0, 0.0, 0.0};
  dv_Handle volume = nullptr;
  // This volume handle is used again later, in the feature group and for the "mass" attribute.
  ok(dv_addvol3(body, 0, 5, 1, 1, &red, -1.0, -1.0, "solid", &volume));
  ok(dv_SetVolLayerText(volume, "SOLIDS"));
  ok(dv_SetVolumeVolume(volume, 999.0));
  ok(dv_SetVolumeGravityPoint(volume, centroid));
  dv_Handle shell = nullptr, shell2 = nullptr;
  ok(dv_addshl(0, 100, 1, &shell));
  // shell2 gets no face of its own; it receives only the cylindrical face, through dv_addtfc.
  ok(dv_addshl(0, 101, 0, &shell2));

  const double o[3] = {0, 0, 0}, ux[3] = {10 * k, 0, 0}, vy[3] = {0, 10 * k, 0};
  NbfHandle patch = Patch(o, ux, vy);
  dv_Handle surface = nullptr, tsur = nullptr, face = nullptr;
  ok(dv_cresrf(3, 1, 1, ConvertRgbToId(0, 50, 100), 1, patch, &surface));
  // The local patch handle is released right after dv_cresrf. The same create-then-free order
  // follows every curve and surface below.
  nfFreNbf(&patch);
  ok(dv_SetSurfLayerText(surface, "SURF"));
  ok(dv_cretsr(200, surface, &tsur));
  // The face joins the shell through the trimmed surface tsur, not through the bare surface.
  ok(dv_addfac3(shell, tsur, 201, 1, 4, 1, 1, 2, &red, &face));
  ok(dv_SetFaceLayerText(face, "FACES"));

  // The corners are the four corners of a 10 mm square in the z = 0 plane, taken counterclockwise.
  const double corners[4][3] = {{0, 0, 0}, {10 * k, 0, 0}, {10 * k, 10 * k, 0}, {0, 10 * k, 0}};
  dv_Handle vertices[4], edges[4];
  for (int i = 0; i < 4; ++i) ok(dv_addvtx(300 + i, 2, 1, 1, 1, ConvertRgbToId(100, 100, 0), corners[i], &vertices[i]));
  dv_Handle outer = nullptr;
  ok(dv_addlop2(face, 400, &outer));
  ok(dv_SetLoopType(outer, 0));
  // Edge i runs from corners[i] to corners[(i+1)%4]; for i=3 the index wraps to 0 and closes the
  // loop. Each edge's end vertex is therefore the next edge's start vertex.
  for (int i = 0; i < 4; ++i) {
    NbcHandle line = Line(corners[i], corners[(i + 1) % 4]);
    dv_Handle curve = nullptr, use = nullptr;
    ok(dv_crecrv2(6, 1, 1, &red, 2, 3, 0, line, &curve));
    nwFreNbs(&line);
    ok(dv_creedg(500 + i, curve, &edges[i]));
    ok(dv_SetEdgeLayer(edges[i], 7));
    ok(dv_AttachVertexToEdge(edges[i], vertices[i], vertices[(i + 1) % 4]));
    // The outer loop's edge uses pass no uv knots or points, unlike the inner loop.
    ok(dv_adduv2(tsur, edges[i], 0, 1, -1, 0, -1, 0, nullptr, nullptr, &use));
    ok(dv_atlpuv2(outer, use));
  }
  // Inner loop: one closed edge whose uv curve is given.
  dv_Handle inner = nullptr, hole_curve = nullptr, hole_edge = nullptr, hole_use = nullptr;
  ok(dv_addlop2(face, 401, &inner));
  ok(dv_SetLoopType(inner, 1));
  const double h0[3] = {2 * k, 2 * k, 0}, h1[3] = {4 * k, 2 * k, 0};
  NbcHandle hole = Line(h0, h1);
  ok(dv_crecrv2(6, 0, 1, nullptr, 1, 1, 0, hole, &hole_curve));
  nwFreNbs(&hole);
  ok(dv_creedg(510, hole_curve, &hole_edge));
  // The uv points are the 3D ends h0 and h1 divided by the 10k patch size: 2k/10k = 0.2 and 4k/10k
  // = 0.4. They are stored as homogeneous points with third coordinate 0 and weight 1.
  const double uv_knots[4] = {0, 0, 1, 1}, uv_points[8] = {0.2, 0.2, 0, 1, 0.4, 0.2, 0, 1};
  ok(dv_adduv2(tsur, hole_edge, 0, -1, -1, 4, 2, 2, uv_knots, uv_points, &hole_use));
  ok(dv_atlpuv2(inner, hole_use));

  // Cylindrical face in both shells, with opposite directions.
  NbfHandle cylinder = QuarterCylinder(10 * k, 5 * k);
  dv_Handle cyl_surface = nullptr, cyl_tsur = nullptr, cyl_face = nullptr, second_use = nullptr;
  ok(dv_cresrf(-1, 1, 1, -1, 1, cylinder, &cyl_surface));
  nfFreNbf(&cylinder);
  ok(dv_cretsr(210, cyl_surface, &cyl_tsur));
  // This face is added with direction -1, while the square face uses 1.
  ok(dv_addfac3(shell, cyl_tsur, 211, -1, 4, 1, 1, 1, nullptr, &cyl_face));
  // dv_addtfc puts the same face into shell2 with its own use, so the dump lists it under both
  // shells.
  ok(dv_addtfc(cyl_face, shell2, 1, &second_use));
  dv_Handle cyl_loop = nullptr, arc_curve = nullptr, arc_edge = nullptr, arc_use = nullptr;
  ok(dv_addlop2(cyl_face, -1, &cyl_loop));
  NbcHandle arc = QuarterCircle(10 * k);
  ok(dv_crecrv2(6, 1, 1, nullptr, 1, 1, 0, arc, &arc_curve));
  nwFreNbs(&arc);
  ok(dv_creedg(520, arc_curve, &arc_edge));
  // Unlike the square's edges, whose vertices are attached explicitly, this edge gets its vertices
  // from dv_CreateVertexForEdge.
  ok(dv_CreateVertexForEdge(nullptr, arc_edge));
  ok(dv_adduv2(cyl_tsur, arc_edge, 0, 1, -1, 4, 0, 0, nullptr, nullptr, &arc_use));
  ok(dv_atlpuv2(cyl_loop, arc_use));

  // Notes and a feature group.
  dv_Handle note = nullptr, note2 = nullptr, group = nullptr;
  // IGES_KEY and ID are the only note properties that Notes reads back.
  ok(dv_CreateNote(1, &face, &note));
  ok(dv_AddNoteProperty(note, "IGES_KEY", "201"));
  ok(dv_AddNoteProperty(note, "ID", "top face"));
  const dv_Handle noted[2] = {edges[0], vertices[0]};
  // One note refers to two elements at once, edges[0] and vertices[0], so both print it in the
  // dump.
  ok(dv_CreateNote2(-1, body, 2, noted, &note2));
  ok(dv_AddNoteProperty(note2, "ID", "corner"));
  const dv_Handle grouped[3] = {face, edges[1], volume};
  // The group mixes a face, an edge and a volume. The dump prints each member as element kind:id.
  ok(dv_CreateFeatureGroup(-1, body, 0, 3, grouped, "#12=FEATURE", &group));

  // Free elements: a point, a datum-axis line, a datum plane, a coordinate system.
  dv_Handle point_vertex = nullptr, point = nullptr;
  const double pxyz[3] = {1 * k, 2 * k, 3 * k};
  ok(dv_addvtx(600, 8, 0, 1, 1, -1, pxyz, &point_vertex));
  ok(dv_SetVertexLayerText(point_vertex, "POINTS"));
  // Colour and display attributes are set on the vertex's point, not on the vertex; Vertex reads
  // them back the same way.
  ok(dv_GetVertexPoint(point_vertex, &point));
  // Display attribute 3 is what Vertex later prints as "marker".
  ok(dv_SetPointDispAttr(point, 3, 4));
  const dv_ColorBlock blue{1, 0.0, 0.0, 1.0};
  ok(dv_SetPointMaterialColor(point, &blue));
  const double a0[3] = {0, 0, 20 * k}, a1[3] = {0, 0, 30 * k};
  const double px_axis[3] = {1, 0, 0}, py_axis[3] = {0, 1, 0};
  NbcHandle axis_line = Line(a0, a1);
  dv_Handle axis_curve = nullptr, axis_edge = nullptr;
  ok(dv_crecrv2(9, 1, 1, nullptr, 4, 6, 0, axis_line, &axis_curve));
  nwFreNbs(&axis_line);
  ok(dv_SetCurveLayerText(axis_curve, "AXES"));
  ok(dv_creedg(601, axis_curve, &axis_edge));
  // Reference status 1 is read back by Edge through dv_GetEdgeReferenceStatus.
  ok(dv_SetEdgeReferenceStatus(axis_edge, 1));
  ok(dv_SetEdgeLayerText(axis_edge, "AXES"));
  // A free analytic circle (its description travels with it).
  AcHandle circle_description = nullptr;
  NbcHandle circle = nullptr;
  const double cc[3] = {0, 0, -10 * k};
  ok(ac_CreateCircle(cc, px_axis, py_axis, 3 * k, 0, 3.0, &circle_description));
  ok(gm_CnvCircleToNURB(circle_description, &circle));
  // The analytic description is released once the NURBS form exists. Only the NURBS handle goes on
  // to dv_crecrv2.
  dv_free(&circle_description);
  dv_Handle circle_curve = nullptr, circle_edge = nullptr;
  ok(dv_crecrv2(9, 1, 1, nullptr, 1, 1, 0, circle, &circle_curve));
  nwFreNbs(&circle);
  ok(dv_creedg(604, circle_curve, &circle_edge));
  const double po[3] = {0, 0, 40 * k}, px[3] = {1, 0, 0}, py[3] = {0, 1, 0}, pz[3] = {0, 0, 1};
  AcHandle plane_description = nullptr;
  NbfHandle plane = nullptr;
  ok(ac_CreatePlane(po, px, py, pz, 0, 5 * k, 0, 5 * k, &plane_description));
  ok(gm_CnvPlaneToNURB(plane_description, &plane));
  dv_free(&plane_description);
  dv_Handle plane_surface = nullptr, plane_tsur = nullptr;
  ok(dv_cresrf(10, 1, 1, -1, 1, plane, &plane_surface));
  nfFreNbf(&plane);
  ok(dv_SetSurfMaterialColor(plane_surface, &blue));
  ok(dv_cretsr(602, plane_surface, &plane_tsur));
  // TSur prints this status as "reference".
  ok(dv_SetTSurReferenceStatus(plane_tsur, 1));
  // The frame is turned 90 degrees about z. x × y = (0,1,0) × (-1,0,0) = (0,0,1), which equals
  // ax_z, so the frame is right-handed.
  const double ax_o[3] = {1 * k, 1 * k, 1 * k}, ax_x[3] = {0, 1, 0}, ax_y[3] = {-1, 0, 0}, ax_z[3] = {0, 0, 1};
  dv_Handle axis = nullptr;
  ok(dv_CreateAxis2(603, body, 0, 11, 1, 1, 1, ConvertRgbToId(0, 100, 0), 2, "CSYS", ax_o, ax_x, ax_y, ax_z, &axis));
  ok(dv_SetAxisLayerText(axis, "CS"));
  ok(dv_SetAxisMaterialColor(axis, &red));

  // A face on no shell, bounded by its surface's natural boundary.
  const double fo[3] = {0, 0, 50 * k}, fu[3] = {4 * k, 0, 0}, fv[3] = {0, 3 * k, 0};
  // This is a 4k by 3k patch lifted to z = 50k.
  NbfHandle free_patch = Patch(fo, fu, fv);
  dv_Handle free_surface = nullptr, free_tsur = nullptr, free_face = nullptr;
  ok(dv_cresrf(12, 1, 1, -1, 1, free_patch, &free_surface));
  nfFreNbf(&free_patch);
  ok(dv_cretsr(605, free_surface, &free_tsur));
  // No shell is passed, so DumpModel reaches this face only through dv_GetAllIsoFace.
  ok(dv_CreateFullBoundaryFace(nullptr, free_tsur, &free_face));
  ok(dv_CreateModelUserAttribute2(volume, 2, "mass", "1.5", "number", 0));

  // Body 2: a wire body in millimetres.
  dv_Handle wire = nullptr, wire_curve = nullptr, wire_edge = nullptr;
  ok(dv_addbdy(2, -1, -1, &wire));
  ok(dv_SetBodyName(wire, "Wire"));
  ok(dv_SetBodyType(wire, 0));
  // These coordinates are not multiplied by k, unlike those of body 1.
  const double w0[3] = {0, 0, 0}, w1[3] = {0, 50, 0};
  NbcHandle wire_line = Line(w0, w1);
  ok(dv_crecrv2(1, 1, 1, nullptr, 1, 1, 0, wire_line, &wire_curve));
  nwFreNbs(&wire_line);
  ok(dv_creedg(1, wire_curve, &wire_edge));
  ok(dv_CreateVertexForEdge(nullptr, wire_edge));

  // Assemblies: Top -> (Sub -> Block, rotated) + Wire (hidden).
  dv_Handle top = nullptr, sub = nullptr, i1 = nullptr, i2 = nullptr, i3 = nullptr;
  ok(dv_CreateAssembly(1, 0, 0, "Top", &top));
  ok(dv_AttachAssemblyToModel(top));
  ok(dv_CreateAssembly(2, 0, 0, "Sub", &sub));
  ok(dv_AttachAssemblyToModel(sub));
  ok(dv_SetAssemblyOrgUnit(sub, 10.0));  // placements inside Sub are in cm
  ok(dv_SetPartNumberProperty(sub, "SUB-1"));
  ok(dv_SetMaterialProperty(sub, "mixed"));
  ok(dv_SetAssemblyVolume(sub, 1000.0));
  ok(dv_SetAssemblyDensity(sub, 1.5));
  ok(dv_SetNativeFileName(sub, "sub.stp"));
  ok(dv_CreateModelUserAttribute2(sub, 0, "owner", "me", "text", 0));
  // The first nine entries are a 90-degree turn about z, and the last three are a translation of
  // (1, 2, 3). shifted below has an identity block and a translation of 100 along x.
  const double rotated[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 1, 2, 3};
  ok(dv_CreateAssemblyInstance(11, body, "block#1", rotated, &i1));
  // The block goes inside Sub, and Sub and the wire go inside Top. AddInstanceColours relies on
  // the names "Top", "sub#1", "wire#1" and "block#1".
  ok(dv_AttachAssemblyInstance(sub, i1));
  const double shifted[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 0, 0};
  ok(dv_CreateAssemblyInstance(12, sub, "sub#1", shifted, &i2));
  ok(dv_AttachAssemblyInstance(top, i2));
  ok(dv_CreateAssemblyInstance(13, wire, "wire#1", shifted, &i3));
  ok(dv_AttachAssemblyInstance(top, i3));
  // Assembly reads display attribute 1 back as "visible".
  ok(dv_SetInstanceDispAttr(i3, 1, 0));
  dv_Handle unplaced = nullptr;  // an instance made but placed nowhere still counts for its body
  ok(dv_CreateAssemblyInstance(14, wire, "spare", shifted, &unplaced));
  dv_Handle model_note = nullptr;
  // The note is created on the model itself and refers to the top assembly.
  ok(dv_CreateNote2(-1, model, 1, &top, &model_note));
  ok(dv_AddNoteProperty(model_note, "ID", "assembly note"));
  return ok.ok;
}

namespace {
// Accumulates dump lines, each indented by two spaces per level. Callers pair in() with out()
// around every nested block.
class Dump {
 public:
  std::string text;
  // Argument 1 is the implicit this, so the printf format is argument 2 and the variadic arguments
  // start at 3. The compiler checks each call's arguments against its format.
  void line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // vsnprintf truncates any line longer than 1023 characters to fit the 1024-byte buffer.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    text += std::string(indent_ * 2, ' ') + buffer + "\n";
  }
  void in() { ++indent_; }
  void out() { --indent_; }

 private:
  int indent_ = 0;
};

std::string Take(char* text) {
  std::string s = text != nullptr ? text : "<none>";
  dv_free(&text);
  return s;
}

void Curve(Dump& d, const char* what, NbcHandle h) {
  // A null curve prints one "none" line. Returning the void call ends the function.
  if (h == nullptr) return d.line("%s: none", what);
  int order = 0, n = 0, tag = 0, closed = 0;
  ac_GetNbcOrder(h, &order);
  ac_GetNbcNumCpt(h, &n);
  ac_GetNbcType(h, &tag);
  ac_GetNbcOpnCls(h, &closed);
  std::string s;
  char buf[128];
  // There are n + order knots; a Line curve, for example, prints 2+2 = 4.
  for (int i = 0; i < n + order; ++i) {
    double knot;
    ac_GetNbcKnot(h, i, &knot);
    // %.17g prints enough digits to reproduce each double exactly, so tiny changes show up in the
    // dump.
    std::snprintf(buf, sizeof buf, " %.17g", knot);
    s += buf;
  }
  s += " |";
  for (int i = 0; i < n; ++i) {
    double p[3], w;
    ac_GetNbcCptHom(h, i, p, &w);
    std::snprintf(buf, sizeof buf, " (%.17g %.17g %.17g %.17g)", p[0], p[1], p[2], w);
    s += buf;
  }
  // The record is zero-initialised, so any entry nwGetAnalyticRecord leaves unset prints as 0.
  double record[kNbAnalyticRecordSize] = {};
  nwGetAnalyticRecord(h, record);
  std::string analytic;
  for (double v : record) {
    std::snprintf(buf, sizeof buf, " %.17g", v);
    analytic += buf;
  }
  d.line("%s: order %d tag %d closed %d:%s analytic%s", what, order, tag, closed, s.c_str(), analytic.c_str());
}

void Surface(Dump& d, NbfHandle h) {
  int ku = 0, kv = 0, nu = 0, nv = 0, tag = 0;
  ac_GetNbfOrder(h, &ku, &kv);
  ac_GetNbfNumCpt(h, &nu, &nv);
  ac_GetNbfType(h, &tag);
  std::string s;
  char buf[128];
  // Points are printed in the order i along u, then j along v, which matches the layout Patch and
  // QuarterCylinder fill.
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      double p[4];
      ac_GetNbfCntrolPoint(h, i, j, p);
      std::snprintf(buf, sizeof buf, " (%.17g %.17g %.17g %.17g)", p[0], p[1], p[2], p[3]);
      s += buf;
    }
  double record[kNbAnalyticRecordSize] = {};
  nfGetAnalyticRecord(h, record);
  std::string analytic;
  for (double v : record) {
    std::snprintf(buf, sizeof buf, " %.17g", v);
    analytic += buf;
  }
  d.line("nurbs surface %dx%d orders %d %d tag %d:%s analytic%s", nu, nv, ku, kv, tag, s.c_str(), analytic.c_str());
}

template <class GetLayer, class GetText>
void Layer(Dump& d, dv_Handle e, GetLayer get_layer, GetText get_text) {
  // -9 is left in place and printed if the getter writes nothing.
  int layer = -9;
  get_layer(e, &layer);
  char* text = nullptr;
  get_text(e, &text);
  d.line("layer %d text %s", layer, Take(text).c_str());
}

void Notes(Dump& d, dv_Handle e) {
  int n = 0;
  dv_Handle* notes = nullptr;
  // An element whose note query fails prints nothing. The found flags are ignored, so a missing
  // property prints as an empty string.
  if (dv_GetElementNote(e, &n, &notes) != 0) return;
  for (int i = 0; i < n; ++i) {
    int found = 0, id = 0;
    std::string key, id_text;
    dv_getidx(notes[i], &id);
    dv_GetNoteProperty(notes[i], "IGES_KEY", &found, &key);
    dv_GetNoteProperty(notes[i], "ID", &found, &id_text);
    d.line("note %d IGES_KEY=%s ID=%s", id, key.c_str(), id_text.c_str());
  }
  dv_free(&notes);
}

void Vertex(Dump& d, const char* what, dv_Handle v) {
  if (v == nullptr) return d.line("%s: none", what);
  double p[3];
  int id = 0;
  dv_getidx(v, &id);
  // Prints the vertex's index and coordinates, then, one level deeper, its layer, its point's
  // colour and display attributes 1 and 3, and its notes.
  dv_GetVertexGeometry(v, p);
  d.line("%s %d at %.17g %.17g %.17g", what, id, p[0], p[1], p[2]);
  d.in();
  Layer(d, v, dv_GetVertexLayer, dv_GetVertexLayerText);
  dv_Handle point = nullptr;
  dv_GetVertexPoint(v, &point);
  double rgb[3];
  int has = 0, visible = 0, marker = 0;
  dv_GetPointMaterialColorRgb(point, rgb, &has);
  dv_GetPointDispAttr(point, 1, &visible);
  dv_GetPointDispAttr(point, 3, &marker);
  d.line("point colour %d %.17g %.17g %.17g visible %d marker %d", has, rgb[0], rgb[1], rgb[2], visible, marker);
  Notes(d, v);
  d.out();
}

void Edge(Dump& d, dv_Handle e) {
  int id = 0, status = 0;
  dv_getidx(e, &id);
  dv_GetEdgeReferenceStatus(e, &status);
  d.line("edge %d reference %d", id, status);
  d.in();
  Layer(d, e, dv_GetEdgeLayer, dv_GetEdgeLayerText);
  dv_Handle curve = nullptr;
  // The layer, colour and display attributes are read from the edge's curve, while the geometry
  // comes from dv_GetEdgeGeometryPtr on the edge.
  dv_GetEdgeCurve(e, &curve);
  Layer(d, curve, dv_GetCurveLayer, dv_GetCurveLayerText);
  double rgb[3];
  int has = 0, visible = 0, type = 0, width = 0;
  dv_GetCurveMaterialColorRgb(curve, rgb, &has);
  dv_GetCurveDispAttr(curve, 1, &visible);
  dv_GetCurveDispAttr(curve, 3, &type);
  dv_GetCurveDispAttr(curve, 4, &width);
  d.line("curve colour %d %.17g %.17g %.17g visible %d type %d width %d", has, rgb[0], rgb[1], rgb[2], visible, type,
         width);
  NbcHandle shape = nullptr;
  dv_GetEdgeGeometryPtr(e, &shape);
  Curve(d, "nurbs", shape);
  dv_Handle s = nullptr, t = nullptr;
  dv_GetEdgeStartVertex(e, &s);
  dv_GetEdgeEndVertex(e, &t);
  // Vertex prints "none" for a missing end, so an edge without vertices is still dumped.
  Vertex(d, "start", s);
  Vertex(d, "end", t);
  Notes(d, e);
  d.out();
}

void TSur(Dump& d, dv_Handle tsur) {
  int id = 0, status = 0;
  dv_getidx(tsur, &id);
  dv_GetTSurReferenceStatus(tsur, &status);
  dv_Handle surface = nullptr;
  dv_GetTSurSurface(tsur, &surface);
  d.line("trimmed surface %d reference %d", id, status);
  d.in();
  Layer(d, surface, dv_GetSurfLayer, dv_GetSurfLayerText);
  double rgb[3];
  int has = 0, visible = 0;
  dv_GetSurfMaterialColorRgb(surface, rgb, &has);
  dv_GetSurfDispAttr(surface, 1, &visible);
  d.line("surface colour %d %.17g %.17g %.17g visible %d", has, rgb[0], rgb[1], rgb[2], visible);
  NbfHandle shape = nullptr;
  dv_GetSurfGeometryPtr(surface, &shape);
  Surface(d, shape);
  d.out();
}

void Face(Dump& d, dv_Handle f) {
  int id = 0, visible = 0, type = 0, has = 0;
  double rgb[3];
  dv_getidx(f, &id);
  dv_GetFaceDispAttr(f, 1, &visible);
  dv_GetFaceDispAttr(f, 3, &type);
  dv_GetFaceMaterialColorRgb(f, rgb, &has);
  d.line("face %d visible %d type %d colour %d %.17g %.17g %.17g", id, visible, type, has, rgb[0], rgb[1], rgb[2]);
  d.in();
  Layer(d, f, dv_GetFaceLayer, dv_GetFaceLayerText);
  dv_Handle tsur = nullptr;
  dv_GetFaceTSur(f, &tsur);
  TSur(d, tsur);
  Notes(d, f);
  int n = 0;
  dv_Handle* loops = nullptr;
  dv_GetFaceAllLoop(f, &n, &loops);
  for (int i = 0; i < n; ++i) {
    int loop_type = -9, loop_id = 0;
    dv_GetLoopType(loops[i], &loop_type);
    dv_getidx(loops[i], &loop_id);
    d.line("loop %d type %d", loop_id, loop_type);
    d.in();
    dv_Handle first = nullptr, use = nullptr;
    dv_GetLoopFirstUvc(loops[i], &first);
    use = first;
    // Walks the loop's edge uses from the first one. It stops either at a null next use or on
    // coming back to the first, so both a chain and a ring end. The square's outer loop, for
    // example, gives four uses.
    while (use != nullptr) {
      int sense = 0, present = 0;
      dv_Handle edge = nullptr;
      NbcHandle uv = nullptr;
      dv_GetUvcDirectionFlag(use, &sense);
      dv_GetUvcEdge(use, &edge);
      dv_GetUvc2DCurveGeometryPtr(use, &present, &uv);
      d.line("edge use sense %d", sense);
      d.in();
      // A use without a uv curve prints "uv: none" through Curve's null check.
      Curve(d, "uv", uv);
      Edge(d, edge);
      d.out();
      dv_GetUvcNextInLoop(use, &use);
      if (use == first) break;
    }
    d.out();
  }
  dv_free(&loops);
  d.out();
}

void Attributes(Dump& d, dv_Handle e) {
  std::string number, name, version, comment, source, definition, material;
  dv_GetPartNumberProperty(e, &number);
  dv_GetPartNameProperty(e, &name);
  dv_GetPartVersionProperty(e, &version);
  dv_GetPartComment(e, &comment);
  dv_GetPartSource(e, &source);
  dv_GetPartDefinition(e, &definition);
  dv_GetMaterialProperty(e, &material);
  char* description = nullptr;
  // The description comes back as a C string and goes through Take; the other properties arrive as
  // std::string.
  dv_GetDescription(e, &description);
  d.line("part %s|%s|%s|%s|%s|%s|%s material %s", number.c_str(), name.c_str(), version.c_str(), comment.c_str(),
         source.c_str(), definition.c_str(), Take(description).c_str(), material.c_str());
  std::string native;
  long long size = 0, time = 0;
  dv_GetNativeFileName(e, &native);
  dv_GetNativeFileSize(e, &size);
  dv_GetNativeFileLastWriteTime(e, &time);
  d.line("native %s %lld %lld", native.c_str(), size, time);
  int n = 0;
  dv_Handle* attributes = nullptr;
  dv_GetElementUserAttribute(e, &n, &attributes);
  for (int i = 0; i < n; ++i) {
    int type = 0;
    char *name_text = nullptr, *value = nullptr, *extra = nullptr;
    dv_GetUserAttributeData2(attributes[i], &type, &name_text, &value, &extra);
    // Take frees each of the three strings that dv_GetUserAttributeData2 hands out.
    d.line("attribute %d %s=%s (%s)", type, Take(name_text).c_str(), Take(value).c_str(), Take(extra).c_str());
  }
  dv_free(&attributes);
  Notes(d, e);
}

template <class... Getters>
void Mass(Dump& d, dv_Handle e, int (*volume)(dv_Handle, double*), int (*area)(dv_Handle, double*),
          int (*density)(dv_Handle, double*), int (*centroid)(dv_Handle, int*, double*)) {
  // The -1 defaults stay visible when a getter writes nothing. The return codes are printed next
  // to each value, and set is the centroid's own flag.
  double v = -1, a = -1, rho = -1, c[3] = {0, 0, 0};
  int set = 0;
  // The getters are called in a fixed order: volume, area, density, then centroid.
  int rv = volume(e, &v), ra = area(e, &a), rd = density(e, &rho);
  centroid(e, &set, c);
  d.line("mass %d:%.17g %d:%.17g %d:%.17g centroid %d %.17g %.17g %.17g", rv, v, ra, a, rd, rho, set, c[0], c[1], c[2]);
}

void Assembly(Dump& d, dv_Handle a, int depth) {
  std::string name;
  double unit = 0;
  dv_GetAssemblyName(a, &name);
  dv_GetAssemblyOrgUnit(a, &unit);
  d.line("assembly %s unit %.17g", name.c_str(), unit);
  d.in();
  Attributes(d, a);
  Mass(d, a, dv_GetAssemblyVolume, dv_GetAssemblySurfaceArea, dv_GetAssemblyDensity, dv_GetAssemblyGravityPoint);
  int n = 0;
  dv_Handle* instances = nullptr;
  dv_GetAssemblyInstance(a, &n, &instances);
  for (int i = 0; i < n; ++i) {
    std::string iname;
    int visible = -1, kind = 0, number = 0;
    dv_Handle content = nullptr;
    double m[16];
    dv_GetInstanceName(instances[i], &iname);
    dv_GetInstanceDispAttr(instances[i], 1, &visible);
    dv_GetContent(instances[i], &kind, &content);
    dv_GetInstanceMatrix44(instances[i], m);
    dv_getidx(instances[i], &number);
    std::string matrix;
    // std::to_string prints six decimal places, so matrix entries are rounded, unlike the %.17g
    // values elsewhere.
    for (double x : m) matrix += " " + std::to_string(x);
    d.line("instance %d %s visible %d kind %d:%s", number, iname.c_str(), visible, kind, matrix.c_str());
    // Kind 16 content is dumped as a nested assembly; depth stops the recursion at 20 levels. Kind
    // 10 content prints only its body name.
    if (kind == 16 && depth < 20) {
      d.in();
      Assembly(d, content, depth + 1);
      d.out();
    } else if (kind == 10) {
      std::string body_name;
      dv_GetBodyName(content, &body_name);
      d.line("  body %s", body_name.c_str());
    }
  }
  dv_free(&instances);
  d.out();
}
}  // namespace

std::string DumpModel() {
  Dump d;
  dv_Handle model = dv_GetModel();
  int org = 0, dst = 0, ver[4], pv[4];
  double unit = 0, org_unit = 0, coinc = 0;
  dv_GetModelOrgCadId(model, &org);
  dv_GetModelDstCadId(model, &dst);
  dv_GetModelOrgFileVer(model, &ver[0], &ver[1], &ver[2], &ver[3]);
  dv_GetModelProductVer(model, &pv[0], &pv[1], &pv[2], &pv[3]);
  dv_GetModelUnit(model, &unit);
  dv_GetModelOrgUnit(model, &org_unit);
  dv_GetModelTolCoincOrg(model, &coinc);
  d.line("model %d->%d file %d %d %d %d product %d.%d.%d.%d unit %.17g org %.17g coinc %.17g", org, dst, ver[0], ver[1],
         ver[2], ver[3], pv[0], pv[1], pv[2], pv[3], unit, org_unit, coinc);
  std::string tolerances;
  // Index 4 is skipped. Tolerances come from dv_GetTolByIndex and are not tied to a handle.
  for (int i : {0, 1, 2, 3, 5, 6, 7}) {
    double t = 0;
    dv_GetTolByIndex(i, &t);
    tolerances += " " + std::to_string(t);
  }
  std::string native;
  dv_GetNativeFileName(model, &native);
  d.line("tolerances%s native %s", tolerances.c_str(), native.c_str());

  int body_count = 0;
  dv_Handle* bodies = nullptr;
  dv_GetModelAllBody(model, &body_count, &bodies);
  for (int b = 0; b < body_count; ++b) {
    dv_Handle body = bodies[b];
    std::string name;
    int number = 0, type = 0, cad = 0, instances = 0;
    double body_unit = 0, tol = -1;
    dv_GetBodyName(body, &name);
    dv_getidx(body, &number);
    dv_GetBodyType(body, &type);
    dv_GetBodyOrgCadId(body, &cad);
    dv_GetBodyOrgUnit(body, &body_unit);
    dv_GetBodyTolCoinc(body, &tol);
    // Only the instance count is wanted, so no list pointer is passed. The builder's "spare"
    // instance is counted here even though it is placed nowhere.
    dv_GetBodyInstances(body, &instances, nullptr);
    d.line("body %d %s type %d cad %d unit %.17g tol %.17g instances %d", number, name.c_str(), type, cad, body_unit,
           tol, instances);
    d.in();
    Attributes(d, body);
    Mass(d, body, dv_GetBodyVolume, dv_GetBodySurfaceArea, dv_GetBodyDensity, dv_GetBodyGravityPoint);
    int nv = 0;
    dv_Handle* volumes = nullptr;
    dv_GetAllVolume(body, &nv, &volumes);
    for (int v = 0; v < nv; ++v) {
      std::string vname;
      int index = 0, closed = 0, visible = 0, has = 0;
      double rgb[3];
      dv_GetVolName(volumes[v], &vname);
      dv_getidx(volumes[v], &index);
      dv_GetVolOpenClose(volumes[v], &closed);
      dv_GetVolDispAttr(volumes[v], 1, &visible);
      dv_GetVolMaterialColorRgb(volumes[v], rgb, &has);
      d.line("volume %d %s closed %d visible %d colour %d %.17g %.17g %.17g", index, vname.c_str(), closed, visible,
             has, rgb[0], rgb[1], rgb[2]);
      d.in();
      Layer(d, volumes[v], dv_GetVolLayer, dv_GetVolLayerText);
      Attributes(d, volumes[v]);
      Mass(d, volumes[v], dv_GetVolumeVolume, dv_GetVolumeSurfaceArea, dv_GetVolumeDensity, dv_GetVolumeGravityPoint);
      int ns = 0;
      dv_Handle* shells = nullptr;
      dv_GetVolAllShell(volumes[v], &ns, &shells);
      for (int s = 0; s < ns; ++s) {
        int sid = 0, sclosed = 0, nf = 0;
        dv_getidx(shells[s], &sid);
        dv_GetShellOpenClose(shells[s], &sclosed);
        d.line("shell %d closed %d", sid, sclosed);
        d.in();
        dv_Handle* uses = nullptr;
        dv_GetShellAllTFace(shells[s], &nf, &uses);
        for (int u = 0; u < nf; ++u) {
          int direction = 0;
          dv_Handle face = nullptr;
          dv_GetTFaceDirection(uses[u], &direction);
          dv_GetTFaceFace(uses[u], &face);
          d.line("face use %d", direction);
          d.in();
          Face(d, face);
          d.out();
        }
        dv_free(&uses);
        d.out();
      }
      dv_free(&shells);
      d.out();
    }
    dv_free(&volumes);
    int n = 0;
    dv_Handle* list = nullptr;
    // list and n are reused for each kind of isolated element. Faces, edges and vertices are
    // released with their own dv_free_ variants; the other kinds use dv_free.
    dv_GetAllIsoFace(body, &n, &list);
    for (int i = 0; i < n; ++i) Face(d, list[i]);
    dv_free_face(&list);
    dv_GetAllIsoTSur(body, &n, &list);
    for (int i = 0; i < n; ++i) TSur(d, list[i]);
    dv_free(&list);
    dv_GetAllIsoEdge(body, &n, &list);
    for (int i = 0; i < n; ++i) Edge(d, list[i]);
    dv_free_edge(&list);
    dv_GetAllIsoVertex(body, &n, &list);
    for (int i = 0; i < n; ++i) Vertex(d, "isolated vertex", list[i]);
    dv_free_vertex(&list);
    dv_GetAllAxisInBody(body, &n, &list);
    for (int i = 0; i < n; ++i) {
      double origin[3], x[3], z[3], rgb[3];
      int visible = 0, has = 0;
      std::string aname;
      dv_GetAxisOrigin(list[i], origin);
      // Vectors 0 and 2 are printed as x and z, using %g rather than full precision.
      dv_GetAxisVector(list[i], 0, x);
      dv_GetAxisVector(list[i], 2, z);
      dv_GetAxisName(list[i], &aname);
      dv_GetAxisAttribute(list[i], 2, &visible);
      dv_GetAxisMaterialColorRgb(list[i], rgb, &has);
      d.line("axis %s at %.17g %.17g %.17g x %g %g %g z %g %g %g visible %d colour %d", aname.c_str(), origin[0],
             origin[1], origin[2], x[0], x[1], x[2], z[0], z[1], z[2], visible, has);
      Layer(d, list[i], dv_GetAxisLayer, dv_GetAxisLayerText);
    }
    dv_free(&list);
    dv_GetBodyFeatureGroups(body, &n, &list);
    for (int i = 0; i < n; ++i) {
      std::string gname;
      int count = 0;
      dv_Handle* elements = nullptr;
      dv_GetFeatureGroupData(list[i], &gname, &count, &elements);
      std::string kinds;
      for (int k = 0; k < count; ++k) {
        int kind = 0, id = 0;
        dv_GetElementType(elements[k], &kind);
        dv_getidx(elements[k], &id);
        kinds += " " + std::to_string(kind) + ":" + std::to_string(id);
      }
      dv_free(&elements);
      d.line("group %s:%s", gname.c_str(), kinds.c_str());
    }
    dv_free(&list);
    d.out();
  }
  dv_free(&bodies);
  int tops = 0;
  dv_Handle* top_list = nullptr;
  // Assemblies are dumped from each top assembly down, after all bodies.
  dv_CollectTopAssembly(&tops, &top_list);
  for (int i = 0; i < tops; ++i) Assembly(d, top_list[i], 0);
  dv_free(&top_list);
  std::vector<dv_InstancePathColor> colours;
  // Every recorded path is printed as the instance names joined in order, followed by its colour.
  // This is empty unless AddInstanceColours has run.
  dv_GetInstancePathColors(&colours);
  for (const dv_InstancePathColor& colour : colours) {
    std::string path;
    for (dv_Handle instance : colour.path) {
      std::string name;
      dv_GetInstanceName(instance, &name);
      path += " " + name;
    }
    d.line("instance colour%s: %.17g %.17g %.17g", path.c_str(), colour.rgb[0], colour.rgb[1], colour.rgb[2]);
  }
  return d.text;
}

namespace {

// The instance of an assembly by its name, or null.
dv_Handle NamedInstance(dv_Handle assembly, const std::string& name) {
  int n = 0;
  dv_Handle* list = nullptr;
  // A null assembly or a failed query gives null.
  if (assembly == nullptr || dv_GetAssemblyInstance(assembly, &n, &list) != 0) return nullptr;
  dv_Handle found = nullptr;
  for (int i = 0; i < n; ++i) {
    std::string text;
    // The loop does not stop at the first match, so with duplicate names the last instance wins.
    if (dv_GetInstanceName(list[i], &text) == 0 && text == name) found = list[i];
  }
  dv_free(&list);
  return found;
}

}  // namespace

// Colours three instance paths in the model built by BuildSampleModel: Sub then block#1 in orange,
// the wire in blue, and Sub itself in grey. It returns false without colouring anything when Top's
// "sub#1" or "wire#1" is missing, or when Sub's content cannot be read.
bool AddInstanceColours() {
  int n = 0;
  dv_Handle* list = nullptr;
  dv_CollectTopAssembly(&n, &list);
  dv_Handle top = nullptr;
  for (int i = 0; i < n; ++i) {
    std::string name;
    // If several top assemblies are named "Top", the last one found is used.
    if (dv_GetAssemblyName(list[i], &name) == 0 && name == "Top") top = list[i];
  }
  dv_free(&list);
  dv_Handle sub_instance = NamedInstance(top, "sub#1");
  dv_Handle wire_instance = NamedInstance(top, "wire#1");
  int kind = 0;
  dv_Handle sub = nullptr;
  if (sub_instance == nullptr || wire_instance == nullptr || dv_GetContent(sub_instance, &kind, &sub) != 0)
    return false;
  // The two-entry path starts at Top's sub instance and continues to the block instance inside
  // Sub.
  const dv_Handle block_path[2] = {sub_instance, NamedInstance(sub, "block#1")};
  const double orange[3] = {1.0, 0.5, 0.0}, blue[3] = {0.0, 0.25, 1.0}, grey[3] = {0.5, 0.5, 0.5};
  // The && chain stops at the first call that returns nonzero, so later colours are not set after
  // a failure.
  return dv_SetInstancePathColor(block_path, 2, orange) == 0 && dv_SetInstancePathColor(&wire_instance, 1, blue) == 0 &&
         dv_SetInstancePathColor(&sub_instance, 1, grey) == 0;
}

}  // namespace dravon_test
