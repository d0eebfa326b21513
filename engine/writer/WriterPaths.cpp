/*
 * Splits an output path into folder, stem and extension and decides the file name the writer
 * saves. An extension the format accepts is kept; any other stays in the stem and the format's
 * default is appended.
 */
#include "writer/WriterPaths.h"

#include <strings.h>

OutputPathParts SplitOutputPath(const std::string& path) {
  OutputPathParts parts;
  const std::size_t separator = path.find_last_of("\\/");
  std::string name = path;
  if (separator != std::string::npos) {
    parts.directory = path.substr(0, separator + 1);
    name = path.substr(separator + 1);
  }
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    parts.stem = name;
  } else {
    parts.stem = name.substr(0, dot);
    parts.extension = name.substr(dot + 1);
    parts.has_extension = true;
  }
  return parts;
}

bool IsAcceptedExtension(const std::string& extension, bool part28) {
  static const char* const kPart28[] = {"p28", "xml", nullptr};
  static const char* const kPart21[] = {"stp", "step", "ste", nullptr};
  for (const char* const* candidate = part28 ? kPart28 : kPart21; *candidate != nullptr; ++candidate)
    if (strcasecmp(extension.c_str(), *candidate) == 0) return true;
  return false;
}

StepOutputName NameStepOutput(const std::string& path, bool part28) {
  const OutputPathParts parts = SplitOutputPath(path);
  StepOutputName name;
  name.directory = parts.directory;
  // The stem and a refused extension are each cut to 260 bytes. Example: "model.txt" for Part 21
  // gives stem "model.txt" and extension "stp", so Path() is "model.txt.stp".
  name.stem = parts.stem.substr(0, 260);
  if (IsAcceptedExtension(parts.extension, part28)) {
    name.extension = parts.extension;
    return name;
  }
  if (parts.has_extension) name.stem += "." + parts.extension.substr(0, 260);
  name.extension = part28 ? "xml" : "stp";
  name.extension_added = true;
  // The toolkit's names hold 256 bytes before their extension.
  if (path.size() > 256 && name.stem.size() > 256) name.stem.resize(256);
  return name;
}
