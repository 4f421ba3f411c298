// A buffer whose last byte is followed by a page that may not be touched, and
// whose first byte is preceded by guard bytes of a known pattern: a read or
// write past its end stops the test with a fault and a write before its start
// shows in Untouched(), with or without a sanitizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmo::testsupport {

class GuardedBuffer {
  public:
    explicit GuardedBuffer(std::size_t size);
    // A copy of `bytes`, guarded.
    explicit GuardedBuffer(const std::vector<std::uint8_t>& bytes);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    std::vector<std::uint8_t> Bytes() const { return {data_, data_ + size_}; }

    // The guard bytes before the buffer still hold their pattern.
    [[nodiscard]] bool Untouched() const;

  private:
    std::uint8_t* base_ = nullptr;
    std::size_t mapped_ = 0;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace velmo::testsupport
