// One read of a Part 21 file by Open CASCADE (its parse, no transfer), as a
// whole process, for comparison with ours on the same file.
#include <STEPControl_Reader.hxx>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s file.stp\n", argv[0]);
    return 2;
  }
  STEPControl_Reader reader;
  return reader.ReadFile(argv[1]) == IFSelect_RetDone ? 0 : 1;
}
