#pragma once

#include <string>

// The file WriteGav writes for an output name: the name itself when its last
// part has an extension, else the name with the kernel's GAV extension. The
// file check tests this very name.
std::string GavOutputPath(const std::string& output);
