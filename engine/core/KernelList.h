#pragma once

#include "core/KernelCalls.h"

// A list the kernel hands out (count and array), released with dv_free when
// it goes out of scope.
template <typename T>
struct KernelList {
  KernelList() = default;
  KernelList(const KernelList&) = delete;
  KernelList& operator=(const KernelList&) = delete;
  ~KernelList() { Release(); }
  void Release() {
    if (items != nullptr) dv_free(&items);
    count = 0;
  }

  int count = 0;
  T* items = nullptr;
};
