#pragma once

#include "core/KernelCalls.h"

// Releases an array the kernel handed out; a null pointer is left alone.
template <class T>
void FreeKernelArray(T** array) {
  if (array != nullptr && *array != nullptr) dv_free(array);
}
