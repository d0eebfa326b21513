// One row per validity rule of docs/gav-format.md: a file written from the sample models, broken
// in exactly that rule with every checksum resealed, is refused by the kernel's reader with a
// message naming the field's first byte, and by the reader written from the document at the same
// byte.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "dravon/dravon.h"
#include "g3_sample.hpp"
#include "gav_file_test.hpp"
#include "gav_reference_reader.hpp"
#include "sample_model.hpp"

namespace {

using ByteVector = std::vector<char>;

// Where a rule is broken: the file, its fields as the document's reader found them, and the bytes.
struct Target {
  // The file as the kernel wrote it. Each rule's Damage edits these bytes in place, and then
  // ResealAll and Save work on them.
  ByteVector bytes;
  // The document's reader's pass over the undamaged file. Its field offsets keep describing that
  // layout, even after a rule's damage has moved bytes.
  gav_reference::Result fields;

  // Looks a field up by its pattern. A missing field is a non-fatal test failure and returns npos,
  // so Get and Set check for npos before touching bytes.
  size_t At(const std::string& field) const {
    const size_t at = fields.Find(field);
    if (at == std::string::npos) ADD_FAILURE() << "no field " << field;
    return at;
  }
  // Copies sizeof(T) bytes from the field's first byte with memcpy, so unaligned offsets are fine
  // and the bytes are taken in host order. A missing field gives a zero T.
  template <class T>
  T Get(const std::string& field) const {
    T v{};
    const size_t at = At(field);
    if (at != std::string::npos) std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
  }
  // Overwrites sizeof(T) bytes at the field's offset, so the template argument fixes the width
  // written. For example, Set<std::uint16_t>("version", 2) writes two bytes, and it must match the
  // field's width in the file.
  template <class T>
  void Set(const std::string& field, T v) {
    const size_t at = At(field);
    if (at != std::string::npos) std::memcpy(bytes.data() + at, &v, sizeof v);
  }
};

using Damage = std::function<void(Target&)>;

// Builds a Damage that writes one value at one field. The field name and value are captured by
// copy because kRules keeps the lambda for the whole run.
template <class T>
Damage Set(const std::string& field, T value) {
  return [field, value](Target& t) { t.Set<T>(field, value); };
}

// Written into double fields by the rules that require finite numbers.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One instance of the parameterized test: which sample to build, where to break it, and what the
// kernel's message must contain.
struct Rule {
  // Besides naming the test, a name containing "checksum" turns off resealing, so that the broken
  // checksum reaches the readers.
  const char* name;
  bool second_layer;  // broken in the sample with the second layer
  const char* field;  // the failing field: the error names its first byte
  // Runs after the field offsets are taken from the undamaged file and before the checksums are
  // rewritten.
  Damage damage;
  const char* message;            // part of the kernel's message
  std::size_t after = 0;          // the error is this many bytes past the field's first byte
  bool instance_colours = false;  // the sample with colours on instance paths
};

// Bytes put at a field's place, the chunk's length grown to hold them (the last chunk only: what
// follows would move).
Damage Insert(const std::string& field, const std::string& length_field, std::size_t count) {
  // Both offsets come from the undamaged file. The length field lies in the chunk head before the
  // insertion point, so inserting does not move it.
  return [=](Target& t) {
    const size_t at = t.At(field), length_at = t.At(length_field);
    t.bytes.insert(t.bytes.begin() + static_cast<std::ptrdiff_t>(at), count, '\x5A');
    // The chunk length is an 8-byte field. Inserting 4 bytes into END turns its length L into L +
    // 4, and ResealAll then writes the checksum at chunk + 16 + L + 4, just past the inserted
    // bytes.
    std::uint64_t length;
    std::memcpy(&length, t.bytes.data() + length_at, 8);
    length += count;
    std::memcpy(t.bytes.data() + length_at, &length, 8);
  };
}

// gtest parameter names take only letters, digits and underscores, so every other character
// becomes '_'. For example, "GD&T type only on type 104" becomes "GD_T_type_only_on_type_104".
std::string PrintRule(const testing::TestParamInfo<Rule>& info) {
  std::string name = info.param.name;
  // The cast to unsigned char keeps isalnum defined for bytes above 127.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// The named field is where the error must be reported, which need not be the byte damaged. A bad
// knot is reported at the curve's presence byte, a lowered revision at the LAY2 tag or the ASMB
// instance colour count, and a stray GD&T flag at the annotation's body.
const Rule kRules[] = {
    // File header and chunk framing.
    {"wrong signature", false, "signature", Set<char>("signature", 'X'), "not a GAV file"},
    {"header checksum", false, "header checksum", [](Target& t) { t.bytes[12] ^= 1; }, "header checksum mismatch"},
    {"version other than 1", false, "version", Set<std::uint16_t>("version", 2), "is not supported"},
    {"undefined chunk flag bit", false, "BODY1.chunk flags", Set<std::uint32_t>("BODY1.chunk flags", 3),
     "undefined flag bits"},
    {"chunk length past the file", false, "ASMB.chunk length", Set<std::uint64_t>("ASMB.chunk length", 1u << 30),
     "more than the file holds"},
    {"chunk checksum", false, "MNOT.chunk checksum", [](Target& t) { t.bytes[t.At("MNOT.chunk checksum")] ^= 1; },
     "checksum mismatch"},
    {"unknown critical chunk", false, "ASMB.chunk tag", Set<char>("ASMB.chunk tag", 'Z'),
     "ZSMB is required but unknown"},
    {"first chunk not HEAD", false, "HEAD.chunk tag", Set<char>("HEAD.chunk tag", 'X'), "not HEAD"},
    {"HEAD twice", false, "MNOT.chunk tag", [](Target& t) { std::memcpy(t.bytes.data() + t.At("MNOT.chunk tag"), "HEAD", 4); },
     "out of order"},
    {"END counts", false, "END.body count", Set<std::uint32_t>("END.body count", 7), "END counts"},
    {"data after END", false, "END.assembly count",
     [](Target& t) { t.bytes.insert(t.bytes.end(), 24, '\0'); }, "data after the END chunk", 8},
    {"trailing bytes in a chunk", false, "END.assembly count", Insert("END.chunk checksum", "END.chunk length", 4),
     "unexplained bytes at the end of chunk", 4},
    {"second layer in a revision-0 file", true, "LAY2.chunk tag", Set<std::uint16_t>("revision", 0),
     "in a revision-0 file"},
    // HEAD.
    {"model unit positive", false, "HEAD.model unit", Set<double>("HEAD.model unit", 0.0), "must be positive"},
    {"originating unit finite", false, "HEAD.originating unit", Set<double>("HEAD.originating unit", kNaN),
     "not a finite number"},
    {"tolerance not negative", false, "HEAD.tolerance", Set<double>("HEAD.tolerance", -1.0), "must not be negative"},
    // Shared records.
    {"display visible 0 or 1", false, "BODY1.vertex1.display.visible",
     Set<std::int32_t>("BODY1.vertex1.display.visible", 2), "visible flag 2"},
    {"display layer-text flag 0 or 1", false, "BODY1.vertex1.display.has layer text",
     Set<std::uint8_t>("BODY1.vertex1.display.has layer text", 2), "flag 2 is not 0 or 1"},
    {"display colour finite", false, "BODY1.vertex1.display.red", Set<double>("BODY1.vertex1.display.red", kNaN),
     "red is not a finite"},
    {"mass flag bits 4 to 7 clear", false, "BODY1.mass.flags", Set<std::uint8_t>("BODY1.mass.flags", 16),
     "mass-property flags 16"},
    {"part source MADE, BOUGHT, NOT_KNOWN or empty", false, "BODY1.part.source",
     [](Target& t) { t.bytes[t.At("BODY1.part.source") + 4] = 'X'; }, "is not MADE, BOUGHT, NOT_KNOWN or empty"},
    {"user attribute type", false, "BODY1.user attribute1.type", Set<std::int32_t>("BODY1.user attribute1.type", 6),
     "user attribute type 6"},
    {"curve presence required", false, "BODY1.curve1.shape.present", Set<std::uint8_t>("BODY1.curve1.shape.present", 0),
     "without its curve"},
    {"curve presence 0 or 1", false, "BODY1.curve1.shape.present", Set<std::uint8_t>("BODY1.curve1.shape.present", 2),
     "presence byte 2"},
    {"curve order", false, "BODY1.curve1.shape.order", Set<std::int32_t>("BODY1.curve1.shape.order", 33),
     "curve order 33"},
    {"curve count", false, "BODY1.curve1.shape.count", Set<std::int32_t>("BODY1.curve1.shape.count", 0),
     "control-point count 0"},
    {"curve analytic tag 99", false, "BODY1.curve1.shape.analytic tag",
     Set<std::int32_t>("BODY1.curve1.shape.analytic tag", 99), "curve analytic tag 99 is undefined"},
    {"curve analytic tag 2", false, "BODY1.curve1.shape.analytic tag",
     Set<std::int32_t>("BODY1.curve1.shape.analytic tag", 2), "curve analytic tag 2 is undefined"},
    {"curve closed 0 or 1", false, "BODY1.curve1.shape.closed", Set<std::int32_t>("BODY1.curve1.shape.closed", 2),
     "closed flag 2"},
    {"analytic flag 0 or 1", false, "BODY1.curve1.shape.has analytic description",
     Set<std::uint8_t>("BODY1.curve1.shape.has analytic description", 2), "flag 2 is not 0 or 1"},
    {"NURBS knots non-decreasing", false, "BODY1.curve1.shape.present",
     Set<double>("BODY1.curve1.shape.knot", 1e9), "not a valid NURBS"},
    {"NURBS points finite", false, "BODY1.curve1.shape.present", Set<double>("BODY1.curve1.shape.point", kNaN),
     "not a valid NURBS"},
    {"surface order", false, "BODY1.surface1.shape.order u", Set<std::int32_t>("BODY1.surface1.shape.order u", 0),
     "surface order u 0"},
    {"surface control points at most 4194304", false, "BODY1.surface1.shape.count v",
     [](Target& t) {
       // 2097153 × 2 = 4194306 control points, two past the 4194304 limit, while each count alone
       // stays in range. The error is expected at count v, the second factor.
       t.Set<std::int32_t>("BODY1.surface1.shape.count u", 2097153);
       t.Set<std::int32_t>("BODY1.surface1.shape.count v", 2);
     },
     "control points"},
    {"surface closed 0 or 1", false, "BODY1.surface1.shape.closed v",
     Set<std::int32_t>("BODY1.surface1.shape.closed v", -1), "closed flag v -1"},
    {"surface NURBS", false, "BODY1.surface1.shape.order u", Set<double>("BODY1.surface1.shape.knot v", 1e9),
     "not a valid NURBS"},
    // BODY tables.
    {"body type", false, "BODY1.body type", Set<std::int32_t>("BODY1.body type", 2), "body type 2"},
    {"body unit positive", false, "BODY1.originating unit", Set<double>("BODY1.originating unit", 0.0),
     "body unit must be positive"},
    {"vertex coordinate finite", false, "BODY1.vertex1.y", Set<double>("BODY1.vertex1.y", kNaN), "not a finite"},
    {"curve degenerate 0 or 1", false, "BODY1.curve1.degenerate", Set<std::int32_t>("BODY1.curve1.degenerate", 2),
     "degenerate flag 2"},
    {"edge curve required", false, "BODY1.edge1.curve", Set<std::uint32_t>("BODY1.edge1.curve", 0),
     "edge curve reference 0"},
    {"edge vertex exists", false, "BODY1.edge1.end", Set<std::uint32_t>("BODY1.edge1.end", 9999),
     "edge end vertex reference 9999"},
    {"edge reference status", false, "BODY1.edge1.reference status",
     Set<std::int32_t>("BODY1.edge1.reference status", 3), "edge reference status 3"},
    {"trimmed surface needs a surface", false, "BODY1.trimmed surface1.surface",
     Set<std::uint32_t>("BODY1.trimmed surface1.surface", 0), "reference 0"},
    {"trimmed surface reference status", false, "BODY1.trimmed surface1.reference status",
     Set<std::int32_t>("BODY1.trimmed surface1.reference status", -1), "reference status -1"},
    {"volume indices unique", false, "BODY1.volume2.index",
     [](Target& t) { t.Set<std::int32_t>("BODY1.volume2.index", t.Get<std::int32_t>("BODY1.volume1.index")); },
     "two volumes share index"},
    {"shell kind", false, "BODY1.shell1.kind", Set<std::int32_t>("BODY1.shell1.kind", 2), "shell kind 2"},
    {"shell volume required", false, "BODY1.shell1.volume", Set<std::uint32_t>("BODY1.shell1.volume", 0),
     "shell volume reference 0"},
    {"face trimmed surface required", false, "BODY1.face1.trimmed surface",
     Set<std::uint32_t>("BODY1.face1.trimmed surface", 0), "face trimmed surface reference 0"},
    {"loop type", false, "BODY1.face1.loop1.type", Set<std::int32_t>("BODY1.face1.loop1.type", 2), "loop type 2"},
    {"edge use edge required", false, "BODY1.face1.loop1.edge use1.edge",
     Set<std::uint32_t>("BODY1.face1.loop1.edge use1.edge", 0), "edge-use edge reference 0"},
    {"uv kind 0 or 4", false, "BODY1.face1.loop1.edge use1.uv kind",
     Set<std::int32_t>("BODY1.face1.loop1.edge use1.uv kind", 1), "uv kind 1"},
    {"uv curve order", false, "BODY1.face#.loop#.edge use#.uv curve.order",
     Set<std::int32_t>("BODY1.face#.loop#.edge use#.uv curve.order", 33), "curve order 33"},
    {"uv curve NURBS", false, "BODY1.face#.loop#.edge use#.uv curve.present",
     Set<double>("BODY1.face#.loop#.edge use#.uv curve.knot", 1e9), "not a valid NURBS"},
    {"face use shell required", false, "BODY1.face use1.shell", Set<std::uint32_t>("BODY1.face use1.shell", 0),
     "face-use shell reference 0"},
    {"face use listed once", false, "BODY1.shell order1.face use2",
     [](Target& t) { t.Set<std::uint32_t>("BODY1.shell order1.face use2", t.Get<std::uint32_t>("BODY1.shell order1.face use1")); },
     "listed in the wrong shell or twice"},
    {"axis vector finite", false, "BODY1.axis1.direction", Set<double>("BODY1.axis1.direction", kNaN), "not a finite"},
    // Typed references and notes.
    {"typed reference table", false, "BODY1.note1.element1.table",
     Set<std::uint8_t>("BODY1.note1.element1.table", 13), "element table 13 is undefined"},
    {"typed reference row exists", false, "BODY1.note1.element1.row",
     Set<std::uint32_t>("BODY1.note1.element1.row", 9999), "element reference 9999"},
    {"BODY names only its own rows", false, "BODY1.note1.element1.body",
     Set<std::uint32_t>("BODY1.note1.element1.body", 2), "into body 2 is not available"},
    {"notes name no curves", false, "BODY1.note1.element1.table",
     Set<std::uint8_t>("BODY1.note1.element1.table", 6), "cannot be attached"},
    {"top-level reference has no body number", false, "MNOT.note1.element1.body",
     Set<std::uint32_t>("MNOT.note1.element1.body", 1), "carries a body number"},
    // ASMB.
    {"assembly unit positive", false, "ASMB.assembly1.originating unit",
     Set<double>("ASMB.assembly1.originating unit", -1.0), "assembly unit must be positive"},
    {"instance content table", false, "ASMB.instance1.content table",
     Set<std::uint8_t>("ASMB.instance1.content table", 7), "content kind 7"},
    {"instance visible 0 or 1", false, "ASMB.instance1.visible", Set<std::int32_t>("ASMB.instance1.visible", 2),
     "instance visibility 2"},
    {"no assembly contains itself", false, "ASMB.instance count",
     [](Target& t) {
       // An instance of an assembly placed in an assembly now places its parent in itself.
       for (int i = 1;; ++i) {
         // Instance rows are numbered from 1. The first number without a parent field ends the
         // list, and the rule then fails as having no nested assembly.
         const std::string row = "ASMB.instance" + std::to_string(i);
         if (t.fields.Find(row + ".parent") == std::string::npos) return ADD_FAILURE() << "no nested assembly";
         // Rows with parent 0 are passed over. The first row with content table 11 gets its own
         // parent as content, so that parent now places itself.
         if (t.Get<std::uint8_t>(row + ".content table") == 11 && t.Get<std::uint32_t>(row + ".parent") != 0)
           return t.Set<std::uint32_t>(row + ".content", t.Get<std::uint32_t>(row + ".parent"));
       }
     },
     "contains itself"},
    // LAY2.
    // Instance colours (revision 2).
    {"instance colour path length", false, "ASMB.instance colour1.path length",
     Set<std::uint32_t>("ASMB.instance colour1.path length", 0), "instance colour path of 0 instances", 0, true},
    {"instance colour path names no instance", false, "ASMB.instance colour1.path instance1",
     Set<std::uint32_t>("ASMB.instance colour1.path instance1", 99), "instance colour path reference 99", 0, true},
    {"instance colour path not placed one in another", false, "ASMB.instance colour1.path instance2",
     [](Target& t) {
       // The path's second step now repeats its first step, which the reader reports as not placed
       // in the assembly the first step places.
       t.Set<std::uint32_t>("ASMB.instance colour1.path instance2",
                            t.Get<std::uint32_t>("ASMB.instance colour1.path instance1"));
     },
     "not placed in the assembly the one before places", 0, true},
    {"instance colour component in 0..1", false, "ASMB.instance colour1.green",
     Set<double>("ASMB.instance colour1.green", 1.5), "outside 0..1", 0, true},
    {"instance colour finite", false, "ASMB.instance colour2.blue", Set<double>("ASMB.instance colour2.blue", kNaN),
     "not a finite number", 0, true},
    {"instance colour path given twice", false, "ASMB.instance colour3.path length",
     [](Target& t) {
       // Colour3's first path instance is copied from colour2's. The reader reports the repeated
       // path at colour3's path length.
       t.Set<std::uint32_t>("ASMB.instance colour3.path instance1",
                            t.Get<std::uint32_t>("ASMB.instance colour2.path instance1"));
     },
     "a second colour for one instance path", 0, true},
    {"instance colours in a revision-1 file", false, "ASMB.instance colour count",
     Set<std::uint16_t>("revision", 1), "unexplained bytes at the end of chunk ASMB", 0, true},
    {"component kind", true, "LAY2.component1.kind", Set<std::int32_t>("LAY2.component1.kind", 4), "component kind 4"},
    {"representation polygon flag", true, "LAY2.representation1.polygon",
     Set<std::uint8_t>("LAY2.representation1.polygon", 2), "flag 2 is not 0 or 1"},
    {"occurrence attached flag", true, "LAY2.occurrence1.attached", Set<std::uint8_t>("LAY2.occurrence1.attached", 2),
     "flag 2 is not 0 or 1"},
    {"polygon set kind", true, "LAY2.polygon set1.kind", Set<std::int32_t>("LAY2.polygon set1.kind", 3),
     "polygon set kind 3"},
    {"polygon has a loop", true, "LAY2.polygon set1.loop count", Set<std::uint32_t>("LAY2.polygon set1.loop count", 0),
     "below 1"},
    {"polygon vertex exists", true, "LAY2.polygon set1.vertex index",
     Set<std::uint64_t>("LAY2.polygon set1.vertex index", 0), "index 0 is outside"},
    {"polygon face group exists", true, "LAY2.polygon face1.group", Set<std::uint64_t>("LAY2.polygon face1.group", 0),
     "group 0 is outside"},
    {"polygon face colour 0..1", true, "LAY2.polygon face1.green", Set<double>("LAY2.polygon face1.green", 1.5),
     "outside 0..1"},
    {"annotation type", true, "LAY2.annotation1.type", Set<std::int32_t>("LAY2.annotation1.type", 50),
     "annotation type 50 is undefined"},
    {"annotation alpha 0..1", true, "LAY2.annotation1.alpha", Set<double>("LAY2.annotation1.alpha", -0.5),
     "outside 0..1"},
    {"line thickness class 1..16", true, "LAY2.annotation1.line thickness",
     [](Target& t) {
       // With the presence flag set, the thickness is a read value, so 17, one past the 1..16
       // range, is checked.
       t.Set<std::uint8_t>("LAY2.annotation1.has line thickness", 1);
       t.Set<std::int32_t>("LAY2.annotation1.line thickness", 17);
     },
     "outside 1..16"},
    {"GD&T type only on type 104", true, "LAY2.annotation1.body",
     Set<std::uint8_t>("LAY2.annotation1.has GD&T type", 1), "a GD&T type on an annotation of type 198"},
    {"dimension type only on type 105", true, "LAY2.annotation1.body",
     Set<std::uint8_t>("LAY2.annotation1.has dimension type", 1), "a dimension type on an annotation of type 198"},
    {"polyline values whole points", true, "LAY2.annotation3.3D polyline1.value count",
     Set<std::uint32_t>("LAY2.annotation3.3D polyline1.value count", 4), "is not whole points"},
    {"polygon set in one volume", true, "LAY2.polygon volume2.polygon set",
     [](Target& t) {
       // Both polygon volumes now name the same polygon set.
       t.Set<std::uint32_t>("LAY2.polygon volume2.polygon set", t.Get<std::uint32_t>("LAY2.polygon volume1.polygon set"));
     },
     "belongs to two volumes"},
    {"one component per body", true, "LAY2.component2.body",
     [](Target& t) { t.Set<std::uint32_t>("LAY2.component2.body", t.Get<std::uint32_t>("LAY2.component1.body")); },
     "two components stand for body"},
    {"stack names no annotation itself", true, "LAY2.links1.stacked", Set<std::uint32_t>("LAY2.links1.stacked", 1),
     "a stacked annotation that is itself"},
    {"reference plane is a plane", true, "LAY2.links1.reference plane",
     Set<std::uint32_t>("LAY2.links1.reference plane", 1), "the reference plane is an annotation of type 198"},
    {"camera projection", true, "LAY2.camera1.projection", Set<std::int32_t>("LAY2.camera1.projection", 2),
     "camera projection 2"},
    {"camera shown kind", true, "LAY2.camera1.shown1.kind", Set<std::uint8_t>("LAY2.camera1.shown1.kind", 4),
     "shown-element kind 4"},
};

// GavFileTest supplies Path, Write, Read, Bytes, Save and ChunkStarts, and the parameter supplies
// the Rule.
class GavRules : public dravon_test::GavFileTest, public testing::WithParamInterface<Rule> {
 protected:
  // Rewrites the header's and every chunk's checksum (chunk positions as in the undamaged file).
  static void ResealAll(ByteVector& b, const std::vector<size_t>& chunks) {
    // The header checksum is CRC-32 over bytes 0 to 11, stored in bytes 12 to 15. It is rewritten
    // every time because rules such as version and revision change bytes it covers.
    const uint32_t header = static_cast<uint32_t>(crc32(0, reinterpret_cast<const unsigned char*>(b.data()), 12));
    std::memcpy(b.data() + 12, &header, 4);
    // Each chunk is a 16-byte head (tag, flags, then the 8-byte length at chunk + 8), the payload,
    // and a 4-byte CRC, so a chunk takes 20 bytes beyond its payload.
    for (size_t chunk : chunks) {
      uint64_t length;
      std::memcpy(&length, b.data() + chunk + 8, 8);
      // For example, ASMB's length set to 1 << 30 exceeds the bytes left, so that chunk keeps its
      // old checksum and the other chunks are still sealed.
      if (length > b.size() - chunk - 20) continue;  // the length itself is what was broken
      const uint32_t crc =
          static_cast<uint32_t>(crc32(0, reinterpret_cast<const unsigned char*>(b.data() + chunk), 16 + length));
      std::memcpy(b.data() + chunk + 16 + length, &crc, 4);
    }
  }
};

TEST_P(GavRules, BreakingTheRuleIsRefusedAtTheField) {
  const Rule& rule = GetParam();
  // Second-layer rules need the sample with LAY2; the others use the plain sample model.
  ASSERT_TRUE(rule.second_layer ? dravon_test::BuildSecondLayerSample() : dravon_test::BuildSampleModel());
  // Only the instance colour rules add colours, because a file without them stays revision 0 and
  // has no instance colour fields.
  if (rule.instance_colours) {
    ASSERT_TRUE(dravon_test::AddInstanceColours());
  }
  if (!rule.second_layer) {  // a second volume, so that two volume indices can clash
    dv_Handle body = nullptr, volume = nullptr;
    const dv_ColorBlock grey{1, 0.5, 0.5, 0.5};
    ASSERT_EQ(dv_GetModelFirstBody(dv_GetModel(), &body), 0);
    ASSERT_EQ(dv_addvol3(body, 1, 6, 1, 1, &grey, -1.0, -1.0, "second", &volume), 0);
  }
  const std::string path = Path("rule.gav");
  ASSERT_EQ(Write(path), 0);
  // The field table starts empty and is filled from the undamaged bytes, which the reference
  // reader must accept before any rule is applied.
  Target t{Bytes(path), {}};
  t.fields = gav_reference::Read(t.bytes);
  ASSERT_TRUE(t.fields.ok) << t.fields.error;
  // ChunkStarts' last entry marks the end of the file, not a chunk, so it is dropped before
  // resealing.
  std::vector<size_t> chunks = ChunkStarts(t.bytes);
  chunks.pop_back();
  ASSERT_NE(t.At(rule.field), std::string::npos);
  // The expected byte is fixed before the damage. For example, "data after END" expects
  // END.assembly count + 8, where the appended zeros begin.
  const size_t at = t.At(rule.field) + rule.after;
  rule.damage(t);
  // Checksum rules skip resealing, which would otherwise undo their damage.
  if (std::string(rule.name).find("checksum") == std::string::npos) ResealAll(t.bytes, chunks);
  Save(path, t.bytes);

  // The kernel's reader must refuse the damaged file, and its last file error must name the rule.
  EXPECT_NE(Read(path), 0);
  std::string message;
  dv_GetLastFileError(&message);
  EXPECT_NE(message.find(rule.message), std::string::npos) << message;
  // The colon after the number stops a longer offset that starts with the same digits from
  // matching.
  EXPECT_NE(message.find("at byte " + std::to_string(at) + ":"), std::string::npos)
      << "field at " << at << ": " << message;
  // A read that does not keep the uv curves checks the file all the same.
  ASSERT_EQ(dv_stflrd(path.c_str()), 0);
  EXPECT_NE(dv_rednut2(0), 0);
  dv_CloseNeutralFiles();
  std::string without_uv;
  dv_GetLastFileError(&without_uv);
  EXPECT_EQ(without_uv, message);
  // The document's reader, run on the damaged bytes, must fail at the very byte the kernel named.
  const gav_reference::Result document = gav_reference::Read(t.bytes);
  EXPECT_FALSE(document.ok);
  EXPECT_EQ(document.error_offset, at) << document.error;
}

// One test per row of kRules, named by PrintRule, so a failure names the broken rule.
INSTANTIATE_TEST_SUITE_P(EveryRule, GavRules, testing::ValuesIn(kRules), PrintRule);

}  // namespace
