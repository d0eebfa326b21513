// Small files whose reading once lost data without a word or named the wrong
// thing: each read keeps what the model can hold, and names what it cannot in
// a warning both in the text log and in the XML log.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "BrepTestSupport.h"
#include "KernelLists.h"
#include "MessageCapture.h"
#include "SharedDir.h"
#include "TestFolder.h"
#include "core/ConversionFlags.h"
#include "core/Messages.h"
#include "core/STEPErrorReporter.h"
#include "dravon/dravon.h"
#include "reader/STEP2VOD.h"
#include "step_toolkit/step_toolkit.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The XML log's text with its entities written out.
std::string Unescaped(std::string xml) {
  for (const auto& [entity, text] : {std::pair<std::string, std::string>{"&apos;", "'"},
                                     {"&quot;", "\""},
                                     {"&lt;", "<"},
                                     {"&gt;", ">"},
                                     {"&amp;", "&"}})
    for (std::size_t at = 0; (at = xml.find(entity, at)) != std::string::npos; at += text.size())
      xml.replace(at, entity.size(), text);
  return xml;
}

std::string Repro(const char* name) { return (pellam_test::SharedDir() / "repro" / "translator" / name).string(); }
std::string Repro6(const char* name) { return (pellam_test::SharedDir() / "repro" / "translator6" / name).string(); }
std::string Repro7(const char* name) { return (pellam_test::SharedDir() / "repro" / "translator7" / name).string(); }

std::vector<dv_Handle> Bodies() { return Listed(dv_GetModelAllBody, dv_GetModel()); }

int CountFaces() {
  int faces = 0;
  for (dv_Handle body : Bodies())
    for (dv_Handle volume : Listed(dv_GetAllVolume, body))
      for (dv_Handle shell : Listed(dv_GetVolAllShell, volume))
        faces += static_cast<int>(Listed(dv_GetShellAllTFace, shell).size());
  return faces;
}

int CountIsolatedSurfaces() {
  int surfaces = 0;
  for (dv_Handle body : Bodies()) surfaces += static_cast<int>(Listed(dv_GetAllIsoTSur, body).size());
  return surfaces;
}

// The names of every instance under the top assemblies, depth first.
void CollectInstanceNames(dv_Handle assembly, std::vector<std::string>* names) {
  for (dv_Handle instance : Listed(dv_GetAssemblyInstance, assembly)) {
    std::string name;
    dv_GetInstanceName(instance, &name);
    names->push_back(name);
    int kind = -1;
    dv_Handle content = nullptr;
    if (dv_GetContent(instance, &kind, &content) == 0 && kind == dv_KindAssembly) CollectInstanceNames(content, names);
  }
}
int CountTopAssemblies() {
  int count = 0;
  dv_Handle* tops = nullptr;
  dv_CollectTopAssembly(&count, &tops);
  dv_free(&tops);
  return count;
}

std::vector<std::string> InstanceNames() {
  std::vector<std::string> names;
  int count = 0;
  dv_Handle* tops = nullptr;
  dv_CollectTopAssembly(&count, &tops);
  for (int i = 0; i < count; ++i) CollectInstanceNames(tops[i], &names);
  dv_free(&tops);
  return names;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names)
    if (n == name) return true;
  return false;
}

std::string NoteName(dv_Handle element) {
  std::string name;
  for (dv_Handle note : Listed(dv_GetElementNote, element)) {
    int found = 0;
    if (dv_GetNoteProperty(note, "ID", &found, &name) == 0 && found != 0) break;
  }
  return name;
}

// A copy of a shared fixture with one piece of text replaced, and lines added before the end of its data.
std::string Derived(const TestFolder& folder, const std::string& name, const std::string& from, const std::string& text,
                    const std::string& by, const std::string& added = "") {
  std::string data = ReadFile(from);
  if (data.find("ENDSEC;") == std::string::npos) return std::string();
  if (!text.empty()) {
    const std::size_t at = data.find(text);
    if (at == std::string::npos) return std::string();
    data.replace(at, text.size(), by);
  }
  data.insert(data.rfind("ENDSEC;"), added);
  return folder.Write(name, data);
}

struct ReportCase {
  const char* name;
  std::function<std::string(const TestFolder&)> file;
  const char* warning;         // in the text log and in the XML log; null: nothing is named not read
  std::function<void()> kept;  // what the model holds afterwards
  long result = 0;             // of the read
  // Options and process-wide flags set before the read.
  std::function<void(ko_QnStepToGavOpt&)> options = nullptr;
};

void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.name; }

const std::string kBox = (pellam_test::SharedDir() / "fixtures-occt" / "ap214" / "box.stp").string();

const char kRedStyle[] =
    "#901=PRESENTATION_STYLE_ASSIGNMENT((#902));\n#902=SURFACE_STYLE_USAGE(.BOTH.,#903);\n"
    "#903=SURFACE_SIDE_STYLE('',(#904));\n#904=SURFACE_STYLE_FILL_AREA(#905);\n#905=FILL_AREA_STYLE('',(#906));\n"
    "#906=FILL_AREA_STYLE_COLOUR('',#907);\n#907=COLOUR_RGB('',1.,0.,0.);\n"
    "#908=MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION('',(#900),#345);\n";

