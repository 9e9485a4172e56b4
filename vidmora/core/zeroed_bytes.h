// A fixed number of bytes that start at zero. They come from calloc, which takes a large
// block straight from fresh pages of the system and does not write it: no page is touched,
// and none costs a page fault, until the thread that uses it writes there. A conversion
// with many workers makes dozens of picture-sized buffers at its start; cleared by the
// thread that starts it, they cost more than a tenth of the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace psx::vidmora {

class ZeroedBytes {
 public:
  // Throws std::bad_alloc when memory is short.
  explicit ZeroedBytes(std::size_t size) : bytes_(allocate(size, true)), size_(size) {}
  ZeroedBytes(const ZeroedBytes& other) : bytes_(allocate(other.size_, false)), size_(other.size_) {
    copy_from(other);
  }
  ZeroedBytes& operator=(const ZeroedBytes& other) {
    if (this == &other) return *this;
    if (size_ != other.size_) {
      bytes_ = allocate(other.size_, false);
      size_ = other.size_;
    }
    copy_from(other);
    return *this;
  }
  ZeroedBytes(ZeroedBytes&&) noexcept = default;
  ZeroedBytes& operator=(ZeroedBytes&&) noexcept = default;

  std::uint8_t* data() { return bytes_.get(); }
  const std::uint8_t* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  const std::uint8_t* begin() const { return data(); }
  const std::uint8_t* end() const { return data() + size_; }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  static std::unique_ptr<std::uint8_t[], Free> allocate(std::size_t size, bool zeroed) {
    const std::size_t n = size > 0 ? size : 1;
    void* p = zeroed ? std::calloc(n, 1) : std::malloc(n);
    if (!p) throw std::bad_alloc();
    return std::unique_ptr<std::uint8_t[], Free>(static_cast<std::uint8_t*>(p));
  }
  void copy_from(const ZeroedBytes& other) {
    if (size_ > 0) std::memcpy(bytes_.get(), other.bytes_.get(), size_);
  }

  std::unique_ptr<std::uint8_t[], Free> bytes_;
  std::size_t size_;
};

}  // namespace psx::vidmora
