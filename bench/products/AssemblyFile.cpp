/*
 * Writes synthetic ISO 10303-21 assembly files for the benchmarks. AssemblyWriter builds the whole
 * file as text in memory: the constructor writes the header and the shared context entities #1 to
 * #9, Product and Usage claim consecutive instance numbers from Take and append their lines, and
 * Save adds the trailer and writes the file. Usage finds a product's definition and representation
 * by fixed offsets from the number Product returned, so a product must be created before any usage
 * names it. The four free functions use the writer to build flat, tree, shared and tessellated
 * assemblies.
 */
#include "AssemblyFile.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

class AssemblyWriter {
 public:
  // The default schema names AP214; writeTessellatedAssembly passes an AP242 schema instead.
  explicit AssemblyWriter(const std::string& schema = "AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }") {
    // #4 is the geometric context in millimetres (#5), and #9 is the placement at the origin with
    // axes #7 and #8; every shape representation lists #9, and every transformation starts from
    // it.
    text_ =
        "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
        "FILE_NAME('bench','2026-01-01T00:00:00',(''),(''),'','','');\n"
        "FILE_SCHEMA(('" +
        schema +
        "'));\nENDSEC;\nDATA;\n"
        "#1=APPLICATION_CONTEXT('');\n#2=PRODUCT_CONTEXT('',#1,'mechanical');\n"
        "#3=PRODUCT_DEFINITION_CONTEXT('',#1,'design');\n"
        "#4=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNIT_ASSIGNED_CONTEXT((#5)) REPRESENTATION_CONTEXT('',''));\n"
        "#5=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));\n#6=CARTESIAN_POINT('',(0.,0.,0.));\n"
        "#7=DIRECTION('',(0.,0.,1.));\n#8=DIRECTION('',(1.,0.,0.));\n#9=AXIS2_PLACEMENT_3D('',#6,#7,#8);\n";
  }

  // Product, formation, definition, shape and shape representation: first number of six.
  // `items` are extra entries of the shape representation's item list, `kind` its type.
  long Product(const std::string& name, const std::string& items = "",
               const std::string& kind = "SHAPE_REPRESENTATION") {
    const long n = Take(6);
    Line(n, "PRODUCT('" + name + "','" + name + "','',(#2))");
    Line(n + 1, "PRODUCT_DEFINITION_FORMATION('',''," + Ref(n) + ")");
    Line(n + 2, "PRODUCT_DEFINITION('design',''," + Ref(n + 1) + ",#3)");
    Line(n + 3, "PRODUCT_DEFINITION_SHAPE('',''," + Ref(n + 2) + ")");
    // The representation n + 5 is only written on the next line; Part 21 references may point
    // forward.
    Line(n + 4, "SHAPE_DEFINITION_REPRESENTATION(" + Ref(n + 3) + "," + Ref(n + 5) + ")");
    // `items` follows #9 directly, so it must begin with a comma, as in ",#123".
    Line(n + 5, kind + "('',(#9" + items + "),#4)");
    return n;
  }

  // Usage claims seven numbers. parent + 2 and child + 2 are the two product definitions and
  // parent + 5 and child + 5 their representations, so both arguments must be numbers returned by
  // Product.
  void Usage(long parent, long child, long index) {
    const long n = Take(7);
    Line(n, "NEXT_ASSEMBLY_USAGE_OCCURRENCE('" + std::to_string(index) + "','',''," + Ref(parent + 2) + "," +
                Ref(child + 2) + ",$)");
    Line(n + 1, "PRODUCT_DEFINITION_SHAPE('',''," + Ref(n) + ")");
    Line(n + 2, "CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(" + Ref(n + 3) + "," + Ref(n + 1) + ")");
    // A complex instance that relates the child's representation to the parent's through the
    // transformation n + 4.
    Line(n + 3, "(REPRESENTATION_RELATIONSHIP(''," + std::string("''") + "," + Ref(child + 5) + "," + Ref(parent + 5) +
                    ") REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(" + Ref(n + 4) +
                    ") SHAPE_REPRESENTATION_RELATIONSHIP())");
    Line(n + 4, "ITEM_DEFINED_TRANSFORMATION('','',#9," + Ref(n + 5) + ")");
    Line(n + 5, "AXIS2_PLACEMENT_3D(''," + Ref(n + 6) + ",#7,#8)");
    // The index sets the offset in millimetres: 2345 gives the point (345., 2., 0.), so the
    // occurrences lie on a grid with rows of 1000.
    Line(n + 6, "CARTESIAN_POINT('',(" + std::to_string(index % 1000) + ".," + std::to_string(index / 1000) + ".,0.))");
  }