// The layer texts of each volume and of its faces ("" for none).
std::vector<std::string> LayerTexts() {
  std::vector<std::string> texts;
  const auto take = [&](int (*get)(dv_Handle, char**), dv_Handle element) {
    char* text = nullptr;
    texts.push_back(get(element, &text) == 0 && text != nullptr ? text : "");
    if (text != nullptr) dv_free(&text);
  };
  for (dv_Handle body : Bodies())
    for (dv_Handle volume : Listed(dv_GetAllVolume, body)) {
      take(dv_GetVolLayerText, volume);
      for (dv_Handle shell : Listed(dv_GetVolAllShell, volume))
        for (dv_Handle use : Listed(dv_GetShellAllTFace, shell)) {
          dv_Handle face = nullptr;
          if (dv_GetTFaceFace(use, &face) == 0) take(dv_GetFaceLayerText, face);
        }
    }
  return texts;
}

// The layer numbers of each volume's faces.
std::vector<int> FaceLayers() {
  std::vector<int> layers;
  for (dv_Handle body : Bodies())
    for (dv_Handle volume : Listed(dv_GetAllVolume, body))
      for (dv_Handle shell : Listed(dv_GetVolAllShell, volume))
        for (dv_Handle use : Listed(dv_GetShellAllTFace, shell)) {
          dv_Handle face = nullptr;
          int layer = -2;
          if (dv_GetTFaceFace(use, &face) == 0) dv_GetFaceLayer(face, &layer);
          layers.push_back(layer);
        }
  return layers;
}

// The solids (volumes of a closed shell) of every body, and their volume in mm3.
void ExpectSolids(int solids, double volume_mm3 = 0.0) {
  const std::vector<dv_Handle> bodies = Bodies();
  EXPECT_EQ(brep_test::CountTopology(bodies).solids, solids);
  if (volume_mm3 > 0.0) {
    EXPECT_NEAR(brep_test::Measure(bodies).volume, volume_mm3, 1e-3 * volume_mm3);
  }
}

// The example block (a 10 mm cube) reached through chains of n levels:
// mapped items in mapped items, or shape relationships, as the growth inputs
// of the shared reliability set build them.
std::string BlockChain(const TestFolder& folder, const std::string& kind, int n) {
  std::string data = ReadFile(Repro6("mapchain-2.stp"));
  const std::size_t chain = data.find("#10000=");
  if (chain == std::string::npos || data.find("#131=SHAPE_DEFINITION_REPRESENTATION(#8,#10005);") == std::string::npos)
    return std::string();
  data.erase(chain, data.find("ENDSEC;", chain) - chain);
  std::string added;
  int previous = 130;
  for (int i = 0; i < n; ++i) {
    const int a = 10000 + 3 * i;
    const std::string at = "#" + std::to_string(a), before = "#" + std::to_string(previous);
    if (kind == "map")
      added += at + "=REPRESENTATION_MAP(#129," + before + ");#" + std::to_string(a + 1) + "=MAPPED_ITEM(''," + at +
               ",#129);#" + std::to_string(a + 2) + "=SHAPE_REPRESENTATION('',(#" + std::to_string(a + 1) +
               ",#129),#13);\n";
    else
      added += at + "=SHAPE_REPRESENTATION('',(#129),#13);#" + std::to_string(a + 1) +
               "=SHAPE_REPRESENTATION_RELATIONSHIP('',''," + at + "," + before + ");\n";
    previous = kind == "map" ? a + 2 : a;
  }
  const std::string old_link = "#131=SHAPE_DEFINITION_REPRESENTATION(#8,#10005);";
  data.replace(data.find(old_link), old_link.size(),
               "#131=SHAPE_DEFINITION_REPRESENTATION(#8,#" + std::to_string(previous) + ");");
  data.insert(data.rfind("ENDSEC;"), added);
  return folder.Write(kind + "chain.stp", data);
}

constexpr double kBlockVolume = 1000.0;

// The block of short_line.stp declaring an uncertainty of 0.16 mm, which the
// reader resets to 0.01 mm, with one more change.
std::string ResetBlock(const TestFolder& folder, const std::string& name, const std::string& text,
                       const std::string& by) {
  const std::string reset =
      Derived(folder, "reset.stp", Repro7("short_line.stp"), "LENGTH_MEASURE(1.E-02)", "LENGTH_MEASURE(0.16)");
  return reset.empty() ? reset : Derived(folder, name, reset, text, by);
}

