#pragma once

#include <string>
#include <vector>

// Failures of a run, each from the layer where it happens, and what each
// layer makes of it: the facade's step hands on its kind, what it names and
// its number (checked in the facade's tests); the program ends with the step's
// exit code after the console line that says why (checked on the programs).
namespace failure_cases {

struct File {
  std::string name;
  std::string text;
  bool folder = false;  // a folder of that name instead
};

struct FailureCase {
  const char* name = "";
  bool gav_to_step = false;
  std::vector<File> files;  // in the run's folder, its working folder
  std::string input;
  std::string output;
  std::vector<std::string> switches;  // more switches: -e<id> (STEP2gav), -v<version>
  // What the facade hands on.
  const char* step = "";  // the failing call: CheckFileStatus, ReadStep, WriteGav, ReadGav, WriteStep
  const char* kind = "";  // in words (pellam::ToText)
  long code = 0;
  std::string file;  // the file named
  long entity = 0;   // the entity instance named, 0 none
  std::string entity_type;
  // What the program ends with.
  int exit_code = 0;
  std::string line;  // the console line that says why
};

inline std::string SmallStep(const std::string& schema, const std::string& data) {
  return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('t','',(''),(''),'','','');\n"
         "FILE_SCHEMA(('" +
         schema + "'));\nENDSEC;\nDATA;\n" + data;
}

// A case built up step by step: files, switches, what the facade hands on,
// how the program ends.
struct Builder {
  FailureCase c;
  Builder& File(const std::string& name, const std::string& text) {
    c.files.push_back({name, text});
    return *this;
  }
  Builder& Folder(const std::string& name) {
    c.files.push_back({name, "", true});
    return *this;
  }
  Builder& Switch(const std::string& text) {
    c.switches.push_back(text);
    return *this;
  }
  Builder& Fails(const char* step, const char* kind, long code, const std::string& file) {
    c.step = step;
    c.kind = kind;
    c.code = code;
    c.file = file;
    return *this;
  }
  Builder& Entity(long id, const std::string& type) {
    c.entity = id;
    c.entity_type = type;
    return *this;
  }
  FailureCase Ends(int exit_code, const std::string& line) {
    c.exit_code = exit_code;
    c.line = line;
    return c;
  }
};

inline Builder Case(const char* name, bool gav_to_step, const std::string& input, const std::string& output) {
  Builder builder;
  builder.c.name = name;
  builder.c.gav_to_step = gav_to_step;
  builder.c.input = input;
  builder.c.output = output;
  return builder;
}

inline const std::vector<FailureCase>& Cases() {
  constexpr bool kStepToGav = false;
  constexpr bool kGavToStep = true;
  const std::string part = SmallStep("AUTOMOTIVE_DESIGN",
                                     "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=PRODUCT('p','p','',());\n"
                                     "ENDSEC;\nEND-ISO-10303-21;\n");
  // An -e id that selects no shape (shown as the message names it).
  const auto SelectingNothing = [&](const char* name, long id, const std::string& type, const std::string& shown) {
    return Case(name, kStepToGav, "in.stp", "out.gav")
        .File("in.stp", part)
        .Switch("-e" + std::to_string(id))
        .Fails("ReadStep", "selection empty", 1501, "in.stp")
        .Entity(id, type)
        .Ends(30, "ERROR  : No shape selected by -e " + shown +
                      ": -e takes faces, shells, solids, surface models, edges, curves and the elements of geometric "
                      "sets");
  };
  // f0.stp refers to f1.stp ... f101.stp: f101.stp lies one level beyond
  // the 100 levels of referenced files read, and the failure names it.
  const auto ReferencedTooDeep = [&] {
    constexpr int kDeepest = 101;
    Builder builder = Case("ReferencedFilesTooDeep", kStepToGav, "f0.stp", "out.gav");
    for (int k = 0; k <= kDeepest; ++k) {
      builder.File("f" + std::to_string(k) + ".stp",
                   SmallStep("AUTOMOTIVE_DESIGN",
                             "#1=APPLICATION_CONTEXT('');\n#2=PRODUCT_CONTEXT('',#1,'mechanical');\n"
                             "#3=PRODUCT_DEFINITION_CONTEXT('',#1,'design');\n"
                             "#10=PRODUCT('P','P','',(#2));\n#11=PRODUCT_DEFINITION_FORMATION('','',#10);\n"
                             "#12=PRODUCT_DEFINITION('design','',#11,#3);\n"
                             "#20=DOCUMENT_FILE('f" +
                                 std::to_string(k + 1) +
                                 ".stp','',$,#21,'',$);\n#21=DOCUMENT_TYPE('');\n"
                                 "#22=APPLIED_DOCUMENT_REFERENCE(#20,'',(#12));\nENDSEC;\nEND-ISO-10303-21;\n"));
    }
    const std::string deepest = "f" + std::to_string(kDeepest) + ".stp";
    return builder.Fails("ReadStep", "limit exceeded", 1501, deepest)
        .Ends(30, "ERROR  : Externally referenced STEP file \"" + deepest +
                      "\" lies deeper than 100 levels of referenced files; it is not read");
  };
  static const std::vector<FailureCase> cases = {
      Case("InputIsAFolder", kStepToGav, "in.stp", "out.gav")
          .Folder("in.stp")
          .Fails("CheckFileStatus", "input not readable", 140, "in.stp")
          .Ends(99, "ERROR  : Cannot open input file: in.stp: Is a directory"),
      Case("OutputIsAFolder", kGavToStep, "in.gav", "out.stp")
          .File("in.gav", "GAV")
          .Folder("out.stp")
          .Fails("CheckFileStatus", "output not writable", 240, "out.stp")
          .Ends(99, "ERROR  : Cannot open output file: out.stp: Is a directory"),
      Case("NoStepText", kStepToGav, "in.stp", "out.gav")
          .File("in.stp", "this is not a STEP file\n")
          .Fails("ReadStep", "invalid content", 1501, "in.stp")
          .Ends(30, "ERROR  : Error in reading input file"),
      Case("CutShort", kStepToGav, "in.stp", "out.gav")
          .File("in.stp", SmallStep("AUTOMOTIVE_DESIGN", "#1=CARTESIAN_POINT('',(0.,0."))
          .Fails("ReadStep", "invalid content", 1501, "in.stp")
          .Ends(30, "ERROR  : The input STEP file is cut short: its text ends before END-ISO-10303-21;"),
      Case("ProtocolNotSupported", kStepToGav, "in.stp", "out.gav")
          .File("in.stp", SmallStep("NO_SUCH_SCHEMA", "#2=PRODUCT('p','p','',());\nENDSEC;\nEND-ISO-10303-21;\n"))
          .Fails("ReadStep", "unsupported content", 1501, "in.stp")
          .Ends(30,
                "ERROR  : Nothing could be read from the input STEP file: its application protocol is not supported"),
      SelectingNothing("IdOfNoInstance", 99, "", "#99 (no such instance)"),
      SelectingNothing("IdOfAProduct", 2, "PRODUCT", "#2 (PRODUCT)"),
      ReferencedTooDeep(),
      Case("GavVersionNotWritten", kStepToGav, "in.stp", "out.gav")
          .File("in.stp", part)
          .Switch("-v3")
          .Fails("WriteGav", "output not writable", 601, "out.gav")
          .Ends(40, "ERROR  : Error in writing output file"),
      Case("NoGavData", kGavToStep, "in.gav", "out.stp")
          .File("in.gav", "GAV but no more")
          .Fails("ReadGav", "invalid content", 501, "in.gav")
          .Ends(30, "ERROR  : Error in reading input file"),
  };
  return cases;
}

}  // namespace failure_cases
