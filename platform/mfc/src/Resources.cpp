/*
 * Holds resource bytes in a process-wide map keyed by type and ID, so one ID serves several types;
 * registering again replaces the bytes, and lookup returns a pointer or null.
 */
#include "mfc/Resources.h"

#include <map>
#include <utility>

namespace {
std::map<std::pair<std::wstring, UINT>, std::vector<std::uint8_t>>& Resources() {
  static std::map<std::pair<std::wstring, UINT>, std::vector<std::uint8_t>> resources;
  return resources;
}
}  // namespace

void RegisterResource(const std::wstring& type, UINT id, std::vector<std::uint8_t> bytes) {
  Resources()[{type, id}] = std::move(bytes);
}

const std::vector<std::uint8_t>* FindResourceBytes(const std::wstring& type, UINT id) {
  auto it = Resources().find({type, id});
  return it == Resources().end() ? nullptr : &it->second;
}
