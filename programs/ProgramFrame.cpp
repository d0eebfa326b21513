#include "ProgramFrame.h"

#include "core/Version.h"

namespace frame {

void PrintUsage(std::FILE* out, const char* program, const char* direction) {
  std::fprintf(out,
               "%s %s: %s\n"
               "usage: %s -i<input> -o<output> [-c<config>] [-l<text log>] [-x<xml log>] [-d<level>]\n"
               "exit codes: 0 written, 30 reading failed, 40 writing failed, 99 file not accessible,\n"
               "  101 environment set-up failed, 110/210 input/output name missing,\n"
               "  120/220 input/output name too long, 130 input not found, 320 schema path too long,\n"
               "  999 unexpected exception\n",
               program, pellam::TranslatorVersion(), direction, program);
}

}  // namespace frame
