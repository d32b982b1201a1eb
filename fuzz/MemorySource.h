#pragma once
#include <QString>

#include <cstddef>
#include <cstdint>

// Bytes held as an anonymous in-memory file, opened by the parsers through
// its /proc path like any image file. Nothing touches the disk.
class MemorySource
{
public:
    MemorySource(const uint8_t* data, size_t size);
    ~MemorySource();
    MemorySource(const MemorySource&) = delete;
    MemorySource& operator=(const MemorySource&) = delete;

    bool ok() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    QString path() const;

private:
    int m_fd = -1;
};
