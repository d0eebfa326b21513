// Bump allocator for a design's instances, values and text. Memory is
// released all at once when the design goes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

class RoseArena {
public:
    RoseArena() = default;
    RoseArena(const RoseArena&) = delete;
    RoseArena& operator=(const RoseArena&) = delete;
    ~RoseArena() {
        for (void* b : m_blocks) std::free(b);
    }
    void* allocate(size_t bytes) {
        bytes = (bytes + 7) & ~size_t(7);
        if (bytes <= size_t(m_end - m_ptr)) {
            char* p = m_ptr;
            m_ptr += bytes;
            return p;
        }
        if (bytes > kBlock / 4) return newBlock(bytes);  // large: own block, keep the current one
        m_ptr = static_cast<char*>(newBlock(kBlock));
        m_end = m_ptr + kBlock;
        char* p = m_ptr;
        m_ptr += bytes;
        return p;
    }
    size_t bytesReserved() const { return m_reserved; }

private:
    void* newBlock(size_t size) {
        void* b = std::malloc(size);
        if (!b) throw std::bad_alloc();
        m_blocks.push_back(b);
        m_reserved += size;
        return b;
    }
    static constexpr size_t kBlock = size_t(1) << 20;
    char* m_ptr = nullptr;
    char* m_end = nullptr;
    std::vector<void*> m_blocks;
    size_t m_reserved = 0;
};
