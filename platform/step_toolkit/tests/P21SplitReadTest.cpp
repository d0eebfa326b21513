// Reading a DATA section in pieces gives exactly what one pass gives: the
// same instances and values, the same messages in the same order, the same
// progress calls, whatever the cut points hit (strings, comments, instances
// across them, errors on both sides).
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

// A text form of everything a read produces. Identity counts too: instances
// of one run-time type share it, and so do equal interned names; both are
// written as the order in which they were first met.
struct Dump {
  std::string text;
  std::map<const void*, size_t> types, names;

  static size_t indexOf(std::map<const void*, size_t>& seen, const void* p) {
    return seen.emplace(p, seen.size()).first->second;
  }

  void value(const RoseValue& v, int depth = 0) {
    char buf[64];
    if (depth > 80) {
      text += "...";
      return;
    }
    switch (v.kind) {
      case RoseValueKind::Unset: text += "$"; break;
      case RoseValueKind::Derived: text += "*"; break;
      case RoseValueKind::Integer: text += std::to_string(v.i); break;
      case RoseValueKind::Real:
        std::snprintf(buf, sizeof buf, "%a", v.r);
        text += buf;
        break;
      case RoseValueKind::String: text += "'" + std::string(v.s, v.aux) + "'"; break;
      case RoseValueKind::Binary: text += "\"" + std::string(v.s, v.aux) + "\""; break;
      case RoseValueKind::Enum:
        text += "." + std::string(v.s, v.aux) + "." + std::to_string(indexOf(names, v.s));
        break;
      case RoseValueKind::Logical: text += "L" + std::to_string(v.i); break;
      case RoseValueKind::Ref: text += "#" + std::to_string(v.obj->entityId()); break;
      case RoseValueKind::Unresolved: text += "?" + std::to_string(v.i); break;
      case RoseValueKind::Aggregate: {
        const RoseAggregate* a = v.agg;
        text += "(" + std::to_string(int(a->rep())) + ":";
        for (size_t i = 0; i < a->size(); ++i) {
          if (i) text += ",";
          value(a->getValue(i), depth + 1);
        }
        text += ")";
        break;
      }
      case RoseValueKind::Typed: {
        // aux holds the type here, so text payloads end at their NUL.
        text += "T" + std::to_string(v.aux) + "[";
        if (v.inner == RoseValueKind::String || v.inner == RoseValueKind::Binary || v.inner == RoseValueKind::Enum) {
          text += v.s;
        } else {
          RoseValue inner = v;
          inner.kind = v.inner;
          value(inner, depth + 1);
        }
        text += "]";
        break;
      }
      case RoseValueKind::Boxed:
        text += std::string("B") + v.boxed->typeName + "." + std::to_string(indexOf(names, v.boxed->typeName)) + "[";
        value(v.boxed->inner, depth + 1);
        text += "]";
        break;
    }
  }
};

std::vector<std::string> g_progress;
unsigned g_stopAtCall = 0;

int recordProgress(RoseDesign* d, unsigned long count) {
  g_progress.push_back(std::to_string(count) + "/" + std::to_string(d->instanceCount()));
  return g_stopAtCall && g_progress.size() == g_stopAtCall ? 1 : 0;
}

// Reads `text` (or the file `path`) split as given and dumps the result, the
// reporter's output and the progress calls.
std::string readAndDump(const std::string& text, const RoseP21ReadSplit& split, const std::string& path = "",
                        const RoseReadHooks* hooks = nullptr) {
  RoseP21Reader::split(split);
  step_test::CapturedMessages messages;
  g_progress.clear();
  RoseReadResult r =
      path.empty() ? RoseP21Reader::readBuffer(text, "split.stp", hooks) : RoseP21Reader::readFile(path, hooks);
  const std::string shown = messages.lines("msg ");
  RoseP21Reader::split(RoseP21ReadSplit());

  Dump d;
  d.text = "errors " + std::to_string(r.errors) + " warnings " + std::to_string(r.warnings) + " first '" +
           r.firstError + "'\n" + shown;
  for (const std::string& p : g_progress) d.text += "progress " + p + "\n";
  if (!r.design) return d.text + "no design\n";
  for (size_t i = 0; i < r.design->instanceCount(); ++i) {
    const RoseObject* o = r.design->instances()[i];
    if (o->instanceIndex() != i) d.text += "wrong position: ";
    d.text += "#" + std::to_string(o->entityId()) + "=" + o->domain()->upperName() + "." +
              std::to_string(Dump::indexOf(d.types, o->domain())) + "(";
    for (unsigned s = 0; s < o->slotCount(); ++s) {
      if (s) d.text += ",";
      d.value(o->slot(s));
    }
    d.text += ")\n";
  }
  return d.text;
}

