#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "nubrabase/NbvViewCondition.h"

namespace nbbase {

// The ".nbprojx" project file (docs/nbprojx-format.md), UTF-8 text. Paths
// inside are relative to the project's folder.
struct ProjectData {
  struct Revision {
    int id = 0;
    std::string label;
  };
  struct Cloud {
    int revision = 0;
    std::string path;  // relative, '/' or '\' separated
    std::string name;
    bool show = true;
    std::array<double, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  };
  struct RefModel {
    int revision = 0;
    std::string gavPath;  // relative
    bool show = true;
    std::array<double, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // mm
  };
  struct Layer {
    int index = 0;
    std::string name;
    bool visible = true;
    std::array<std::uint8_t, 4> colorH{0, 0, 0, 0};  // alpha 0: unset
    std::array<std::uint8_t, 4> colorL{0, 0, 0, 0};
  };
  struct ClipPlane {
    int index = 0;
    bool enabled = false;
    double normal[3] = {0, 0, 1};
    double d = 0;  // kept side: normal . p + d >= 0
  };
  std::vector<Revision> revisions;
  std::vector<Cloud> clouds;
  std::vector<RefModel> refModels;
  std::vector<Layer> layers;
  bool hasCondition = false;
  NbvViewCondition condition;
  std::vector<ClipPlane> clipPlanes;
};

inline constexpr int kProjectFormatVersion = 1;

// Parses text; false with a message naming the line on any fault.
bool ParseProject(const std::string& text, ProjectData& project, std::string* error);
bool ReadProjectFile(const std::string& nativePath, ProjectData& project, std::string* error);
std::string FormatProject(const ProjectData& project);
// Written through a temporary file renamed over the target.
bool WriteProjectFile(const std::string& nativePath, const ProjectData& project, std::string* error);

}  // namespace nbbase
