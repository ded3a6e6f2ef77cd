/*
 * Owns one file descriptor, with a negative number standing for none. Moving takes the number out
 * of the source through release(), so that only one handle closes it.
 */
#pragma once

#include <cerrno>

#include <unistd.h>

namespace kestrune::platform {

// An open file descriptor, closed when the handle goes.
class PosixHandle final
{
public:
    explicit PosixHandle(int fd = -1) : m_fd(fd) { }
    ~PosixHandle() { close(); }
    PosixHandle(const PosixHandle &) = delete;
    PosixHandle &operator=(const PosixHandle &) = delete;
    PosixHandle(PosixHandle &&other) noexcept : m_fd(other.release()) { }
    PosixHandle &operator=(PosixHandle &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    // `fd` must not be the descriptor already held, which is closed first.
    void reset(int fd = -1)
    {
        close();
        m_fd = fd;
    }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // 0, or the errno of a failed close.
    int close()
    {
        if (m_fd < 0)
            return 0;
        const int result = ::close(m_fd);
        // Cleared even after a failed close: Linux has freed the number by then, and closing it
        // again could hit a descriptor opened since.
        m_fd = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

} // namespace kestrune::platform
