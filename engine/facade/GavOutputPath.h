#pragma once

#include <cstddef>
#include <string>

// Position of the last period and of the last folder separator ("\" or "/");
// npos when absent.
struct PathMarks {
  std::size_t period;
  std::size_t separator;
};

PathMarks FindMarks(const std::string& path);
// The period comes after the last separator: the last part has an extension.
bool HasOwnExtension(const PathMarks& marks);

// The file WriteGav writes for an output name: the name itself when its last
// part has an extension, else the name with the kernel's GAV extension. The
// file check tests this very name.
std::string GavOutputPath(const std::string& output);
