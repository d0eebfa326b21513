// Read-only view of a whole file, memory-mapped.
#pragma once
#include <cstddef>
#include <string>

class FileMapping {
public:
    explicit FileMapping(const std::string& path);
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;
    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }
    const char* data() const { return m_data; }
    size_t size() const { return m_size; }
    // Lets the system drop pages before `offset` that the reader has passed.
    void release(size_t offset);

private:
    const char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_released = 0;
    bool m_mapped = false;
    bool m_ok = false;
    std::string m_error;
};
