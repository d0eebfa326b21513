#include "writer/WriterDates.h"

#include <cstdio>
#include <cstdlib>

TimeStampParts ParseTimeStamp(const std::string& stamp) {
  TimeStampParts parts;
  long zone_hours = 0;
  long zone_minutes = 0;
  std::sscanf(stamp.c_str(), "%ld-%ld-%ldT%ld:%ld:%ld%ld:%ld", &parts.year, &parts.month, &parts.day, &parts.hour,
              &parts.minute, &parts.second, &zone_hours, &zone_minutes);
  // The sign belongs to the whole offset: "-00:30" is half an hour behind,
  // though its hours read as 0.
  const std::size_t time = stamp.find('T');
  const std::size_t sign = time == std::string::npos ? std::string::npos : stamp.find_first_of("+-", time);
  parts.zone_behind = sign != std::string::npos && stamp[sign] == '-';
  parts.zone_hours = std::labs(zone_hours);
  parts.zone_minutes = std::labs(zone_minutes);
  return parts;
}
