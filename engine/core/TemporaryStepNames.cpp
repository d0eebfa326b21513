#include <cstdio>

#include "core/StepFilePasses.h"

namespace STEPUtil {
namespace {

template <typename... Numbers>
std::string Format(const char* pattern, Numbers... numbers) {
  char name[64];
  std::snprintf(name, sizeof name, pattern, numbers...);
  return name;
}

}  // namespace

std::string PrePassCopyName(int process_id) { return Format("stp2gav%d.stp", process_id); }
std::string PrePassReferenceCopyName(int process_id, int sequence) {
  return Format("stp2gav%d_%d.stp", process_id, sequence);
}
std::string PreScanCopyName(int process_id) { return Format("stp2gav_info_%d.stp", process_id); }
std::string PreScanReferenceCopyName(int process_id, int sequence) {
  return Format("stp2gav_info_%d_%d.stp", process_id, sequence);
}
std::string PostPassCopyName(int process_id) { return Format("gav2stp%d.stp", process_id); }

}  // namespace STEPUtil