// The first line where two dumps differ, with its number; empty when equal.
std::string firstDifference(const std::string& a, const std::string& b) {
  size_t line = 1, from = 0;
  for (;;) {
    size_t ea = a.find('\n', from), eb = b.find('\n', from);
    std::string la = a.substr(from, ea == std::string::npos ? std::string::npos : ea - from);
    std::string lb = b.substr(from, eb == std::string::npos ? std::string::npos : eb - from);
    if (la != lb || ea != eb) return "line " + std::to_string(line) + ":\n  " + la + "\n  " + lb;
    if (ea == std::string::npos) return "";
    from = ea + 1;
    ++line;
  }
}

RoseP21ReadSplit whole() {
  RoseP21ReadSplit s;
  s.pieces = 1;
  return s;
}

RoseP21ReadSplit inPieces(unsigned pieces, bool threads) {
  RoseP21ReadSplit s;
  s.pieces = pieces;
  s.minimumPieceBytes = 1;
  s.threads = threads;
  return s;
}

// The cuts fall wherever a line starts with "#n=", so small texts with many
// pieces put a cut at nearly every such line, true instance or not.
void expectSameInPieces(const std::string& text, const RoseReadHooks* hooks = nullptr) {
  const std::string expected = readAndDump(text, whole(), "", hooks);
  for (unsigned pieces : {2u, 3u, 5u, 16u, 64u, 500u})
    for (bool threads : {false, true}) {
      SCOPED_TRACE(std::to_string(pieces) + (threads ? " pieces on threads" : " pieces in turn"));
      ASSERT_EQ(firstDifference(readAndDump(text, inPieces(pieces, threads), "", hooks), expected), "");
    }
}

