#pragma once
// What the dummy plug-in records, read by the host's tests through the
// module's DummyState export.

#include <string>
#include <vector>

#include "opennurbs/opennurbs.h"

struct DummyState {
  std::vector<std::string> calls;   // InitInstance, OnLoadPlugIn, ... in order
  std::vector<std::string> events;  // event watcher and mouse callback
  std::vector<unsigned> channels;   // conduit channels, then "hooks" as 1000 + slot
  long idle_notifications = 0;
  ON_3dPoint picked;
  int objects_got = 0;
  int option_index = 0;
  std::wstring view_name;
  int document_value = 0;  // what the document chunk carries
  std::wstring read_path;
  double far_distance_seen = 0;
  bool right_button_stops = true;
};