  // A mesh of a sphere, its poles cut off, of radius `r` in `bands` x `sectors` triangulated faces, each a grid of
  // `cells` x `cells` quads with its own coordinate list, as tessellating writers put it; the solid's number.
  long TessellatedSphere(double r, int bands, int sectors, int cells) {
    const double pi = 3.14159265358979323846;
    std::string faces;
    for (int b = 0; b < bands; ++b)
      for (int s = 0; s < sectors; ++s) {
        // Each face takes two numbers, its coordinate list and then the face that uses it.
        const long list = Take(2);
        std::string points, triangles;
        char buffer[96];
        for (int i = 0; i <= cells; ++i)
          for (int j = 0; j <= cells; ++j) {
            // Rows run over the whole band range, so neighbouring bands share their boundary rows;
            // phi reaches 2 pi at the last sector's edge, closing the ring.
            const double theta = 0.1 + (pi - 0.2) * (b * cells + i) / (bands * cells);  // no degenerate poles
            const double phi = 2 * pi * (s * cells + j) / (sectors * cells);
            std::snprintf(buffer, sizeof buffer, "%s(%.6f,%.6f,%.6f)", points.empty() ? "" : ",",
                          r * std::sin(theta) * std::cos(phi), r * std::sin(theta) * std::sin(phi),
                          r * std::cos(theta));
            points += buffer;
          }
        for (int i = 0; i < cells; ++i)
          for (int j = 0; j < cells; ++j) {
            // Coordinate indices count from 1 with a row stride of cells + 1; a is a quad's corner
            // and c the one below it. For cells = 3 and i = j = 0: a = 1, c = 5, giving (1,5,2)
            // and (2,5,6).
            const int a = i * (cells + 1) + j + 1, c = a + cells + 1;
            std::snprintf(buffer, sizeof buffer, "%s(%d,%d,%d),(%d,%d,%d)", triangles.empty() ? "" : ",", a, c, a + 1,
                          a + 1, c, c + 1);
            triangles += buffer;
          }
        Line(list, "COORDINATES_LIST(''," + std::to_string((cells + 1) * (cells + 1)) + ",(" + points + "))");
        // The normal list and the point index list stay empty, and the link to a surface is unset.
        Line(list + 1, "TRIANGULATED_FACE(''," + Ref(list) + "," + std::to_string((cells + 1) * (cells + 1)) +
                           ",(),$,(),(" + triangles + "))");
        faces += (faces.empty() ? "" : ",") + Ref(list + 1);
      }
    // The solid is numbered after all its faces.
    const long solid = Take(1);
    Line(solid, "TESSELLATED_SOLID('',(" + faces + "),$)");
    return solid;
  }

  void Save(const fs::path& path) { std::ofstream(path, std::ios::binary) << text_ << "ENDSEC;\nEND-ISO-10303-21;\n"; }

 private:
  // Numbers start at 100, above the fixed entities #1 to #9 that the header writes.
  long Take(long count) {
    const long first = next_;
    next_ += count;
    return first;
  }
  static std::string Ref(long n) { return "#" + std::to_string(n); }
  void Line(long n, const std::string& body) { text_ += Ref(n) + "=" + body + ";\n"; }

  std::string text_;
  long next_ = 100;
};

}  // namespace

void writeFlatAssembly(const std::filesystem::path& path, long count) {
  AssemblyWriter writer;
  const long part = writer.Product("PART");
  const long top = writer.Product("TOP");
  // Gives 2 products and count usages; count = 5000 uses instance numbers 100 to 35111.
  for (long i = 0; i < count; ++i) writer.Usage(top, part, i);
  writer.Save(path);
}

void writeTreeAssembly(const std::filesystem::path& path, long count) {
  AssemblyWriter writer;
  const long part = writer.Product("PART");
  const long top = writer.Product("TOP");
  // count = 10000 gives 10 branches and 10^4 placements of the part; count = 5000 gives 8, so
  // 4096.
  const long branches = std::lround(std::pow(static_cast<double>(count), 0.25));
  long index = 0;
  // Levels 1 to 3 create new assemblies, pushed for depth-first expansion; level 4 places the
  // part.
  std::vector<std::pair<long, int>> stack = {{top, 1}};
  while (!stack.empty()) {
    const auto [parent, level] = stack.back();
    stack.pop_back();
    for (long b = 0; b < branches; ++b) {
      // The index increments before each usage, so it starts at 1 and differs for every usage, and
      // so does its placement.
      ++index;
      if (level == 4) {
        writer.Usage(parent, part, index);
      } else {
        const long assembly = writer.Product("A" + std::to_string(index));
        writer.Usage(parent, assembly, index);
        stack.emplace_back(assembly, level + 1);
      }
    }
  }
  writer.Save(path);
}

void writeSharedAssembly(const std::filesystem::path& path, long levels) {
  AssemblyWriter writer;
  long below = writer.Product("PART");
  for (long level = 1; level <= levels; ++level) {
    const long above = writer.Product("L" + std::to_string(level));
    // Two usages with different indices put the level below at two offsets, so levels = L gives
    // 2^L paths to the part.
    writer.Usage(above, below, 2 * level);
    writer.Usage(above, below, 2 * level + 1);
    below = above;
  }
  writer.Save(path);
}

void writeTessellatedAssembly(const std::filesystem::path& path, long parts) {
  AssemblyWriter writer("AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF { 1 0 10303 442 1 1 4 }");
  const long top = writer.Product("ASSEMBLY");
  for (long i = 0; i < parts; ++i) {
    // The radius cycles from 5 to 17. Each sphere has 5 x 6 = 30 faces, each with 16 points and 18
    // triangles.
    const long solid = writer.TessellatedSphere(5.0 + i % 13, 5, 6, 3);
    // The solid is written before the product whose representation lists it.
    const long part =
        writer.Product("PART" + std::to_string(i), ",#" + std::to_string(solid), "TESSELLATED_SHAPE_REPRESENTATION");
    writer.Usage(top, part, i);
  }
  writer.Save(path);
}
