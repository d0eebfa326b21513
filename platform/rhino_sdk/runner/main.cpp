// rhino_host SCRIPT: runs a script of host actions (load a plug-in, open a
// document, run commands with scripted input, click controls, draw views to
// PNG files). Exit 0 when every line ran, 1 at the first failing line, 2 for
// bad arguments.
#include <fstream>
#include <iostream>

#include "Runner.h"
#include "rhino_sdk/Host.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: rhino_host SCRIPT\n";
    return 2;
  }
  std::ifstream script(argv[1]);
  if (!script) {
    std::cerr << "rhino_host: cannot open " << argv[1] << "\n";
    return 2;
  }
  std::string error;
  int status = rhino_host::RunHostScript(script, std::cout, &error);
  if (status != 0) std::cerr << "rhino_host: " << error << "\n";
  rhino_host::Host::Get().UnloadPlugIn();
  return status;
}
