// Every shared STEP file through STEP2gav and gav2STEP with their defaults,
// under AP214 and AP242: the written file presents what its source did, its
// products, the names of its bodies, curves, axes and placements, its layers
// and its colours, each counted from the two files' text. Under AP203 first
// edition, which holds no presentation, the run counts what it leaves out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "DataDrivenSuite.h"
#include "ProgramRunner.h"
#include "SourceText.h"
#include "WriterTestSupport.h"

namespace presentation_round_trip {

namespace fs = std::filesystem;
using testing_support::RunProgram;
using testing_support::ScratchFolder;
using writer_test::Presentation;

// The shared corpus and the fixtures; the extra corpus on demand (ctest -L extra).
std::vector<std::string> Inputs() {
  // Setting PELLAM_ROUNDTRIP_EXTRA to any value swaps the whole list for the extra corpus;
  // otherwise the shared corpus and the fixtures are run. The names are relative to the shared
  // folder, as kKnown's keys are.
  if (std::getenv("PELLAM_ROUNDTRIP_EXTRA") != nullptr) return pellam_test::SharedStepFiles({"corpus-extra/occt"});
  return pellam_test::SharedStepFiles({"corpus", "fixtures-occt"});
}

// What a file presents together with the part files it names (those found
// beside it, and theirs), which the reader reads with it: their names,
// layers and colours added, a product counted as often as the file that
// holds it most often does.
Presentation HeldWithReferencedFiles(const fs::path& path, std::set<fs::path>& seen) {
  // The file's own counts are taken before the seen check. A file met a second time, or any file
  // once more than 64 are seen, returns just these without following its references, which ends
  // cycles and bounds the depth.
  Presentation held = writer_test::PresentationFromText(path.string());
  if (!seen.insert(fs::weakly_canonical(path)).second || seen.size() > 64) return held;
  // The whole file is read as bytes to search for the part files it names.
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // document matches one DOCUMENT_FILE statement up to, but not including, its ';'. file_name
  // captures each quoted name ending in .stp, .STP, .step or .STEP.
  const std::regex document("DOCUMENT_FILE\\s*\\([^;]*"), file_name("'([^']+\\.(?:stp|STP|step|STEP))'");
  // A set, so a part named twice in the file is followed once.
  std::set<std::string> names;
  for (std::sregex_iterator d(text.begin(), text.end(), document), end; d != end; ++d) {
    const std::string statement = d->str();
    for (std::sregex_iterator f(statement.begin(), statement.end(), file_name); f != end; ++f) names.insert((*f)[1]);
  }
  for (const std::string& name : names) {
    // Parts are looked for beside the naming file. Missing parts are skipped, and so are parts
    // already seen, whose counts were added where they were first met.
    const fs::path part = path.parent_path() / name;
    if (!fs::exists(part) || seen.count(fs::weakly_canonical(part)) != 0) continue;
    const Presentation more = HeldWithReferencedFiles(part, seen);
    // Products merge by maximum; names, layers and colours add up. If the main file and a part
    // each hold product P once, P counts 1; a layer in both counts 2.
    for (const auto& [key, count] : more.products) held.products[key] = std::max(held.products[key], count);
    for (const auto& [key, count] : more.names) held.names[key] += count;
    for (const auto& [key, count] : more.layers) held.layers[key] += count;
    for (const auto& [key, count] : more.colours) held.colours[key] += count;
    held.colourless_styles += more.colourless_styles;
  }
  return held;
}

// Each entry of either table whose counts differ: "key: source -> written".
template <typename Table>
std::vector<std::string> Differences(const std::string& what, const Table& source, const Table& written,
                                     bool source_only = false) {
  // Maps each key of either table to its count text in the source and in the written file.
  std::map<std::string, std::pair<std::string, std::string>> both;
  // Joins every count the table holds for the key, using equal_range so a multimap works too; a
  // missing key reads "0".
  const auto counts = [](const Table& table, const std::string& key) {
    std::string text;
    for (auto [at, end] = table.equal_range(key); at != end; ++at)
      text += (text.empty() ? "" : ",") + std::to_string(at->second);
    return text.empty() ? std::string("0") : text;
  };
  // Keys are gathered from both tables, so a key only the written file has is still compared, as
  // "0 -> n".
  for (const Table* table : {&source, &written})
    for (const auto& entry : *table) both[entry.first] = {counts(source, entry.first), counts(written, entry.first)};
  std::vector<std::string> lines;
  for (const auto& [key, pair] : both)
    if (pair.first != pair.second && (!source_only || pair.first != "0"))
      lines.push_back(what + " " + key + ": " + pair.first + " -> " + pair.second);
  return lines;
}

// Colours lost or invented. A face, shell or edge of a coloured body (or an
// edge of a coloured face, a curve of a coloured set) shows its colour, and
// the reader gives it that colour itself: written again on it, the colour is
// no new one. A solid styled by its curves alone keeps the colour on its
// edges: written on their curves, it is not lost.
std::vector<std::string> ColourDifferences(const Presentation& source, const Presentation& written) {
  // A key ends with a colour of the fixed width of "0.000 0.000 0.000" after a space: "face 1.000
  // 0.000 0.000" splits to "face" and "1.000 0.000 0.000". A kind may hold spaces, such as "body
  // edges".
  const auto split = [](const std::string& key) {
    const std::size_t colour = key.size() - std::string("0.000 0.000 0.000").size();
    return std::make_pair(key.substr(0, colour - 1), key.substr(colour));
  };
  // Colours that some non-curve element of the source carries; a face, shell or curve gaining one
  // of these copies a colour the source held.
  std::set<std::string> holders;
  for (const auto& [key, count] : source.colours)
    if (const auto [kind, colour] = split(key); kind != "curve") holders.insert(colour);
  std::vector<std::string> lines;
  for (const std::string& line : Differences("colour", source.colours, written.colours)) {
    const std::size_t colon = line.rfind(": ");
    // The key is taken back out of the line between "colour " and its last ": ".
    const std::string key = line.substr(std::string("colour ").size(), colon - std::string("colour ").size());
    const auto held = source.colours.find(key), made = written.colours.find(key);
    const int before = held != source.colours.end() ? held->second : 0;
    const int after = made != written.colours.end() ? made->second : 0;
    const auto [kind, colour] = split(key);
    // A gain counts as inherited only on a face, shell or curve whose colour some non-curve source
    // element held.
    const bool inherited = (kind == "face" || kind == "shell" || kind == "curve") && holders.count(colour) != 0;
    const auto count = [](const std::map<std::string, int>& colours, const std::string& key) {
      const auto found = colours.find(key);
      return found != colours.end() ? found->second : 0;
    };
    // A loss on body edges is excused when the written file has more curves of that colour than
    // the source.
    const bool on_edges =
        kind == "body edges" && count(written.colours, "curve " + colour) > count(source.colours, "curve " + colour);
    // Only losses the edges don't account for, and gains that aren't inherited, stay as
    // differences.
    if ((after < before && !on_edges) || (after > before && !inherited)) lines.push_back(line);
  }
  return lines;
}

// Names only as the source has them: the writer names what it left unnamed
// (a body by its product, "Isolated Curve n"), which loses nothing.
std::vector<std::string> Differences(const Presentation& source, const Presentation& written) {
  // Products, then names (only those in the source), layers and colours, in one list.
  std::vector<std::string> lines;
  for (auto part : {Differences("product", source.products, written.products),
                    Differences("name", source.names, written.names, true),
                    Differences("layer", source.layers, written.layers), ColourDifferences(source, written)})
    lines.insert(lines.end(), part.begin(), part.end());
  return lines;
}

// Each line ends in a newline, for the failure messages.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// What a default round trip of a shared file does not give back, each group
// of differences by the start of its lines ("layer 255", "name curve 'no ")
// and how many lines it covers, with the reason found in the file and, where
// a program says so, the text it says it with (read or write console).
struct Known {
  // Matched as a prefix of a difference line: "layer   " with its spaces covers only layer names
  // that begin with them.
  const char* starts;
  // The exact number of difference lines the entry must cover, for each written protocol.
  int lines;
  const char* told;  // nullptr: nothing tells (a fault or a silent loss)
  // Printed with any mismatch of the entry.
  const char* reason;
};

// Reasons and console texts that several entries share. A told text must appear verbatim in a
// console, so its counts and entity numbers must match each file that uses it.
constexpr const char* kPolygonsOff =
    "polygons are left out by default (ConvertPolygon off); the warning counts their faces, volumes, face colours "
    "and face layers; bodies named in the file are polygon volumes, whose names are lost with them";
constexpr const char* kFrame =
    "the layer holds the placement framing a shape representation ('*AXS1'), which is the representation's frame "
    "and no coordinate system, so not read";
constexpr const char* kFrameTold =
    "Colours and layers of placements among shape items (frames, no coordinate systems) not kept";
// It holds "(#263)", so it fits only the file whose shell is #263.
constexpr const char* kShellsTold = "Colours and layers of shells not kept, their faces show the colour: 1 (#263)";
// Its count of 3 fits the file with three instance layers.
constexpr const char* kInstancesTold = "Layers of assembly instances (mapped items) not kept: 3";
// The count of 1 fits each of the three colours.stp fixtures.
constexpr const char* kTwoLayersTold = "Elements on more than one layer keep one of them: 1";
constexpr const char* kSketches =
    "construction sketches in supplemental geometry are not read (no datum, no shape of the part): their names, "
    "colours and layers with them";
constexpr const char* kNoLayer =
    "the layer named -1 (no number) is kept by that name on what is read of it, so its items differ: a sketch goes "
    "as its curves, and the surfaces of supplemental geometry not read (named as such) leave it";
constexpr const char* kPmi = "PMI presentation (callouts, annotation curves) is written only when asked";

// Keyed by the same relative path as the test parameter. A file in neither table must round trip
// without any difference, under AP214 and AP242 alike.
const std::map<std::string, std::vector<Known>> kKnown = {
    {"corpus/brlcad/ap203e2_mapped_assembly.stp",
     {{"name body '10 by 15 by 20 block'", 1, "The 6 polygon faces of body \"e2_part\" are not written",
       kPolygonsOff}}},
    {"corpus/brlcad/ap214_style_layer.stp",
     {{"colour cartesian_point", 1, "No \"product\" defined",
       "its one point is in no representation and has users "
       "(its style, its layer), so it is no free point: not "
       "read; the reader says only that the file has no "
       "product"},
      {"layer fixture layer", 1, "No \"product\" defined", "the layer of that point"}}},
    {"corpus/brlcad/ap242_tessellated.stp",
     {{"colour body 0.900 0.350 0.100", 1,
       "The 8 polygon faces of body \"ap242_tessellated_product\" are not written, and with them 5 polygon volumes, 1 "
       "face colours and 4 face layers",
       kPolygonsOff},
      {"layer tessellated geometry", 1, "and 4 face layers", kPolygonsOff},
      {"name body '", 5, "The 8 polygon faces", kPolygonsOff}}},
    {"corpus/cax-if/tr9_3dt-ct.stp",
     {{"layer 0", 1, "1 TEXT_LITERAL in SHAPE_REPRESENTATION #191 not read (#214)",
       "the layer also holds a text literal, which is not read"}}},
    {"corpus/cax-if/trj3_s1-db-214.stp",
     {{"layer 255", 1, "Layers of assembly instances (mapped items) not kept: 10",
       "the layer holds the 10 mapped items that place the parts: the model keeps no layer for an assembly "
       "instance"}}},
    {"corpus/cax-if/trj4_s1-ai-214.stp",
     {{"product tail_turbine 'tail_turbine'", 1, nullptr,
       "the assembly's definition is a second definition of the product 'tail_turbine' (the product 'CAx ship "
       "assm' has none): written as a product of its own of that name"}}},
    {"corpus/cax-if/trj5_d3-pe-214.stp",
     {{"colour angular_dimension", 1, nullptr, kPmi},
      {"colour dimension_curve_directed_callout", 1, nullptr, kPmi},
      {"colour draughting_callout", 1, nullptr, kPmi},
      {"colour mapped_item", 1, nullptr, kPmi}}},
    {"corpus/cax-if/trj5_d3-tc-214.stp",
     {{"name curve '#", 4, nullptr,
       "the lines named '#n' are items of shape aspects' representations (the geometry dimensions point at), "
       "read with the edges that use them"}}},
    {"corpus/cax-if/trj6_c1-pe-214.stp",
     {{"colour shell 1.000 1.000 0.000", 1, kShellsTold,
       "the open shell #263 is styled yellow: the model keeps no style for a shell; its face shows the colour"},
      {"layer 06___PRT_ALL_SURFS", 1, kShellsTold,
       "the layer holds the shell's styled item #5, not the shell: the model keeps no layer for a shell"},
      {"layer 05___PRT_DEF_DTM_CSYS", 1, "Elements on more than one layer keep one of them: 1 (#282)",
       "the placement #282 is on two layers: the model keeps one layer an element"},
      {"product product_0 'product_0'", 1, nullptr,
       "the products share one body (through shape aspects): it comes back as a part of its name, which the two "
       "products product_0 and C1 place, each an assembly"}}},
    {"corpus/cax-if/trj6_d3-db-214.stp",
     {{"colour angular_dimension", 1, nullptr, kPmi},
      {"colour cartesian_point 1.000 1.000 1.000", 1, nullptr, kPmi},
      {"colour curve 1.000 1.000 1.000", 1, nullptr, kPmi},
      {"colour dimension_curve_directed_callout", 1, nullptr, kPmi},
      {"layer   0", 1, "geometrically_bounded_2d_wireframe_representation) is not read",
       "the layer also holds the dimensions, their texts and 2D curves, which are not read"}}},
    {"corpus/cax-if/trj9_ap209-td.stp",
     {{"product bracket_TE4", 2, nullptr,
       "the two products share one solid: each is an assembly of its name placing the one body (bracket_TE4A's own "
       "shape is empty, and an empty body stays a part)"}}},
    {"corpus/cax-if/trj9_c2-sy-214.stp", {{"layer   1", 1, kFrameTold, kFrame}}},
    {"corpus/cax-if/xr1-db/trj4_xr1-db-214.stp",
     {{"layer   ", 2, kFrameTold, kFrame},
      {"product AS1 - STEP PART 44 EXAMPLE PRODUCT 'ASSEMBLY EXAMPLE NAME'", 1, nullptr,
       "the part files it names each hold a product of the assembly's id and name around their part: each "
       "comes back as an assembly of that name"}}},
    {"corpus/cax-if/xr1-db/xr1-db-214_0.stp", {{"layer   0", 1, kFrameTold, kFrame}}},
    {"corpus/cax-if/xr1-db/xr1-db-214_1.stp", {{"layer   1", 1, kFrameTold, kFrame}}},
    {"corpus/cax-if/xr1-db/xr1-db-214_2.stp", {{"layer   1", 1, kFrameTold, kFrame}}},
    {"corpus/cax-if/xr1-db/xr1-db-214_3.stp", {{"layer   0", 1, kFrameTold, kFrame}}},
    {"corpus/cax-if/xr1-db/xr1-db-214_4.stp", {{"layer   0", 1, kFrameTold, kFrame}}},
    {"corpus/cax-if/xr1-db/xr1-db-214_5.stp", {{"layer   0", 1, kFrameTold, kFrame}}},
    {"corpus/cax-if/xr1-db/xr1-db-214_6.stp", {{"layer   1", 1, kFrameTold, kFrame}}},
    {"corpus/cax-if/xr1-db/xr1-db-214_7.stp", {{"layer   0", 1, kFrameTold, kFrame}}},
    {"corpus/cax-if/xr1-db/xr1-db-214_8.stp", {{"layer   0", 1, kFrameTold, kFrame}}},
    {"corpus-extra/occt/pr1ct.stp",
     {{"layer 0", 1, kInstancesTold, "the layer holds the styled mapped item #206 that places a part"},
      {"layer 20", 1, kInstancesTold, "the layer holds the styled mapped item #468 that places a part"},
      {"layer 30", 1, kInstancesTold, "the layer holds the styled mapped item #380 that places a part"},
      {"colour mapped_item", 3, "Colours of assembly instances (mapped items) not kept: 3",
       "the mapped items placing the parts are styled: the model keeps no colour for an assembly instance"}}},
    {"corpus/nist/nist_ctc_02_asme1_rc.stp",
     {{"colour placement", 1, kFrameTold,
       "its coordinate systems 'ABC', 'DEF' and 'GHJ' are placements among a shape representation's items, read "
       "as its frames, not as coordinate systems: their colour and layer with them"},
      {"layer 05___PRT_ALL_DTM_CSYS", 1, kFrameTold, "the layer of those coordinate systems"}}},
    {"corpus/nist/nist_ctc_04_asme1_ap242-e1.stp",
     {{"colour curve 0.000 0.000 0.000", 1, "48 GEOMETRIC_CURVE_SET in CONSTRUCTIVE_GEOMETRY_REPRESENTATION #18290",
       kSketches},
      {"name curve 'Sketch.", 2, "48 GEOMETRIC_CURVE_SET", kSketches},
      {"layer -1", 1, nullptr, kNoLayer}}},
    {"corpus/nist/nist_ctc_05_asme1_ap242-e1.stp", {{"colour curve 0.208 0.376 0.569", 1, nullptr, kPmi}}},
    {"corpus/nist/nist_ftc_07_asme1_ap242-e2.stp", {{"layer -1", 1, nullptr, kNoLayer}}},
    {"corpus/nist/nist_ftc_08_asme1_ap242-e1.stp",
     {{"name curve 'no ", 83, "83 GEOMETRIC_CURVE_SET in CONSTRUCTIVE_GEOMETRY_REPRESENTATION #10411 not read",
       kSketches},
      {"colour curve 0.", 2, "83 GEOMETRIC_CURVE_SET", kSketches},
      {"colour surface 0.600 0.400 0.400", 1, "15 PLANE in MANIFOLD_SURFACE_SHAPE_REPRESENTATION #10385 not read",
       "the 15 planes of a surface representation are not read"},
      {"layer 15", 6, "83 GEOMETRIC_CURVE_SET", kSketches},
      {"layer 257", 1, "83 GEOMETRIC_CURVE_SET", kSketches},
      {"layer 61", 1, "83 GEOMETRIC_CURVE_SET", kSketches}}},
    {"corpus/nist/nist_ftc_08_asme1_ap242-e1-tg.stp",
     {{"colour face 0.933 0.816 0.573", 1,
       "The 272 polygon faces of body \"NIST PMI FTC 08 ASME1\" are not written, and with them 1 polygon volumes, "
       "272 face colours",
       kPolygonsOff},
      {"name body '", 2, "Supplemental tessellated geometry #25216 (tessellated_shell) is not read",
       "the body names are those of tessellated items: the shape's polygons, left out by default, and "
       "supplemental tessellated geometry, not read"}}},
    {"corpus/nist/nist_stc_07_asme1_ap242-e3.stp",
     {{"colour curve 1.000 1.000 1.000", 1, "31 COMPOSITE_CURVE in CONSTRUCTIVE_GEOMETRY_REPRESENTATION #38 not read",
       kSketches},
      {"name axis '", 5, "31 COMPOSITE_CURVE", kSketches}}},
    {"corpus/nist/nist_stc_08_asme1_ap242-e3.stp",
     {{"name curve 'Sketch.45'", 1, "Invalid composite curve #1635",
       "composite curve #1635 holds two separate circles, so it is read as its four arcs, each under its name"}}},
    {"fixtures-occt/ap203/colours.stp",
     {{"layer CYLINDERS", 1, kTwoLayersTold, "the solid is on two layers: the model keeps one layer an element"},
      {"layer TOP_BOTTOM", 1, nullptr, "the layer holds faces: face layers are written only when asked (-L 2)"}}},
    {"fixtures-occt/ap214/colours.stp",
     {{"layer CYLINDERS", 1, kTwoLayersTold, "the solid is on two layers: the model keeps one layer an element"},
      {"layer TOP_BOTTOM", 1, nullptr, "the layer holds faces: face layers are written only when asked (-L 2)"}}},
    {"fixtures-occt/ap242/colours.stp",
     {{"layer CYLINDERS", 1, kTwoLayersTold, "the solid is on two layers: the model keeps one layer an element"},
      {"layer TOP_BOTTOM", 1, nullptr, "the layer holds faces: face layers are written only when asked (-L 2)"}}},
};

// The extra corpus (run on demand), in a table of its own.
constexpr const char* kFaceLayers =
    "the layer holds faces (or their styled items): face layers are written only when asked (-L 2), the body "
    "carries the layer";
// Reasons and console texts for the extra corpus, shared in the same way.
constexpr const char* kGeometryLayers =
    "the layer holds the surfaces and curves under faces and edges, not the faces and edges: the reader carries "
    "no layer from geometry to its face or edge";
constexpr const char* kAnnotations = "the layer also holds annotations (leader callouts, their occurrences), not read";
constexpr const char* kDrawingTexts =
    "the layer also holds the texts of a drawing's 2D representations, which are not read";
constexpr const char* kApplicationProducts =
    "a design product and an analysis product of one shape: the design product's definition is not converted "
    "(the reader reports it), its shape comes back under the other products";
// A console text shared by the two files whose products are both a design and an analysis product.
constexpr const char* kNotConverted = "Failed to convert STEP entity. Entity Type : product_definition";
constexpr const char* kTessellated =
    "the body names are those of tessellated items: the shape's polygons, left out by default, and supplemental "
    "tessellated geometry, not read";
// Told for two extra files: each file's console must hold this same entity number and text.
constexpr const char* kTessellatedTold = "Supplemental tessellated geometry #25216 (tessellated_shell) is not read";
constexpr const char* kPolygonsTold = "The 272 polygon faces of body \"NIST PMI FTC 08 ASME1\" are not written";
constexpr const char* kDatumSystem =
    "the coordinate system is a placement among a shape representation's items, read as its frame: its colour "
    "and its two layers with it";
constexpr const char* kDrawing2d = "geometrically_bounded_2d_wireframe_representation) is not read";

// Consulted only for files kKnown lacks.
const std::map<std::string, std::vector<Known>> kKnownExtra = {
    {"corpus-extra/occt/bm2_pe_t4-B.stp",
     {{"layer ACHSEN", 1, nullptr,
       "the layer holds the curve-bounded surfaces (faces) and the curves bounding them: written on the shells"},
      {"layer FLAECHEN", 1, "Elements on more than one layer keep one of them: 22",
       "the same elements as layer ACHSEN: the model keeps one layer an element"},
      {"layer VERBFLAECHE", 1, nullptr,
       "the layer holds the curve-bounded surfaces (faces) and the curves bounding them: written on the shells"}}},
    {"corpus-extra/occt/bug25013_25013faces.stp",
     {{"colour curve 0.600 0.620 0.000", 1,
       "Geometry in no representation not read, its colours and layers with it: 2 (#726239, #732206)",
       "two of the file's 28 edges (#794048, #794050) bound no face and are in no representation, so not read: "
       "the colours of their curves with them"}}},
    {"corpus-extra/occt/bug28345_30338.stp",
     {{"layer 20_ALL_FEATURES", 1, "Elements on more than one layer keep one of them: 6",
       "its placements are on an ALL_CSYS layer too: the model keeps one layer an element"},
      {"layer ALL_FEATURES", 1, "Elements on more than one layer keep one of them: 6",
       "its placement is on an ALL_CSYS layer too: the model keeps one layer an element"},
      {"layer ALL_FEATURES_1", 1, "Elements on more than one layer keep one of them: 6",
       "its placement is on an ALL_CSYS layer too: the model keeps one layer an element"},
      {"layer ALL_FEATURES_2", 1, "Elements on more than one layer keep one of them: 6",
       "its placement and point are on other layers too: the model keeps one layer an element"},
      {"layer ALL_POINTS", 1, "1 CARTESIAN_POINT in CONSTRUCTIVE_GEOMETRY_REPRESENTATION #738 not read",
       "the layer holds a point of constructive geometry, which is not read"},
      {"layer COMPONENTS", 1, nullptr, kFaceLayers}}},
    {"corpus-extra/occt/bug33661_nist_ftc_08_asme1_ap242-e1-tg.stp",
     {{"name body '", 2, kTessellatedTold, kTessellated},
      {"colour face 0.933 0.816 0.573", 1, kPolygonsTold, kPolygonsOff}}},
    {"corpus-extra/occt/nist_ftc_08_asme1_ap242-2.stp",
     {{"name body '", 2, kTessellatedTold, kTessellated},
      {"colour face 0.824 0.824 1.000", 1, kPolygonsTold, kPolygonsOff}}},
    {"corpus-extra/occt/tr9_exd-db.stp", {{"layer   0", 1, kDrawing2d, kDrawingTexts}}},
    {"corpus-extra/occt/trj10_ap209-td.stp", {{"product bracket_TE4 ", 1, kNotConverted, kApplicationProducts}}},
    {"corpus-extra/occt/trj1_d1-db.stp", {{"layer   0", 1, kDrawing2d, kDrawingTexts}}},
    {"corpus-extra/occt/trj1_io1-ac.stp",
     {{"layer 0", 1, "2 LEADER_DIRECTED_CALLOUT in SHAPE_REPRESENTATION #62 not read", kAnnotations}}},
    {"corpus-extra/occt/trj2_as1-pe-203.stp", {{"layer LAYER_", 3, nullptr, kFaceLayers}}},
    {"corpus-extra/occt/trj2_io1-ca-214.stp",
     {{"layer 5", 1, "Layers of geometry under faces and edges not kept: 99", kGeometryLayers}}},
    {"corpus-extra/occt/trj2_io1-pe-203.stp",
     {{"colour face 1.000 0.000 0.000", 1,
       "Colours of the second side of faces not kept, both sides show one colour: 2 (#653, #681)",
       "two faces are styled red on their positive side and yellow on their negative side (two over-riding "
       "styles): the model keeps one colour a face, the positive side's"}}},
    {"corpus-extra/occt/trj3_d1-db-214.stp", {{"layer   0", 1, kDrawing2d, kDrawingTexts}}},
    {"corpus-extra/occt/trj3_s1-al-214.stp",
     {{"layer ", 3, "Colours and layers of shells not kept, their faces show the colour: 8",
       "the layers hold open shells: the model keeps no layer for a shell, and its faces' layers are named "
       "by number only"}}},
    {"corpus-extra/occt/trj3_s1-ct-214.stp", {{"layer 0", 1, kFrameTold, kFrame}}},
    {"corpus-extra/occt/trj4_d2-pe-214.stp",
     {{"colour dimension_curve_directed_callout", 1, nullptr, kPmi}, {"colour mapped_item", 1, nullptr, kPmi}}},
    {"corpus-extra/occt/trj4_s1-ac-214.stp",
     {{"layer 0", 1, "2 LEADER_DIRECTED_CALLOUT in SHAPE_REPRESENTATION #67 not read", kAnnotations}}},
    {"corpus-extra/occt/trj4_xr1-db-214.stp",
     {{"layer   ", 2, kFrameTold, kFrame},
      {"product AS1 - STEP PART 44 EXAMPLE PRODUCT 'ASSEMBLY EXAMPLE NAME'", 1, nullptr,
       "the part files it names each hold a product of the assembly's id and name around their part: each "
       "comes back as an assembly of that name"}}},
    {"corpus-extra/occt/trj5_d3-db-214.stp",
     {{"layer   0", 1, kDrawing2d, "the layer also holds the dimensions, their texts and 2D curves, not read"},
      {"colour angular_dimension", 1, nullptr, kPmi},
      {"colour cartesian_point 1.000 1.000 1.000", 1, nullptr, kPmi},
      {"colour curve 1.000 1.000 1.000", 1, nullptr, kPmi},
      {"colour dimension_curve_directed_callout", 1, nullptr, kPmi}}},
    {"corpus-extra/occt/trj5_k1-ct-214.stp",
     {{"colour face ", 2, nullptr,
       "the file gives its colour as 255 255 255, out of the range 0 to 1: read as white (1 1 1), the "
       "same colour"}}},
    {"corpus-extra/occt/trj6_c1-hc-214.stp", {{"layer 1", 1, nullptr, kFaceLayers}}},
    {"corpus-extra/occt/trj6_d3-pe-214.stp",
     {{"colour angular_dimension", 1, nullptr, kPmi},
      {"colour dimension_curve_directed_callout", 1, nullptr, kPmi},
      {"colour draughting_callout", 1, nullptr, kPmi},
      {"colour mapped_item", 1, nullptr, kPmi}}},
    {"corpus-extra/occt/trj7_c1-hc-214.stp", {{"layer 1", 1, nullptr, kFaceLayers}}},
    {"corpus-extra/occt/trj7_c2-ct-214.stp",
     {{"colour shell 0.000 0.000 1.000", 1, "Colours and layers of shells not kept, their faces show the colour: 1",
       "the shell is styled: the model keeps no style for a shell; its faces show the colour"}}},
    {"corpus-extra/occt/trj7_c2-pe-203.stp",
     {{"layer 05___PRT_", 2, kFrameTold, kDatumSystem}, {"colour placement", 1, kFrameTold, kDatumSystem}}},
    {"corpus-extra/occt/trj8_c2-ac-214.stp",
     {{"layer 0", 1, "1 LEADER_DIRECTED_CALLOUT in SHAPE_REPRESENTATION #62 not read", kAnnotations}}},
    {"corpus-extra/occt/trj8_c2-pe-214.stp",
     {{"layer 05___PRT_", 2, kFrameTold, kDatumSystem}, {"colour placement", 1, kFrameTold, kDatumSystem}}},
    {"corpus-extra/occt/trj8_k1-pe-214.stp",
     {{"layer 05___PRT_", 2, kFrameTold, kDatumSystem}, {"colour placement", 1, kFrameTold, kDatumSystem}}},
    {"corpus-extra/occt/trj9_ap209-mp.stp", {{"product ", 3, kNotConverted, kApplicationProducts}}},
    {"corpus-extra/occt/trj9_c2-pe-214.stp",
     {{"layer 05___PRT_", 2,
       "Coordinate systems in no representation not read, their colours and layers with them: 1 (#80)",
       "the coordinate system #80 is in no representation, so not read, its colour and layers with it"},
      {"colour placement", 1,
       "Coordinate systems in no representation not read, their colours and layers with them: 1 (#80)",
       "the colour of that coordinate system"}}},
    {"corpus-extra/occt/xr1-db-214_1.stp", {{"layer   1", 1, kFrameTold, kFrame}}},
    {"corpus-extra/occt/xr1-db-214_3.stp", {{"layer   0", 1, kFrameTold, kFrame}}},
    {"corpus-extra/occt/xr1-db-214_5.stp", {{"layer   0", 1, kFrameTold, kFrame}}},
    {"corpus-extra/occt/xr1-db-214_7.stp", {{"layer   0", 1, kFrameTold, kFrame}}},
};

// The differences no entry of the table covers, and each entry that covers
// another number of them than it says.
std::vector<std::string> Unexplained(const std::vector<std::string>& lines, const std::vector<Known>* known,
                                     const std::string& console) {
  // Turns differences into what the table doesn't explain: uncovered lines, entries with the wrong
  // count, and told texts that no console holds.
  std::vector<std::string> unexplained;
  // The table's own entries, counted by address: never a copy of them.
  static const std::vector<Known> kNone;
  // Without an entry every difference is unexplained, and no count or told text is checked.
  const std::vector<Known>& entries = known != nullptr ? *known : kNone;
  std::map<const Known*, int> covered;
  for (const std::string& line : lines) {
    const Known* by = nullptr;
    // When several prefixes match a line, the last matching entry in the list covers it.
    for (const Known& entry : entries)
      if (line.rfind(entry.starts, 0) == 0) by = &entry;
    if (by == nullptr)
      unexplained.push_back(line);
    else
      ++covered[by];
  }
  for (const Known& entry : entries) {
    // An entry that covers no line is reported too, as covering 0.
    if (covered[&entry] != entry.lines)
      unexplained.push_back(std::string("\"") + entry.starts + "\" covers " + std::to_string(covered[&entry]) +
                            " lines, not " + std::to_string(entry.lines) + " (" + entry.reason + ")");
    // The console is the reading run's plus this protocol's writing run, so the text may come from
    // either program.
    if (entry.told != nullptr && console.find(entry.told) == std::string::npos)
      unexplained.push_back(std::string("no program says \"") + entry.told + "\" (" + entry.reason + ")");
  }
  return unexplained;
}

// The search resumes one character past each find, so overlapping matches count: "aa" occurs twice
// in "aaa".
int Occurrences(const std::string& text, const std::string& what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Parameterised by a file's path relative to the shared folder.
class PresentationRoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(PresentationRoundTrip, ADefaultRoundTripKeepsProductsNamesLayersAndColours) {
  const fs::path source = fs::path(writer_test::SharedDir()) / GetParam();
  if (!fs::exists(source)) SHARED_DATA_ABSENT() << source;
  ScratchFolder folder;
  auto run = RunProgram(STEP2GAV_PATH, {"-i" + source.string(), "-oin.gav"}, folder.path());
  // Files that NothingReadableIn names must still end reading with status 30 and are skipped; a
  // file STEP2gav now reads fails the test instead.
  constexpr int kReadingFailed = 30;
  if (const char* nothing = pellam_test::NothingReadableIn(GetParam())) {
    ASSERT_EQ(run.exit_status, kReadingFailed) << "STEP2gav now reads it: " << nothing << "\n" << run.console;
    GTEST_SKIP() << "STEP2gav refuses it: " << nothing;
  }
  ASSERT_EQ(run.exit_status, 0) << run.console;
  // Kept because run is reused: the told texts are searched in this reading console together with
  // each writing console.
  const std::string read_console = run.console;
  std::set<fs::path> seen;
  // Computed once from the source and its part files, then compared with both written files.
  const Presentation held = HeldWithReferencedFiles(source, seen);
  // The lookup falls back to kKnownExtra for any path kKnown lacks; a miss there as well leaves
  // known at end.
  const auto& table = kKnown.count(GetParam()) != 0 ? kKnown : kKnownExtra;
  const auto known = table.find(GetParam());
  for (const char* protocol : {"214", "242"}) {
    SCOPED_TRACE(protocol);
    const std::string out = folder.Path(std::string("out") + protocol + ".stp");
    // -f picks the protocol; everything else stays at the programs' defaults.
    run = RunProgram(GAV2STEP_PATH, {"-iin.gav", "-o" + out, std::string("-f") + protocol}, folder.path());
    ASSERT_EQ(run.exit_status, 0) << run.console;
    const std::vector<std::string> lines = Differences(held, writer_test::PresentationFromText(out));
    const std::vector<std::string> unexplained =
        Unexplained(lines, known != table.end() ? &known->second : nullptr, read_console + run.console);
    EXPECT_TRUE(unexplained.empty()) << Joined(unexplained) << "all differences:\n" << Joined(lines);
  }

  // AP203 first edition writes no presentation and counts what it leaves out:
  // the colours and layers the AP214 file holds (a datum's colour and a layer
  // of datums alone go with the coordinate systems it counts), and no more
  // other styles than that file's styles without a colour.
  const Presentation written = writer_test::PresentationFromText(folder.Path("out214.stp"));
  // out214.stp must already have been written by the loop; the AP203 counts are checked against
  // it.
  const std::string text214 = folder.Read(folder.Path("out214.stp"));
  run = RunProgram(GAV2STEP_PATH, {"-iin.gav", "-oout203.stp", "-f203"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  const std::string text203 = folder.Read(folder.Path("out203.stp"));
  // The AP203 first edition file must hold no style and no layer assignment at all.
  EXPECT_EQ(Occurrences(text203, "STYLED_ITEM("), 0);
  EXPECT_EQ(Occurrences(text203, "PRESENTATION_LAYER_ASSIGNMENT("), 0);
  // All three stay 0 when the console has no summary line, as for a file with no presentation.
  int colours = 0, layers = 0, styles = 0;
  std::smatch left;
  if (std::regex_search(run.console, left,
                        std::regex("left out: colours (\\d+), layers (\\d+), other styles (\\d+)"))) {
    colours = std::stoi(left[1]);
    layers = std::stoi(left[2]);
    styles = std::stoi(left[3]);
  }
  // Datum colours may be left out or not, so the count lies in a range: 10 coloured styles of
  // which 2 are datums allow 8 to 10.
  EXPECT_GE(colours, written.coloured_styles - written.datum_styles) << run.console;
  EXPECT_LE(colours, written.coloured_styles) << run.console;
  // Layers must match exactly: every layer assignment in the AP214 file, less those of datums
  // alone.
  EXPECT_EQ(layers, Occurrences(text214, "PRESENTATION_LAYER_ASSIGNMENT(") - written.datum_layers) << run.console;
  // Other styles may not exceed the AP214 file's styles without a colour.
  EXPECT_LE(styles, written.colourless_styles) << run.console;
}

// A plain solid has no presentation: AP203 first edition leaves nothing out
// and says nothing (its faces, without colour and shown, need no style).
TEST(FirstEditionRoundTrip, APlainSolidLeavesNothingOut) {
  const fs::path source = fs::path(writer_test::SharedDir()) / "fixtures-occt/ap214/box.stp";
  if (!fs::exists(source)) SHARED_DATA_ABSENT() << source;
  ScratchFolder folder;
  auto run = RunProgram(STEP2GAV_PATH, {"-i" + source.string(), "-obox.gav"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  run = RunProgram(GAV2STEP_PATH, {"-ibox.gav", "-obox.stp", "-f203"}, folder.path());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  // The console must not mention AP203 first edition at all, so nothing left out is reported.
  EXPECT_EQ(run.console.find("AP203 first edition"), std::string::npos) << run.console;
}

// gtest accepts only letters, digits and '_' in a name: "corpus/nist/a.stp" becomes
// "corpus_nist_a_stp".
std::string Name(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// Passes the number of inputs and the shared folder to ExpectCases.
TEST(PresentationRoundTripFiles, AreFound) { pellam_test::ExpectCases(Inputs().size(), writer_test::SharedDir()); }

INSTANTIATE_TEST_SUITE_P(SharedFiles, PresentationRoundTrip, ::testing::ValuesIn(Inputs()), Name);
// With an empty input list the suite has no instances; this keeps gtest from reporting that as a
// failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PresentationRoundTrip);

}  // namespace presentation_round_trip
