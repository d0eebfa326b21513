#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/KernelCalls.h"
#include "geometry/GeometryWriting.h"

// State of one write, shared by the writer object of the run and the nested
// ones of its external-reference mode.
struct WriterState {
  int Protocol = 0;  // a StepProtocol (0 before the first write)
  int FileVersion = 0;
  int ExternalReference = 0;
  long CommentOffset = -1;  // where the toolkit's comment block starts in the file being saved
  // Progress of the current pass. Counts are 64-bit: a large model passes
  // 2^32 / 100 instances.
  std::int64_t WorkTotal = 0;
  int LastPercent = -1;
  int MainMeterOverride = -1;
  bool Finished = false;
  int TickCount = 0;
  // Elements written so far in the run.
  std::int64_t VolumeCount = 0;
  std::int64_t FaceCount = 0;
  std::int64_t EdgeCount = 0;
  std::int64_t OtherCount = 0;
  std::map<std::string, int> FileStems;  // lower-case stem -> next number to append
  // Files of the run a per-body file never takes the name of: the input and the logs.
  std::vector<std::string> KeptFiles;
  std::map<dv_Handle, std::string> ExternalFiles;
  std::map<std::string, dv_Handle> UniqueNames;
  GeometryWriting Geometry;  // points and directions written, for sharing
  // What AP203 first edition cannot hold, told once at the end of the write.
  struct LeftOutOfFirstEdition {
    std::int64_t Colours = 0;                       // elements with a colour of their own
    std::int64_t Styles = 0;                        // other styled elements: hidden, or drawn with a line style
    std::set<std::pair<long, std::string>> Layers;  // number, text
    std::int64_t CoordinateSystems = 0;
    std::int64_t PropertyHolders = 0;  // bodies, assemblies and volumes with properties to write
  } LeftOut;
};

// The percentage of count in total: 100 when total is 0, never negative.
int WorkPercent(std::int64_t count, std::int64_t total);