const ReportCase kCases[] = {
    // An unbounded surface of a set would take its extent from the model read so far.
    {"PlaneInAGeometricSet", [](const TestFolder&) { return Repro("plane_in_geometric_set.stp"); },
     "1 PLANE in GEOMETRIC_SET #900 not read (unbounded: #901 'PLN')",
     [] {
       EXPECT_EQ(CountFaces(), 6);
       EXPECT_EQ(CountIsolatedSurfaces(), 0);
     }},
    {"PlaneInAGeometricCurveSet", [](const TestFolder&) { return Repro("plane_in_geometric_curve_set.stp"); },
     "1 PLANE in GEOMETRIC_CURVE_SET #900 not read (unbounded: #901 'PLN')",
     [] {
       EXPECT_EQ(CountFaces(), 6);
       EXPECT_EQ(CountIsolatedSurfaces(), 0);
     }},
    // The model names curves (their edges) but no surface.
    {"NamedPatch", [](const TestFolder&) { return Repro("named_patch.stp"); },
     "Names of isolated surfaces not kept, the model names no surface: 1 (#901 'PATCH')",
     [] {
       EXPECT_EQ(CountIsolatedSurfaces(), 1);
       std::vector<std::string> curves;
       for (dv_Handle body : Bodies())
         for (dv_Handle edge : Listed(dv_GetAllIsoEdge, body)) curves.push_back(NoteName(edge));
       EXPECT_EQ(curves, std::vector<std::string>{"CRV"});
     }},
    // An instance holds one name: the usage's id; the name beside it is told.
    {"UsageNameBesideItsId", [](const TestFolder&) { return Repro("nauo_name.stp"); },
     "Names of assembly usages not kept, their instances are named by the usages' ids: 1 (#877 'BOLT:1' beside id "
     "'B_1')",
     [] {
       const std::vector<std::string> names = InstanceNames();
       EXPECT_TRUE(Has(names, "B_1"));
       EXPECT_FALSE(Has(names, "BOLT:1"));
       EXPECT_TRUE(Has(names, "BOLT:2"));  // beside a bare number, the name is taken
       EXPECT_TRUE(Has(names, "SUB:1"));
     }},
    // Usages relating the shape of a definition: followed to the definition.
    {"UsagesOfAShape", [](const TestFolder&) { return Repro("nauo_pds.stp"); },
     "Product definition usages relating the shape of a product definition instead of the definition, read as "
     "relating the definition: 3 (#380, #411, #888)",
     [] {
       EXPECT_EQ(CountFaces(), 15);  // the plate, the block and the bolt, each once in the model
       EXPECT_EQ(InstanceNames().size(), 9u);
     }},
    // Items of one kind left out in several representations: each named with its own.
    {"SkippedItemsOfSeveralRepresentations",
     [](const TestFolder& folder) {
       std::string data = ReadFile(Repro("nauo_pds.stp"));
       for (const char* usage : {"#380 = NEXT_ASSEMBLY_USAGE_OCCURRENCE('7','','',#4,",
                                 "#411 = NEXT_ASSEMBLY_USAGE_OCCURRENCE('11','SUB:1','',#4,",
                                 "#888 = NEXT_ASSEMBLY_USAGE_OCCURRENCE('12','SUB:2','',#4,"}) {
         const std::size_t at = data.find(usage);
         if (at == std::string::npos) return std::string();
         data.replace(data.find(",#4,", at), 4, ",#3,");  // a shape representation: nothing to follow
       }
       return folder.Write("unreached.stp", data);
     },
     "3 MANIFOLD_SOLID_BREP in ADVANCED_BREP_SHAPE_REPRESENTATION not read (#41 in #40, #421 in #420, #770 in #769)",
     [] { EXPECT_EQ(CountFaces(), 0); }},
    // A broken escape in a string costs neither the string nor its instance.
    {"BrokenStringDirective", [](const TestFolder&) { return Repro("badstring.stp"); },
     "bad control directive in string 'A\\X2\\0C4\\X0\\'h:' of #7, kept as written",
     [] {
       ASSERT_EQ(Bodies().size(), 1u);
       std::string name;
       dv_GetBodyName(Bodies()[0], &name);
       EXPECT_EQ(name, "A\\X2\\0C4\\X0\\'h:");
       EXPECT_EQ(CountFaces(), 6);
     }},
    // What the parser lost is what failed, not the kinds of the shapes left.
    {"AnInstanceTheParserSkipped",
     [](const TestFolder& folder) {
       return Derived(folder, "skipped.stp", kBox, "PRODUCT('box','box'", "PRODUCT('box' 'box'");
     },
     "Nothing could be read from the input STEP file: text of it could not be parsed, and the instances there were "
     "skipped (1, named above)",
     [] { EXPECT_EQ(CountFaces(), 0); }, 501},
    // Raw 8-bit bytes (Windows-1251 Cyrillic) in strings: read, and told once.
    {"RawBytesInStrings",
     [](const TestFolder& folder) {
       return Derived(folder, "raw.stp", kBox, "PRODUCT('box','box'", "PRODUCT('box','\xC1\xEE\xEB\xF2'",
                      "#900=SHAPE_ASPECT('\xC1','',#4,.F.);\n");
     },
     "Strings of 2 instances hold bytes outside the 7-bit alphabet of STEP files (the first: #7): read as text of "
     "the local code page, or each byte as its ISO 8859-1 character where they are no such text",
     [] { EXPECT_EQ(CountFaces(), 6); }},
    // A colour styled on a whole representation has no place in the model.
    {"ColourOfAWholeRepresentation",
     [](const TestFolder& folder) {
       return Derived(folder, "styled.stp", kBox, "", "",
                      "#900=STYLED_ITEM('color',(#901),#10);\n" + std::string(kRedStyle));
     },
     "Colours of whole representations not kept, the model colours their items only: 1 (#10)",
     [] { EXPECT_EQ(CountFaces(), 6); }},

    // Layers, styles and PMI once passed over in silence.
    // A layer named "-1" (no number: CAD systems so name none) on a solid
    // reaches the volume and its faces by its name, as a numbered one does.
    {"LayerNamedMinusOne", [](const TestFolder&) { return Repro6("layer_minus1.stp"); }, "",
     [] { EXPECT_EQ(LayerTexts(), std::vector<std::string>(7, "-1")); }, 0,
     [](ko_QnStepToGavOpt&) { CurrentConversionFlags.convert_layer = true; }},
    // The vertices of faces and edges are made with no style and no layer of their own.
    {"StyleAndLayerOfVertices",
     [](const TestFolder& folder) {
       return Derived(folder, "vertices.stp", kBox, "", "",
                      "#920=STYLED_ITEM('',(#921),#22);\n#921=PRESENTATION_STYLE_ASSIGNMENT((#922));\n"
                      "#922=POINT_STYLE('',#923,POSITIVE_LENGTH_MEASURE(1.),#907);\n"
                      "#923=PRE_DEFINED_MARKER('dot');\n#924=PRESENTATION_LAYER_ASSIGNMENT('V','',(#22,#24));\n"
                      "#907=COLOUR_RGB('',1.,0.,0.);\n"
                      "#908=MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION('',(#920),#345);\n");
     },
     "Styles and layers of vertices not kept, the model shows no vertex of a face or an edge: 2 (#22, #24)",
     [] { EXPECT_EQ(CountFaces(), 6); }},
    // A shell's own layer reaches its faces by its name, as a solid's does; a
    // named layer is no "-1" (no number) and is not said to be lost.
    {"LayerOfAShell", [](const TestFolder&) { return Repro7("shell_layer.stp"); }, nullptr,
     [] {
       std::vector<std::string> texts(7, "Blade");
       texts[0] = "";  // the solid has no layer of its own
       EXPECT_EQ(LayerTexts(), texts);
       EXPECT_EQ(FaceLayers(), std::vector<int>(6, 0));
     },
     0, [](ko_QnStepToGavOpt&) { CurrentConversionFlags.convert_layer = true; }},
    // ... but not to faces on layers of their own: there it is lost, and said so.
    {"LayerOfAShellWhoseFacesHaveTheirOwn",
     [](const TestFolder& folder) {
       return Derived(folder, "faces_layer.stp", Repro7("shell_layer.stp"), "", "",
                      "#5001=PRESENTATION_LAYER_ASSIGNMENT('Faces','',(#53,#75,#91,#106,#116,#125));\n");
     },
     "Colours and layers of shells not kept, their faces show the colour: 1 (#126)",
     [] {
       std::vector<std::string> texts(7, "Faces");
       texts[0] = "";
       EXPECT_EQ(LayerTexts(), texts);
     },
     0, [](ko_QnStepToGavOpt&) { CurrentConversionFlags.convert_layer = true; }},
    // A callout of tessellated PMI in a draughting model that no product
    // leads to, its occurrence of no known kind: named, with every kind asked.
    {"PmiCalloutNoProductLeadsTo", [](const TestFolder&) { return Repro6("pmi_callout.stp"); },
     "1 DRAUGHTING_CALLOUT in DRAUGHTING_MODEL #96 not read (#93 'PMI callout')", [] {}, 0,
     [](ko_QnStepToGavOpt& o) {
       o.XConvertNote = o.XConvertGDT = o.XConvertDimension = o.XConvertSurfFinish = o.XConvertSpotWeld =
           o.XConvertLineWeld = o.XConvertLocator = o.XConvertSymbol = true;
     }},
    // Faces without bounds, lines of tiny or no vectors, chains of mapped items and of shape relationships.
    // A face with an empty list of bounds on a closed surface is the whole surface; on any other, nothing.
    {"EmptyBoundsOnASphere", [](const TestFolder&) { return Repro6("sphere_empty_bounds.stp"); },
     "advanced_face #17 has no bounds (bounds is an empty list): it is read as its whole surface, which is closed",
     [] { ExpectSolids(1, 4.0 / 3.0 * M_PI * 1000.0); }},
    {"EmptyBoundsOnATorus",
     [](const TestFolder& folder) {
       return Derived(folder, "torus.stp",
                      (pellam_test::SharedDir() / "fixtures-occt" / "ap214" / "torus.stp").string(),
                      "#17 = ADVANCED_FACE('',(#18),", "#17 = ADVANCED_FACE('',(),");
     },
     "advanced_face #17 has no bounds (bounds is an empty list): it is read as its whole surface, which is closed",
     [] { ExpectSolids(1, 2.0 * M_PI * M_PI * 20.0 * 25.0); }},
    {"EmptyBoundsOnAPlane",
     [](const TestFolder& folder) {
       return Derived(folder, "plane.stp", kBox, "#17 = ADVANCED_FACE('',(#18),", "#17 = ADVANCED_FACE('',(),");
     },
     "advanced_face #17 has no bounds (bounds is an empty list): it is not read", [] { EXPECT_EQ(CountFaces(), 5); }},
    // A line whose vector has no length still has a direction: its vertices bound it.
    {"LineOfAVectorOfNoLength",
     [](const TestFolder& folder) {
       return Derived(folder, "line.stp", kBox, "#29 = VECTOR('',#30,1.);", "#29 = VECTOR('',#30,0.);");
     },
     nullptr, [] { ExpectSolids(1); }},
    // Lines of vectors of 2.54e-5 mm between vertices at one point are degenerate edges: left
    // out of their loops, their faces and solids kept (a part of 10 solids, 73 faces).
    {"LinesBetweenVerticesAtOnePoint", [](const TestFolder&) { return Repro6("tiny_line_vectors.stp"); },
     "edge_curve #593 is a line between two vertices at one point: it is left out of its loops",
     [] {
       EXPECT_EQ(CountFaces(), 73);
       ExpectSolids(10);
     }},
    // After the file's uncertainty was reset, a face whose edges end farther
    // from their vertices than the tolerance in force, or a face lost, is named.
    {"FaceWithAGapAfterAToleranceReset",
     [](const TestFolder& folder) {
       return ResetBlock(folder, "gap.stp", "#21=CARTESIAN_POINT('',(20.0,10.0,5.0));",
                         "#21=CARTESIAN_POINT('',(20.0,10.0,5.1));");
     },
     "advanced_face #75 may be invalid: edge_curve #60 ends 0.1 mm from vertex_point #29, beyond the 0.01 mm to "
     "which the file's uncertainty of 0.16 mm was reset",
     [] { ExpectSolids(1); }},
    // A line from the edge's end running back to its start meets the vertices
    // the other way round: the edge turns it, no gap.
    {"LineFromTheEndAfterAToleranceReset",
     [](const TestFolder& folder) {
       return ResetBlock(folder, "turned.stp", "#58=VECTOR('',#30,1.);\n#59=LINE('',#19,#58);",
                         "#58=VECTOR('',#88,1.);\n#59=LINE('',#21,#58);");
     },
     nullptr, [] { ExpectSolids(1, 1000.0); }},
    {"FaceDroppedAfterAToleranceReset",
     [](const TestFolder& folder) {
       return ResetBlock(folder, "dropped.stp", "#32=LINE('',#14,#31);", "#32=LINE('',#14,$);");
     },
     "advanced_face #53 is not read, after the file's uncertainty of 0.16 mm was reset to 0.01 mm",
     [] { EXPECT_EQ(CountFaces(), 4); }},
    // The block through mapped items in mapped items, or through chains of shape relationships.
    {"MappedItemInAMappedItem", [](const TestFolder&) { return Repro6("mapchain-2.stp"); }, nullptr,
     [] { ExpectSolids(1, kBlockVolume); }},
    {"ShapeRelationshipsInARow", [](const TestFolder&) { return Repro6("rrchain-2.stp"); }, nullptr,
     [] { ExpectSolids(1, kBlockVolume); }},
    {"ShapeRelationshipWithAnIdentity", [](const TestFolder&) { return Repro6("rrtchain-1.stp"); }, nullptr,
     [] { ExpectSolids(1, kBlockVolume); }},
    {"ShapeJoinedWithAnIdentityKeepsItsOwnItems",
     [](const TestFolder& folder) {
       std::string data = ReadFile(Repro6("rrtchain-1.stp"));
       for (const auto& [from, to] :
            {std::pair<std::string, std::string>{"('block',(#129,#127),#13)", "('block',(#129),#13)"},
             {"#10000=SHAPE_REPRESENTATION('',(#129),#13)", "#10000=SHAPE_REPRESENTATION('',(#129,#127),#13)"}}) {
         const std::size_t at = data.find(from);
         if (at == std::string::npos) return std::string();
         data.replace(at, from.size(), to);
       }
       return folder.Write("own.stp", data);
     },
     nullptr, [] { ExpectSolids(1, kBlockVolume); }},
    {"MappedItemsDeep", [](const TestFolder& folder) { return BlockChain(folder, "map", 600); }, nullptr,
     [] { ExpectSolids(1, kBlockVolume); }},
    {"ShapeRelationshipsDeep", [](const TestFolder& folder) { return BlockChain(folder, "rel", 3000); }, nullptr,
     [] { ExpectSolids(1, kBlockVolume); }},
    // Deeper than the kernel's assemblies go: nothing is placed, and the read fails (30 from the program).
    {"MappedItemsTooDeep", [](const TestFolder& folder) { return BlockChain(folder, "map", 1200); },
     "mapped_item #10604 places its representation deeper than the 1000 levels of assemblies the model holds: it "
     "is not read",
     [] { ExpectSolids(0); }, 501},
    // A representation mapping itself: that item is named, the block is read.
    {"MappedItemInACycle",
     [](const TestFolder& folder) {
       return Derived(folder, "cycle.stp", Repro6("mapchain-2.stp"), "#10002=SHAPE_REPRESENTATION('',(#10001,#129)",
                      "#10002=SHAPE_REPRESENTATION('',(#10001,#10007,#129)",
                      "#10006=REPRESENTATION_MAP(#129,#10002);#10007=MAPPED_ITEM('',#10006,#129);\n");
     },
     "mapped_item #10007 places #10002, which holds it through its own mapped items: it is not read",
     [] { ExpectSolids(1, kBlockVolume); }},
    // Two products whose shapes both relate to one solid's representation:
    // one part, placed by both usages of the assembly, as the file has it.
    {"ProductsSharingARepresentation", [](const TestFolder&) { return Repro7("shared_representation.stp"); }, nullptr,
     [] {
       EXPECT_EQ(InstanceNames(), (std::vector<std::string>{"A1", "B1"}));
       EXPECT_EQ(Bodies().size(), 1u);
       ExpectSolids(1, 6000.0);
     }},
    // Two root products that say the same of one solid: no usage places
    // either, so each stays a root of its own (the second an assembly
    // placing the first's body), not one part.
    {"IdenticalRootProductsSharingARepresentation",
     [](const TestFolder& folder) {
       std::string data = ReadFile(Repro7("shared_representation.stp"));
       for (const char* from : {"#1000 = ", "#1050 = "}) {
         const std::size_t at = data.find(from);
         const std::size_t to = data.find(from[3] == '0' ? "#1010 = " : "ENDSEC;", at);
         if (at == std::string::npos || to == std::string::npos) return std::string();
         data.erase(at, to - at);
       }
       return folder.Write("roots.stp", data);
     },
     nullptr,
     [] {
       EXPECT_EQ(CountTopAssemblies(), 2);
       ExpectSolids(1, 6000.0);
     }},
    // A solid selected by number, or its closed shell, is a solid as when
    // its product is read; a cavity comes with it.
    {"SelectedSolid", [](const TestFolder&) { return Repro7("box.stp"); }, nullptr, [] { ExpectSolids(1, 6000.0); }, 0,
     [](ko_QnStepToGavOpt& o) { o.EntityID = {15}; }},
    {"SelectedClosedShellOfASolid", [](const TestFolder&) { return Repro7("box.stp"); }, nullptr,
     [] { ExpectSolids(1, 6000.0); }, 0, [](ko_QnStepToGavOpt& o) { o.EntityID = {16}; }},
    {"SelectedSolidWithAVoid",
     [](const TestFolder&) { return (pellam_test::SharedDir() / "fixtures-occt" / "ap214" / "void.stp").string(); },
     nullptr,
     [] {
       ExpectSolids(1, 26476.4);
       EXPECT_EQ(CountFaces(), 7);
     },
     0, [](ko_QnStepToGavOpt& o) { o.EntityID = {15}; }},
};

