#include "FileMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "step_toolkit/RoseP21.h"

FileMapping::FileMapping(const std::string& path) {
    int fd = ::open(rose_file::nativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m_error = std::strerror(errno);
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_error = "not a regular file";
        ::close(fd);
        return;
    }
    m_size = size_t(st.st_size);
    if (m_size == 0) {
        m_data = "";
        m_ok = true;
        ::close(fd);
        return;
    }
    void* p = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) {
        m_error = std::strerror(errno);
        return;
    }
    ::madvise(p, m_size, MADV_SEQUENTIAL);
    m_data = static_cast<const char*>(p);
    m_mapped = true;
    m_ok = true;
}

FileMapping::~FileMapping() {
    if (m_mapped) ::munmap(const_cast<char*>(m_data), m_size);
}

void FileMapping::release(size_t offset) {
    if (!m_mapped) return;
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    size_t end = offset / page * page;
    if (end <= m_released + (size_t(16) << 20)) return;
    ::madvise(const_cast<char*>(m_data) + m_released, end - m_released, MADV_DONTNEED);
    m_released = end;
}
