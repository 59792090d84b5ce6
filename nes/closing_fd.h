// A file descriptor closed when it goes.
#pragma once
#include <unistd.h>

namespace nes {

struct ClosingFd {
    int fd = -1;  // -1: none
    explicit ClosingFd(int f = -1) : fd(f) {}
    ClosingFd(const ClosingFd&) = delete;
    ClosingFd& operator=(const ClosingFd&) = delete;
    ~ClosingFd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace nes