class ReadReports : public ::testing::TestWithParam<ReportCase> {
 protected:
  void SetUp() override {
    dv_clrall();
    flags_ = CurrentConversionFlags;
    options_.SkipHealing = true;
    // The toolkit's messages about the file go the way the facade sends them.
    rose_context().errorReporter(new ToolkitMessageReporter());
    rose_context().errorReporter()->minimumSeverity(ROSE_WARNING);
    KernelLogEnabled = true;  // warnings go to the XML log, as in a run
  }
  void TearDown() override {
    CurrentConversionFlags = flags_;
    KernelLogEnabled = false;
    rose_context().errorReporter(nullptr);
    dv_clrall();
  }
  TestFolder folder_;
  ko_QnStepToGavOpt options_;
  ConversionFlags flags_;
};

TEST_P(ReadReports, KeepsWhatTheModelHoldsAndNamesTheRestInBothLogs) {
  const ReportCase& c = GetParam();
  for (const std::string& shared : {kBox, Repro("nauo_pds.stp")})
    if (!std::filesystem::exists(shared)) SHARED_DATA_ABSENT() << shared;
  const std::string path = c.file(folder_);
  ASSERT_FALSE(path.empty()) << "the fixture changed";
  if (!std::filesystem::exists(path)) SHARED_DATA_ABSENT() << path;
  const std::string log = folder_ / "read.xml";
  ASSERT_EQ(dv_LogInitialize(log.c_str(), 1, 1, 0), 0);
  std::string text;
  long result = -1;
  if (c.options) c.options(options_);
  {
    MessageCapture messages;
    STEP2VOD reader(&options_);
    CaptureConsole();
    result = reader.Read(path).code();
    GetCapturedConsole();
    text = messages.Text();
  }
  dv_LogWriteAllStoredInfo();
  dv_LogTerminate();
  const std::string xml = Unescaped(ReadFile(log));
  EXPECT_EQ(result, c.result) << text;
  if (c.warning != nullptr) {
    EXPECT_NE(text.find(c.warning), std::string::npos) << text;
    EXPECT_NE(xml.find(c.warning), std::string::npos) << xml;
  } else {
    EXPECT_EQ(text.find("not read"), std::string::npos) << text;
    EXPECT_EQ(text.find("not kept"), std::string::npos) << text;
    EXPECT_EQ(text.find("Could not load"), std::string::npos) << text;
    EXPECT_EQ(text.find("may be invalid"), std::string::npos) << text;
  }
  c.kept();
}

