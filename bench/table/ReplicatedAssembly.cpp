/*
 * Reads a STEP Part 21 file, splits its DATA section into instances, and treats every shape
 * definition after the first as the start of one part that runs up to the next. Each part must be
 * one unbroken run of instance numbers with a single usage and a placement reference, and may
 * point outside that run only at assembly-level instances numbered below the first part. Parts are
 * then copied in turn with numbers past the largest in the file, each copy getting a new axis
 * placement that is added to the assembly shape's item list. The result goes to a temporary file
 * that is renamed to the output.
 */
#include "ReplicatedAssembly.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// One DATA instance; id is its own number, and references lists the numbers it points to, without
// id and without any inside quoted strings.
struct Instance {
  unsigned long id = 0;
  std::string text;  // from '#' to ';' inclusive
  std::vector<unsigned long> references;
};

// The references of `text` outside strings, in order.
std::vector<unsigned long> referencesOf(const std::string& text) {
  std::vector<unsigned long> out;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    // A quote flips the string state, so a '#' inside a name is not read as a reference; a doubled
    // quote flips twice and leaves the state unchanged.
    if (text[i] == '\'') inString = !inString;
    if (inString || text[i] != '#' || i + 1 >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i + 1])))
      continue;
    unsigned long n = 0;
    size_t j = i + 1;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) n = n * 10 + unsigned(text[j++] - '0');
    out.push_back(n);
    // Resumes after the digits, so "#12=#7" yields 12 and then 7.
    i = j - 1;
  }
  return out;
}

// `text` with each reference r replaced by map(r); the instance's own number
// is its first reference.
template <typename Map>
std::string renumbered(const std::string& text, Map map) {
  std::string out;
  out.reserve(text.size() + 16);
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') inString = !inString;
    if (inString || c != '#' || i + 1 >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      out += c;
      continue;
    }
    unsigned long n = 0;
    size_t j = i + 1;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) n = n * 10 + unsigned(text[j++] - '0');
    // Only the digits change; e.g. with map adding 400, "#12" becomes "#412".
    out += '#';
    out += std::to_string(map(n));
    i = j - 1;
  }
  return out;
}

// `text` with its first two string parameters replaced.
std::string withNames(const std::string& text, const std::string& first, const std::string& second) {
  std::string out;
  size_t at = 0;
  // For each name, the text up to and including the opening quote is kept, the old string is
  // dropped and the name with a closing quote follows, so PRODUCT('a','b',#3) becomes
  // PRODUCT('P','P',#3).
  for (const std::string* name : {&first, &second}) {
    const size_t open = text.find('\'', at);
    const size_t close = open == std::string::npos ? open : text.find('\'', open + 1);
    // With fewer than two quoted strings the text comes back unchanged.
    if (close == std::string::npos) return text;
    out.append(text, at, open + 1 - at);
    out += *name;
    out += '\'';
    at = close + 1;
  }
  out.append(text, at, std::string::npos);
  return out;
}

bool contains(const std::string& text, const char* keyword) { return text.find(keyword) != std::string::npos; }

// The instances of the DATA section of `text`; false when it has none or
// one does not start with its number.
bool parseData(const std::string& text, std::vector<Instance>& instances) {
  size_t at = text.find("DATA;");
  // Only the first "DATA;" counts, and the section ends at the first "ENDSEC;" after it.
  const size_t end = text.find("ENDSEC;", at);
  if (at == std::string::npos || end == std::string::npos) return false;
  at += 5;
  while (at < end) {
    while (at < end && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (at >= end) break;
    if (text[at] != '#') return false;
    size_t stop = at;
    bool inString = false;
    for (; stop < end; ++stop) {
      if (text[stop] == '\'') inString = !inString;
      // A semicolon inside a string does not end the instance.
      if (!inString && text[stop] == ';') break;
    }
    if (stop >= end) return false;
    Instance instance;
    instance.text = text.substr(at, stop + 1 - at);
    instance.references = referencesOf(instance.text);
    // The first reference is the instance's own number; it is removed so references holds only
    // what the instance points to.
    instance.id = instance.references.front();
    instance.references.erase(instance.references.begin());
    instances.push_back(std::move(instance));
    at = stop + 1;
  }
  return !instances.empty();
}

// A part as Open CASCADE writes it: its instances from its shape definition
// to its product category, the usage that places it among them.
struct Part {
  // first and last bound the part's run in the instance vector, and their ids bound its numbers.
  size_t first = 0, last = 0;   // indices into the instances, inclusive
  unsigned long placement = 0;  // the assembly's placement of its usage
  int number = 0;
};

}  // namespace

