/*
 * Appends the extension that dv_GetFileExtension gives unless the path's last '.' comes after its
 * last slash or backslash, so "dir.v1/out" gets the extension and "dir/out.x" is kept as it is.
 */
#include "facade/GavOutputPath.h"

#include "core/KernelCalls.h"

PathMarks FindMarks(const std::string& path) { return {path.rfind('.'), path.find_last_of("\\/")}; }

bool HasOwnExtension(const PathMarks& marks) {
  return marks.period != std::string::npos && (marks.separator == std::string::npos || marks.period > marks.separator);
}

std::string GavOutputPath(const std::string& output) {
  if (HasOwnExtension(FindMarks(output))) return output;
  std::string extension;
  dv_GetFileExtension(&extension);
  return output + extension;
}
