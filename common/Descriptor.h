// A file descriptor closed when it goes out of scope, so a reader that fails half way
// leaves nothing open.
#pragma once

#include <unistd.h>

#include <utility>

namespace vq {

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor over to whoever closes it next.
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

}  // namespace vq