std::string replicateAssembly(const std::string& in, const std::string& out, int components,
                              void (*placement)(int component, double& x, double& y)) {
  std::ifstream file(in, std::ios::binary);
  std::ostringstream buffer;
  buffer << file.rdbuf();
  const std::string text = buffer.str();
  std::vector<Instance> instances;
  if (!parseData(text, instances)) return "no instances";

  // The first shape definition is the assembly's, each later one starts a part.
  std::vector<size_t> starts;
  for (size_t i = 0; i < instances.size(); ++i)
    if (contains(instances[i].text, "SHAPE_DEFINITION_REPRESENTATION(")) starts.push_back(i);
  if (starts.size() < 2) return "no parts";
  // Instances numbered below this belong to the assembly and are shared by every copy rather than
  // copied.
  const unsigned long firstPartId = instances[starts[1]].id;
  std::vector<Part> parts;
  unsigned long assemblyShape = 0;
  for (size_t k = 1; k < starts.size(); ++k) {
    Part part;
    part.first = starts[k];
    // The last part runs to the end of the DATA section.
    part.last = k + 1 < starts.size() ? starts[k + 1] - 1 : instances.size() - 1;
    part.number = int(k - 1);
    const unsigned long low = instances[part.first].id, high = instances[part.last].id;
    int usages = 0;
    for (size_t i = part.first; i <= part.last; ++i) {
      const Instance& instance = instances[i];
      // Every number must fall between the run's first and last, so one offset can shift the whole
      // part without colliding with other numbers.
      if (instance.id < low || instance.id > high) return "part " + std::to_string(k) + " is not one run of numbers";
      if (contains(instance.text, "NEXT_ASSEMBLY_USAGE_OCCURRENCE(")) ++usages;
      // The second reference of a two-reference transformation is taken as the part's placement; a
      // later match overwrites an earlier one.
      if (contains(instance.text, "ITEM_DEFINED_TRANSFORMATION(") && instance.references.size() == 2)
        part.placement = instance.references[1];
      if (contains(instance.text, "REPRESENTATION_RELATIONSHIP(") && instance.references.size() >= 2)
        assemblyShape = instance.references[1];
    }
    if (usages != 1 || part.placement == 0) return "part " + std::to_string(k) + " has no single placed usage";
    // References outside the run are allowed only below firstPartId, where copies keep pointing
    // unchanged.
    for (size_t i = part.first; i <= part.last; ++i)
      for (unsigned long r : instances[i].references)
        if ((r < low || r > high) && r >= firstPartId)
          return "part " + std::to_string(k) + " refers to #" + std::to_string(r) + " outside the assembly's instances";
    parts.push_back(part);
  }
  auto shape = std::find_if(instances.begin(), instances.end(),
                            [&](const Instance& i) { return i.id == assemblyShape && i.id < firstPartId; });
  if (shape == instances.end() || !contains(shape->text, "SHAPE_REPRESENTATION(")) return "no assembly shape";
  // The last "),#" closes the item list; placements go in just before it, so "(#10,#20),#5);"
  // becomes "(#10,#20,#900),#5);".
  const size_t listEnd = shape->text.rfind("),#");
  if (listEnd == std::string::npos) return "no item list in the assembly shape";

  unsigned long next = 0;
  for (const Instance& i : instances) next = std::max(next, i.id);
  ++next;
  std::string copies, placements;
  char line[512];
  // The parts already in the file count as the first components, and copies cycle through them:
  // with 3 parts and 7 components, j runs 3 to 6 and copies parts 0, 1, 2, 0.
  for (int j = int(parts.size()); j < components; ++j) {
    const Part& part = parts[size_t(j) % parts.size()];
    const unsigned long low = instances[part.first].id, high = instances[part.last].id;
    // Worked numbers: low 100, high 140, next 500 give offset 400, copies numbered 500 to 540,
    // axes 541, its point and directions 542 to 544, and next 545.
    const unsigned long offset = next - low;
    const unsigned long axes = next + (high - low) + 1;
    for (size_t i = part.first; i <= part.last; ++i) {
      std::string copy = renumbered(instances[i].text, [&](unsigned long r) {
        // References into the part are shifted, the placement is redirected to the new axes, and
        // assembly-level references stay as they are.
        return r >= low && r <= high ? r + offset : r == part.placement ? axes : r;
      });
      if (contains(copy, "= PRODUCT(")) {
        const std::string name = "PART" + std::to_string(j);
        copy = withNames(copy, name, name);
      } else if (contains(copy, "NEXT_ASSEMBLY_USAGE_OCCURRENCE(")) {
        copy = withNames(copy, std::to_string(j + 1), "=>[0:1:1:" + std::to_string(j + 2) + "]");
      }
      copies += copy;
      copies += '\n';
    }
    double x = 0, y = 0;
    placement(j, x, y);
    std::snprintf(line, sizeof line,
                  "#%lu = AXIS2_PLACEMENT_3D('',#%lu,#%lu,#%lu);\n#%lu = CARTESIAN_POINT('',(%.6f,%.6f,0.));\n"
                  "#%lu = DIRECTION('',(0.,0.,1.));\n#%lu = DIRECTION('',(1.,0.,0.));\n",
                  axes, axes + 1, axes + 2, axes + 3, axes + 1, x, y, axes + 2, axes + 3);
    copies += line;
    // A line break comes before every eighth new placement, keeping the item list readable.
    placements += (j - int(parts.size())) % 8 == 7 ? ",\n    #" : ",#";
    placements += std::to_string(axes);
    next = axes + 4;
  }

  const std::string tmp = out + ".tmp";
  std::ofstream o(tmp, std::ios::binary);
  // Everything up to and including "DATA;" is copied as it stands.
  o.write(text.data(), std::streamsize(text.find("DATA;") + 5));
  o << '\n';
  for (const Instance& i : instances) {
    // The assembly shape is recognised by address, so only that instance gets the new placements.
    if (&i == &*shape)
      o << i.text.substr(0, listEnd) << placements << i.text.substr(listEnd);
    else
      o << i.text;
    o << '\n';
  }
  o << copies << "ENDSEC;\nEND-ISO-10303-21;\n";
  o.close();
  // The output is only renamed into place when every write succeeded.
  if (!o) return "cannot write " + tmp;
  std::filesystem::rename(tmp, out);
  return "";
}
