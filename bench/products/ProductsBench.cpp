// A whole STEP2gav run on generated assemblies: one part placed N times under
// one assembly, and a tree four levels deep with about N usages in all. Each
// usage is placed through a context-dependent shape representation, as most
// systems write it. Time must grow linearly with N.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef PRODUCTS_WITH_OCCT
#include <STEPCAFControl_Reader.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;

class AssemblyWriter {
 public:
  AssemblyWriter() {
    text_ =
        "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
        "FILE_NAME('bench','2026-01-01T00:00:00',(''),(''),'','','');\n"
        "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n"
        "#1=APPLICATION_CONTEXT('');\n#2=PRODUCT_CONTEXT('',#1,'mechanical');\n"
        "#3=PRODUCT_DEFINITION_CONTEXT('',#1,'design');\n"
        "#4=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNIT_ASSIGNED_CONTEXT((#5)) REPRESENTATION_CONTEXT('',''));\n"
        "#5=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));\n#6=CARTESIAN_POINT('',(0.,0.,0.));\n"
        "#7=DIRECTION('',(0.,0.,1.));\n#8=DIRECTION('',(1.,0.,0.));\n#9=AXIS2_PLACEMENT_3D('',#6,#7,#8);\n";
  }

  // Product, formation, definition, shape and shape representation: first number of six.
  long Product(const std::string& name) {
    const long n = Take(6);
    Line(n, "PRODUCT('" + name + "','" + name + "','',(#2))");
    Line(n + 1, "PRODUCT_DEFINITION_FORMATION('',''," + Ref(n) + ")");
    Line(n + 2, "PRODUCT_DEFINITION('design',''," + Ref(n + 1) + ",#3)");
    Line(n + 3, "PRODUCT_DEFINITION_SHAPE('',''," + Ref(n + 2) + ")");
    Line(n + 4, "SHAPE_DEFINITION_REPRESENTATION(" + Ref(n + 3) + "," + Ref(n + 5) + ")");
    Line(n + 5, "SHAPE_REPRESENTATION('',(#9),#4)");
    return n;
  }

  void Usage(long parent, long child, long index) {
    const long n = Take(7);
    Line(n, "NEXT_ASSEMBLY_USAGE_OCCURRENCE('" + std::to_string(index) + "','',''," + Ref(parent + 2) + "," +
                Ref(child + 2) + ",$)");
    Line(n + 1, "PRODUCT_DEFINITION_SHAPE('',''," + Ref(n) + ")");
    Line(n + 2, "CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(" + Ref(n + 3) + "," + Ref(n + 1) + ")");
    Line(n + 3, "(REPRESENTATION_RELATIONSHIP(''," + std::string("''") + "," + Ref(child + 5) + "," + Ref(parent + 5) +
                    ") REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(" + Ref(n + 4) +
                    ") SHAPE_REPRESENTATION_RELATIONSHIP())");
    Line(n + 4, "ITEM_DEFINED_TRANSFORMATION('','',#9," + Ref(n + 5) + ")");
    Line(n + 5, "AXIS2_PLACEMENT_3D(''," + Ref(n + 6) + ",#7,#8)");
    Line(n + 6, "CARTESIAN_POINT('',(" + std::to_string(index % 1000) + ".," + std::to_string(index / 1000) + ".,0.))");
  }

  void Save(const fs::path& path) { std::ofstream(path, std::ios::binary) << text_ << "ENDSEC;\nEND-ISO-10303-21;\n"; }

 private:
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

// One part placed `count` times under one assembly.
void WriteFlat(const fs::path& path, long count) {
  AssemblyWriter writer;
  const long part = writer.Product("PART");
  const long top = writer.Product("TOP");
  for (long i = 0; i < count; ++i) writer.Usage(top, part, i);
  writer.Save(path);
}

// Four levels of distinct assemblies, `branches` children each; the last level places the part.
void WriteTree(const fs::path& path, long count) {
  AssemblyWriter writer;
  const long part = writer.Product("PART");
  const long top = writer.Product("TOP");
  const long branches = std::lround(std::pow(static_cast<double>(count), 0.25));
  long index = 0;
  std::vector<std::pair<long, int>> stack = {{top, 1}};
  while (!stack.empty()) {
    const auto [parent, level] = stack.back();
    stack.pop_back();
    for (long b = 0; b < branches; ++b) {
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

// The generated files live for the run and go with it.
struct BenchFiles {
  fs::path folder = fs::temp_directory_path() / ("pellam-products-bench-" + std::to_string(getpid()));
  BenchFiles() { fs::create_directories(folder); }
  ~BenchFiles() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

fs::path BenchFolder() {
  static BenchFiles files;
  return files.folder;
}

fs::path Generated(bool tree, long count) {
  const fs::path path = BenchFolder() / ((tree ? "tree" : "flat") + std::to_string(count) + ".stp");
  if (!fs::exists(path)) tree ? WriteTree(path, count) : WriteFlat(path, count);
  return path;
}

int RunStep2Gav(const fs::path& input, const fs::path& output) {
  const std::string in = "-i" + input.string();
  const std::string out = "-o" + output.string();
  char* argv[] = {const_cast<char*>(STEP2GAV_PATH), const_cast<char*>(in.c_str()), const_cast<char*>(out.c_str()),
                  nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, STEP2GAV_PATH, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Step2Gav(benchmark::State& state, bool tree) {
  const fs::path input = Generated(tree, state.range(0));
  const fs::path output = input.parent_path() / "out.gav";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int code = RunStep2Gav(input, output);
    const auto end = std::chrono::steady_clock::now();
    if (code != 0) state.SkipWithError("STEP2gav failed");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["instances"] = static_cast<double>(state.range(0));
}

void Step2GavFlat(benchmark::State& state) { Step2Gav(state, false); }
void Step2GavTree(benchmark::State& state) { Step2Gav(state, true); }

BENCHMARK(Step2GavFlat)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Step2GavTree)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->UseManualTime()->Unit(benchmark::kMillisecond);

#ifdef PRODUCTS_WITH_OCCT
// Open CASCADE's read and transfer into an assembly document: quadratic in the
// number of instances, so only the two smaller files.
void OpenCascadeFlat(benchmark::State& state) {
  const fs::path input = Generated(false, state.range(0));
  Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
  for (auto _ : state) {
    Handle(TDocStd_Document) document;
    application->NewDocument("MDTV-XCAF", document);
    STEPCAFControl_Reader reader;
    if (reader.ReadFile(input.c_str()) != IFSelect_RetDone || !reader.Transfer(document))
      state.SkipWithError("Open CASCADE failed");
    application->Close(document);
  }
}
BENCHMARK(OpenCascadeFlat)->Arg(5000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
