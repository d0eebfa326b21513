#pragma once
// Memory for the renderer's point and pixel arrays. Arrays of half a huge
// page and more come on huge pages (a fresh small page costs the first frame
// a fault each), and their pages are faulted in (the kernel zeroes each one)
// ahead of the frame that fills them: when a cloud is opened, its arrays are
// reserved, and an array let go is kept for the next one of its size.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace nbbase {

// An array of at least bytes, uninitialised; null when memory runs out.
// Released with ReleasePointMemory.
void* AllocatePointMemory(std::size_t bytes);
void ReleasePointMemory(void* memory);

// Faults in the arrays the first frame of a cloud of that many points fills
// (positions and one colouring; nothing for a cloud whose arrays exceed what
// is kept) and those its readers read blocks into (readers arrays of
// blockBytes), in parallel, and keeps them for it.
void ReservePointMemory(std::uint64_t points, std::size_t blockBytes, unsigned readers);

// Bytes held for later arrays (reserved or let go).
std::size_t KeptPointMemory();

// An array of AllocatePointMemory, released with it.
struct NbvFreeMemory {
  void operator()(void* memory) const { ReleasePointMemory(memory); }
};
template <class T>
using NbvPointArray = std::unique_ptr<T[], NbvFreeMemory>;

}  // namespace nbbase
