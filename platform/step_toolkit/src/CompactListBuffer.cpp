#include "CompactListBuffer.h"

#include <sys/mman.h>

#include <new>

CompactListBuffer::~CompactListBuffer() {
  for (char* c : m_chunks)
    if (c) ::munmap(c, kChunkBytes);
}

void CompactListBuffer::start(Kind kind) {
  clear();
  m_kind = kind;
}

void CompactListBuffer::nextChunk() {
  if (m_used == m_chunks.size()) {
    m_chunks.reserve(m_chunks.size() + 1);  // so a failed push cannot lose the chunk
    // Mapped apart rather than from malloc: a chunk freed into the heap would
    // stay in the process while the list's copy is filled.
    void* c = ::mmap(nullptr, kChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (c == MAP_FAILED) throw std::bad_alloc();
    m_chunks.push_back(static_cast<char*>(c));
  }
  m_pos = m_chunks[m_used++];
  m_end = m_pos + kChunkBytes;
}

void CompactListBuffer::giveBack(size_t chunk) {
  if (m_chunks[chunk]) ::munmap(m_chunks[chunk], kChunkBytes);
  m_chunks[chunk] = nullptr;
}

void CompactListBuffer::clear() {
  for (size_t c = 1; c < m_chunks.size(); ++c) giveBack(c);
  if (m_chunks.size() > 1) m_chunks.erase(m_chunks.begin() + 1, m_chunks.end());
  m_used = 0;
  m_size = 0;
  m_pos = m_end = nullptr;
}
