#pragma once

#include <string>

// A toolkit time stamp "YYYY-MM-DDThh:mm:ss+hh:mm" taken apart; missing
// parts are 0.
struct TimeStampParts {
  long year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  long zone_hours = 0;       // absolute hours of the zone offset
  long zone_minutes = 0;     // minutes of the zone offset
  bool zone_behind = false;  // the zone lies behind UTC ("-hh:mm", "-00:30" included)
};

TimeStampParts ParseTimeStamp(const std::string& stamp);
