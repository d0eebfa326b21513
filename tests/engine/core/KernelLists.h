#pragma once

// The handles a kernel query lists for an owner, as a vector the caller keeps.

#include <vector>

#include "dravon/dravon.h"

template <typename Get>
std::vector<dv_Handle> Listed(Get get, dv_Handle owner) {
  int count = 0;
  dv_Handle* list = nullptr;
  get(owner, &count, &list);
  std::vector<dv_Handle> out(list, list + count);
  dv_free(&list);
  return out;
}