std::string repeated(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

std::string points(int from, int count) {
  std::string out;
  for (int i = from; i < from + count; ++i)
    out += "#" + std::to_string(i) + "=CARTESIAN_POINT('p" + std::to_string(i) + "',(" + std::to_string(i) +
           ".5,0.,1.E-3));\n";
  return out;
}

// Instances referring to numbers no instance has.
std::string danglers(int from, int count) {
  std::string out;
  for (int i = from; i < from + count; ++i)
    out += "#" + std::to_string(i) + "=VERTEX_POINT('',#" + std::to_string(i + 100000) + ");\n";
  return out;
}

TEST(P21SplitRead, TrickyCutsReadAsOnePass) {
  struct Case {
    const char* name;
    std::string data;
  } cases[] = {
      {"strings holding instance lines",
       points(1, 30) + "#31=PRODUCT('a\n#12=CARTESIAN_POINT(\\'x\\',(1.,2.,3.));\n#13=X(\n','b''\n#14=Y();',$,());\n" +
           points(40, 30) + "#70=DESCRIPTIVE_REPRESENTATION_ITEM('\n#71=A(#1);\n#72=A(#2);\n','');\n" + points(80, 20)},
      {"comments holding instance lines", points(1, 20) + "/* \n#21=CARTESIAN_POINT('',(1.,2.,3.));\n#22=\n*/\n" +
                                              points(30, 20) + "#60=A(1,/*\n#61=B();*/2);\n" + points(70, 10)},
      {"references at line starts inside instances",
       points(1, 10) + "#20=POLYLINE('',(#1,\n#2,\n#3=\n,#4));\n#21=POLYLINE('',(\n#5,\n#6));\n" + points(30, 10)},
      {"one giant instance",
       "#1=POLYLINE('',(" + repeated("#2,\n#2,", 2000) + "#2));\n#2=CARTESIAN_POINT('',(0.,0.,0.));\n"},
      {"errors in several pieces", points(1, 15) + "#16=A(@);\n" + points(17, 15) +
                                       "#40=B('unterminated\n#41=C();\n#42=D());\n" + points(50, 15) + "junk here;\n" +
                                       points(70, 15) + "#90=E(1,2\n#91=F();\n" + points(92, 15) +
                                       "#120=G(1.E);\n#121=H(.X);\n" + points(130, 15)},
      {"duplicates and dangling references across pieces",
       points(1, 20) + points(10, 20) + "#200=A(#999,(#998,#1),$);\n" + points(40, 20) + points(5, 3)},
      {"warnings and errors past the shown limit",
       repeated("#1=A(@);\n", 70) + points(1, 20) + repeated("#5=X(\\'bad\\X\\');\n", 60) +
           repeated("#7=CARTESIAN_POINT('',(1.,2.));\n", 60) + repeated("junk;\n", 30)},
      {"dangling references past the shown limit, resolved in ranges",
       points(1, 9000) + danglers(20000, 15) + points(9001, 9000) + danglers(30000, 15) + points(18001, 100)},
      {"late-bound, complex, typed and enumeration values",
       repeated("#1=ZZ_UNKNOWN(.FOO.,LENGTH_MEASURE(1.5),MY_TYPE((1,2)),\"0FF\");\n", 1) + points(2, 20) +
           "#30=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));\n#31=(A_X(1)B_Y(.E1.));\n" +
           "#32=ZZ_UNKNOWN(.BAR.,$,*,());\n#33=ZZ_UNKNOWN(1);\n" + points(40, 20) +
           "#70=(A_X(2)B_Y(.E1.));\n#71=ZZ_OTHER(.FOO.,.BAR.);\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectSameInPieces(step_test::p21(c.data));
  }
}

TEST(P21SplitRead, SectionEndsAndDamagedEndsReadAsOnePass) {
  const std::string head =
      "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
      "FILE_SCHEMA(('X'));\nENDSEC;\nDATA;\n";
  const std::string cases[] = {
      head + points(1, 40) + "ENDSEC;\nDATA;\n" + points(100, 40) + "ENDSEC;\nEND-ISO-10303-21;\n",
      head + points(1, 40) + "ENDSEC;\nANCHOR;\n<a>=#1;\nENDSEC;\nDATA;\n" + points(41, 5) +
          "ENDSEC;\nEND-ISO-10303-21;\n",
      head + points(1, 60),                                                    // no ENDSEC
      head + points(1, 60) + "#61=A('never closed\n" + points(62, 5),          // string to the end
      head + points(1, 60) + "/* never closed\n" + points(62, 5),              // comment to the end
      head + points(1, 60) + "#61=A(1,\n",                                     // instance cut short
      head + points(1, 40) + "ENDSEC;\nEND-ISO-10303-21;\n" + points(41, 40),  // text after the end
      // Keywords not in upper case, in the header and inside pieces: warned once in all.
      head + points(1, 20) + "EndSec;\nData;\n" + points(21, 20) + "endsec;\nDATA;\n" + points(41, 20) +
          "ENDSeC;\nEnd-ISO-10303-21;\n",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(text.size() - 40));
    expectSameInPieces(text);
  }
}

// Values the schema does not allow, spread over pieces resolved on several
// threads: one warning per entity type and attribute, counted over the file,
// the first instances in file order.
TEST(P21SplitRead, SchemaDamageIsNamedOnceForTheWholeFile) {
  std::string damaged;
  for (int i = 1; i <= 12000; ++i) {
    const std::string n = std::to_string(i);
    damaged += i % 3 == 0   ? "#" + n + "=VERTEX_POINT('v',#" + std::to_string(i == 3 ? 6 : i - 3) + ");\n"
               : i % 3 == 1 ? "#" + n + "=CARTESIAN_POINT($,(0.,0.,0.));\n"
                            : "#" + n + "=CARTESIAN_POINT('p',());\n";
  }
  const std::string text = step_test::p21(damaged);
  expectSameInPieces(text);
  const std::string dump = readAndDump(text, inPieces(8, true));
  for (const char* line : {"CARTESIAN_POINT.name is unset, which the schema requires: 4000 instances (#1, #4, #7, "
                           "#10, #13, ...)",
                           "CARTESIAN_POINT.coordinates has fewer elements than the schema's bound of 1: 4000 "
                           "instances (#2, #5, #8, #11, #14, ...)",
                           "VERTEX_POINT.vertex_geometry holds a reference to VERTEX_POINT where the schema allows a "
                           "reference to POINT: 4000 instances (#3, #6, #9, #12, #15, ...)"}) {
    const size_t at = dump.find(line);
    EXPECT_NE(at, std::string::npos) << line << "\n" << dump.substr(0, 2000);
    EXPECT_EQ(dump.find(line, at + 1), std::string::npos) << line;
  }
}

TEST(P21SplitRead, ProgressCallsAndStopsAsOnePass) {
  const std::string text = step_test::p21(points(1, 500) + points(100, 20) + points(600, 500));
  RoseReadHooks hooks;
  hooks.progress = recordProgress;
  hooks.progressInterval = 37;
  for (unsigned stop : {0u, 1u, 9u, 25u}) {
    SCOPED_TRACE("stop at call " + std::to_string(stop));
    g_stopAtCall = stop;
    expectSameInPieces(text, &hooks);
  }
  g_stopAtCall = 0;
}

// The position is told as the text is parsed, not once it all is: a read in
// pieces tells it while the pieces are parsed, rising to the text's size. The
// hook changes the text ahead of the parse (the last point's name) when it
// is told a position in the middle third: only a parse that has not yet got
// there reads the new name. Pieces on threads are only watched rising (the
// text is theirs to read meanwhile).
TEST(P21SplitRead, PositionIsToldAsTheTextIsParsed) {
  const std::string original = step_test::p21(points(1, 30000));
  const std::string last_name = "'p30000'";
  struct Case {
    const char* name;
    RoseP21ReadSplit split;
    bool change_ahead;
  } cases[] = {
      {"one pass", whole(), true},
      {"pieces in turn", inPieces(8, false), true},
      {"pieces on threads", inPieces(8, true), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = original;
    std::vector<size_t> told;
    bool changed = false;
    RoseReadHooks hooks;
    hooks.position = [&](size_t done, size_t total) {
      EXPECT_EQ(total, text.size());
      told.push_back(done);
      if (c.change_ahead && !changed && done > total / 3 && done < total * 2 / 3) {
        text[text.rfind(last_name) + 1] = 'q';
        changed = true;
      }
    };
    RoseP21Reader::split(c.split);
    RoseReadResult r = RoseP21Reader::readBuffer(text, "position.stp", &hooks);
    RoseP21Reader::split(RoseP21ReadSplit());
    ASSERT_TRUE(r.design);
    ASSERT_GE(told.size(), 4u);
    for (size_t i = 1; i < told.size(); ++i) EXPECT_LT(told[i - 1], told[i]);
    EXPECT_EQ(told.back(), text.size());
    if (!c.change_ahead) continue;
    EXPECT_TRUE(changed);
    const RoseValue name = r.design->instances().back()->slot(0).payload();
    ASSERT_EQ(name.kind, RoseValueKind::String);
    EXPECT_EQ(std::string(name.s, name.aux), "q30000");
  }
}

// Every real file, cut in many pieces on threads, reads as in one pass.
TEST(P21SplitRead, CorpusReadsAsOnePass) {
  std::vector<std::filesystem::path> files = step_test::stepFiles();
  if (files.empty()) SHARED_DATA_ABSENT() << "no corpus under " << step_test::sharedDir();
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    const std::string expected = readAndDump("", whole(), file.string());
    ASSERT_EQ(firstDifference(readAndDump("", inPieces(8, true), file.string()), expected), "");
    ASSERT_EQ(firstDifference(readAndDump("", inPieces(61, false), file.string()), expected), "");
  }
}

}  // namespace