INSTANTIATE_TEST_SUITE_P(SmallFiles, ReadReports, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

// The box with `count` styled items on its solid, or `count` layers of it.
std::string ManyNamesOfOneSolid(const TestFolder& folder, bool layers, int count) {
  std::string added = kRedStyle;
  std::string listed;
  for (int i = 0; i < count; ++i) {
    const std::string id = "#" + std::to_string(10000 + i);
    added += layers ? id + "=PRESENTATION_LAYER_ASSIGNMENT('L" + std::to_string(i) + "','',(#15));\n"
                    : id + "=STYLED_ITEM('',(#901),#15);\n";
    listed += (i > 0 ? "," : "") + id;
  }
  if (!layers) added += "#909=MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION('',(" + listed + "),#345);\n";
  return Derived(folder, std::string(layers ? "layers" : "styles") + std::to_string(count) + ".stp", kBox, "", "",
                 added);
}

// Reads the file, which succeeds with `faces` faces, and returns the reader's
// count of work that `work` takes.
std::size_t WorkOfARead(const std::string& path, int faces, std::size_t (*work)(const STEP2VOD& reader)) {
  dv_clrall();
  ko_QnStepToGavOpt options;
  options.SkipHealing = true;
  STEP2VOD reader(&options);
  CaptureConsole();
  EXPECT_EQ(reader.Read(path).code(), 0);
  GetCapturedConsole();
  EXPECT_EQ(CountFaces(), faces);
  const std::size_t counted = work(reader);
  dv_clrall();
  return counted;
}

// The census asks each item once, however many styles or layers name it: at
// four times as many it looks at about four times as many users, not sixteen
// (16,000 styles of one solid once took 25 s, 64,000 over 300 s).
TEST(ReadCensusGrowth, StylesAndLayersOfOneItemAreLookedAtInLinearWork) {
  if (!std::filesystem::exists(kBox)) SHARED_DATA_ABSENT() << kBox;
  for (const bool layers : {false, true}) {
    SCOPED_TRACE(layers ? "layers" : "styles");
    std::size_t work[2] = {};
    for (const int size : {0, 1}) {
      TestFolder folder;
      const std::string path = ManyNamesOfOneSolid(folder, layers, size == 0 ? 1000 : 4000);
      ASSERT_FALSE(path.empty()) << "the fixture changed";
      work[size] = WorkOfARead(path, 6, [](const STEP2VOD& reader) { return reader.Census.CensusWork; });
    }
    EXPECT_GT(work[0], 1000u);
    EXPECT_LT(work[1], 5 * work[0]) << work[0] << " then " << work[1];
  }
}

// Files that are mostly one long chain or list of a kind, each a change of
// the example block.
std::string ExampleBlockWith(const std::string& line, const std::string& replacement, const std::string& added) {
  std::string text = ReadFile(std::string(EXAMPLES_DIR) + "/block.stp");
  const std::size_t at = text.find(line);
  const std::size_t end = text.rfind("ENDSEC;");
  if (at == std::string::npos || end == std::string::npos || end < at) return std::string();
  text.insert(end, added);
  return text.replace(at, line.size(), replacement);
}

std::string Id(long id) { return "#" + std::to_string(id); }

const char* const kShapeLink = "#131=SHAPE_DEFINITION_REPRESENTATION(#8,#130);";

// The block's shape joined to the part through a chain of n representations,
// each link a shape relationship (with a transformation that moves nothing).
std::string RelationshipChain(int n, bool transformed) {
  std::string chain;
  long previous = 130;
  for (int i = 0; i < n; ++i) {
    const long at = 10000 + 3L * i;
    chain += Id(at) + "=SHAPE_REPRESENTATION('',(#129),#13);\n";
    if (transformed)
      chain += Id(at + 1) + "=ITEM_DEFINED_TRANSFORMATION('','',#129,#129);\n" + Id(at + 2) +
               "=(REPRESENTATION_RELATIONSHIP('',''," + Id(previous) + "," + Id(at) +
               ")REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(" + Id(at + 1) +
               ")SHAPE_REPRESENTATION_RELATIONSHIP());\n";
    else
      chain += Id(at + 1) + "=SHAPE_REPRESENTATION_RELATIONSHIP('',''," + Id(at) + "," + Id(previous) + ");\n";
    previous = at;
  }
  return ExampleBlockWith(kShapeLink, "#131=SHAPE_DEFINITION_REPRESENTATION(#8," + Id(previous) + ");", chain);
}

// The block placed n times under one assembly, a usage and a placement each.
std::string BlockPlacedNTimes(int n) {
  std::string text =
      "#900000=PRODUCT('top','top','',(#3));\n#900001=PRODUCT_DEFINITION_FORMATION('1','',#900000);\n"
      "#900002=PRODUCT_DEFINITION('design','',#900001,#6);\n#900003=PRODUCT_DEFINITION_SHAPE('','',#900002);\n"
      "#900004=AXIS2_PLACEMENT_3D('',#128,#72,#35);\n"
      "#900005=PRODUCT_RELATED_PRODUCT_CATEGORY('assembly','',(#900000));\n"
      "#900006=SHAPE_DEFINITION_REPRESENTATION(#900003,#900007);\n";
  std::string axes = "#900004";
  for (long j = 0; j < n; ++j) {
    const std::string u = "'u" + std::to_string(j) + "'";
    text += Id(1000000 + j) + "=CARTESIAN_POINT('',(" + std::to_string(30 * j) + ".,0.,0.));\n" + Id(2000000 + j) +
            "=AXIS2_PLACEMENT_3D(''," + Id(1000000 + j) + ",#72,#35);\n" + Id(3000000 + j) +
            "=NEXT_ASSEMBLY_USAGE_OCCURRENCE(" + u + "," + u + ",'',#900002,#7,$);\n" + Id(4000000 + j) +
            "=PRODUCT_DEFINITION_SHAPE('',''," + Id(3000000 + j) + ");\n" + Id(5000000 + j) +
            "=ITEM_DEFINED_TRANSFORMATION('','',#129," + Id(2000000 + j) + ");\n" + Id(6000000 + j) +
            "=(REPRESENTATION_RELATIONSHIP('','',#130,#900007)REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(" +
            Id(5000000 + j) + ")SHAPE_REPRESENTATION_RELATIONSHIP());\n" + Id(7000000 + j) +
            "=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(" + Id(6000000 + j) + "," + Id(4000000 + j) + ");\n";
    axes += "," + Id(2000000 + j);
  }
  text += "#900007=SHAPE_REPRESENTATION('top',(" + axes + "),#13);\n";
  return ExampleBlockWith(kShapeLink, kShapeLink, text);
}

// An open shell of n square faces in a row on one plane, sharing their edges,
// as the block's shape.
std::string FacesOnOnePlane(int n) {
  std::string text =
      "#900000=DIRECTION('',(0.,1.,0.));\n#900001=VECTOR('',#35,1.);\n#900002=VECTOR('',#900000,1.);\n"
      "#900003=PLANE('',#129);\n";
  const auto point = [](long i, long j) { return 1000000 + 2 * i + j; };
  const auto vertex = [](long i, long j) { return 2000000 + 2 * i + j; };
  const auto rung = [](long i) { return 3000000 + 2 * i; };  // its line one after
  const auto rail = [](long i, long j) { return 4000000 + 4 * i + 2 * j; };
  std::string faces;
  for (long i = 0; i <= n; ++i) {
    for (long j = 0; j < 2; ++j)
      text += Id(point(i, j)) + "=CARTESIAN_POINT('',(" + std::to_string(i) + ".," + std::to_string(10 * j) +
              ".,0.));\n" + Id(vertex(i, j)) + "=VERTEX_POINT(''," + Id(point(i, j)) + ");\n";
    text += Id(rung(i) + 1) + "=LINE(''," + Id(point(i, 0)) + ",#900002);\n" + Id(rung(i)) + "=EDGE_CURVE(''," +
            Id(vertex(i, 0)) + "," + Id(vertex(i, 1)) + "," + Id(rung(i) + 1) + ",.T.);\n";
  }
  for (long i = 0; i < n; ++i) {
    for (long j = 0; j < 2; ++j)
      text += Id(rail(i, j) + 1) + "=LINE(''," + Id(point(i, j)) + ",#900001);\n" + Id(rail(i, j)) + "=EDGE_CURVE(''," +
              Id(vertex(i, j)) + "," + Id(vertex(i + 1, j)) + "," + Id(rail(i, j) + 1) + ",.T.);\n";
    const long at = 5000000 + 8 * i;
    text += Id(at) + "=ORIENTED_EDGE('',*,*," + Id(rail(i, 0)) + ",.T.);\n" + Id(at + 1) + "=ORIENTED_EDGE('',*,*," +
            Id(rung(i + 1)) + ",.T.);\n" + Id(at + 2) + "=ORIENTED_EDGE('',*,*," + Id(rail(i, 1)) + ",.F.);\n" +
            Id(at + 3) + "=ORIENTED_EDGE('',*,*," + Id(rung(i)) + ",.F.);\n" + Id(at + 4) + "=EDGE_LOOP('',(" + Id(at) +
            "," + Id(at + 1) + "," + Id(at + 2) + "," + Id(at + 3) + "));\n" + Id(at + 5) + "=FACE_OUTER_BOUND(''," +
            Id(at + 4) + ",.T.);\n" + Id(at + 6) + "=ADVANCED_FACE('',(" + Id(at + 5) + "),#900003,.T.);\n";
    faces += (i > 0 ? "," : "") + Id(at + 6);
  }
  text += "#900004=OPEN_SHELL('',(" + faces + "));\n#900005=SHELL_BASED_SURFACE_MODEL('strip',(#900004));\n";
  return ExampleBlockWith("#130=ADVANCED_BREP_SHAPE_REPRESENTATION('block',(#129,#127),#13);",
                          "#130=MANIFOLD_SURFACE_SHAPE_REPRESENTATION('block',(#129,#900005),#13);", text);
}

struct GrowthCase {
  const char* name;
  std::string (*make)(int n);
  int n;  // the smaller size; the larger is four times it
  // The reader's count of the work the file's kind once made quadratic.
  std::size_t (*work)(const STEP2VOD& reader);
  int faces;  // read at either size: the count at n, and per n more
};

void PrintTo(const GrowthCase& c, std::ostream* out) { *out << c.name; }

// Each was quadratic: a representation listed once by a search of the list so
// far, the assembly's items searched for each placement's item, the plane's
// users looked through for each of its faces (4n took 9 to 16 times n).
const GrowthCase kGrowthCases[] = {
    {"RelationshipChain", [](int n) { return RelationshipChain(n, false); }, 500,
     [](const STEP2VOD& reader) { return reader.Walk.ShapeListingWork; }, 6},
    {"RelationshipChainWithTransformations", [](int n) { return RelationshipChain(n, true); }, 500,
     [](const STEP2VOD& reader) { return reader.Walk.ShapeListingWork; }, 6},
    {"PartPlacedManyTimes", BlockPlacedNTimes, 250, [](const STEP2VOD& reader) { return reader.Walk.ItemLookupWork; },
     6},
    {"FacesOnOnePlane", FacesOnOnePlane, 250, [](const STEP2VOD& reader) { return reader.Shape.SurfaceStyleWork; }, -1},
};

class ReadGrowth : public ::testing::TestWithParam<GrowthCase> {};

// The reader's work on the kind of file, counted (not timed): at four times
// the input about four times the work, not sixteen; and at least a step for
// each link, placement or face, so that the count is the one that was once
// quadratic.
TEST_P(ReadGrowth, FourTimesTheInputTakesAboutFourTimesTheWork) {
  const GrowthCase& c = GetParam();
  std::size_t work[2] = {};
  for (const int size : {0, 1}) {
    const int n = size == 0 ? c.n : 4 * c.n;
    TestFolder folder;
    const std::string text = c.make(n);
    ASSERT_FALSE(text.empty()) << "the example block changed";
    work[size] = WorkOfARead(folder.Write("in.stp", text), c.faces > 0 ? c.faces : n, c.work);
  }
  EXPECT_GE(work[0], static_cast<std::size_t>(c.n));
  EXPECT_LT(work[1], 5 * work[0]) << work[0] << " then " << work[1];
}

INSTANTIATE_TEST_SUITE_P(LongInputs, ReadGrowth, ::testing::ValuesIn(kGrowthCases),
                         [](const ::testing::TestParamInfo<GrowthCase>& info) { return std::string(info.param.name); });

}  // namespace
