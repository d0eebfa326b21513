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
  const char* name;
  bool gav_to_step;
  std::vector<File> files;  // in the run's folder, its working folder
  std::string input;
  std::string output;
  std::vector<std::string> switches;  // more switches: -e<id> (STEP2gav), -v<version>
  // What the facade hands on.
  const char* step;  // the failing call: CheckFileStatus, ReadStep, WriteGav, ReadGav, WriteStep
  const char* kind;  // in words (pellam::ToText)
  long code;
  std::string file;  // the file named
  long entity;       // the entity instance named, 0 none
  std::string entity_type;
  // What the program ends with.
  int exit_code;
  std::string line;  // the console line that says why
};

inline std::string SmallStep(const std::string& schema, const std::string& data) {
  return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('t','',(''),(''),'','','');\n"
         "FILE_SCHEMA(('" +
         schema + "'));\nENDSEC;\nDATA;\n" + data;
}

inline const std::vector<FailureCase>& Cases() {
  const std::string part = SmallStep("AUTOMOTIVE_DESIGN",
                                     "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=PRODUCT('p','p','',());\n"
                                     "ENDSEC;\nEND-ISO-10303-21;\n");
  const std::string no_shape =
      ": -e takes faces, shells, solids, surface models, edges, curves and the elements of geometric sets";
  static const std::vector<FailureCase> cases = {
      {"InputIsAFolder",
       false,
       {{"in.stp", "", true}},
       "in.stp",
       "out.gav",
       {},
       "CheckFileStatus",
       "input not readable",
       140,
       "in.stp",
       0,
       "",
       99,
       "ERROR  : Cannot open input file: in.stp"},
      {"OutputIsAFolder",
       true,
       {{"in.gav", "GAV"}, {"out.stp", "", true}},
       "in.gav",
       "out.stp",
       {},
       "CheckFileStatus",
       "output not writable",
       240,
       "out.stp",
       0,
       "",
       99,
       "ERROR  : Cannot open output file: out.stp"},
      {"NoStepText",
       false,
       {{"in.stp", "this is not a STEP file\n"}},
       "in.stp",
       "out.gav",
       {},
       "ReadStep",
       "invalid content",
       1501,
       "in.stp",
       0,
       "",
       30,
       "ERROR  : Error in reading input file"},
      {"CutShort",
       false,
       {{"in.stp", SmallStep("AUTOMOTIVE_DESIGN", "#1=CARTESIAN_POINT('',(0.,0.")}},
       "in.stp",
       "out.gav",
       {},
       "ReadStep",
       "invalid content",
       1501,
       "in.stp",
       0,
       "",
       30,
       "ERROR  : The input STEP file is cut short: its text ends before END-ISO-10303-21;"},
      {"ProtocolNotSupported",
       false,
       {{"in.stp", SmallStep("NO_SUCH_SCHEMA", "#2=PRODUCT('p','p','',());\nENDSEC;\nEND-ISO-10303-21;\n")}},
       "in.stp",
       "out.gav",
       {},
       "ReadStep",
       "unsupported content",
       1501,
       "in.stp",
       0,
       "",
       30,
       "ERROR  : Nothing could be read from the input STEP file: its application protocol is not supported"},
      {"IdOfNoInstance",
       false,
       {{"in.stp", part}},
       "in.stp",
       "out.gav",
       {"-e99"},
       "ReadStep",
       "selection empty",
       1501,
       "in.stp",
       99,
       "",
       30,
       "ERROR  : No shape selected by -e #99 (no such instance)" + no_shape},
      {"IdOfAProduct",
       false,
       {{"in.stp", part}},
       "in.stp",
       "out.gav",
       {"-e2"},
       "ReadStep",
       "selection empty",
       1501,
       "in.stp",
       2,
       "PRODUCT",
       30,
       "ERROR  : No shape selected by -e #2 (PRODUCT)" + no_shape},
      {"GavVersionNotWritten",
       false,
       {{"in.stp", part}},
       "in.stp",
       "out.gav",
       {"-v3"},
       "WriteGav",
       "output not writable",
       601,
       "out.gav",
       0,
       "",
       40,
       "ERROR  : Error in writing output file"},
      {"NoGavData",
       true,
       {{"in.gav", "GAV but no more"}},
       "in.gav",
       "out.stp",
       {},
       "ReadGav",
       "invalid content",
       501,
       "in.gav",
       0,
       "",
       30,
       "ERROR  : Error in reading input file"},
  };
  return cases;
}

}  // namespace failure_cases
