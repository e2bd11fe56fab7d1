// A decoded picture as the panorama conversion reads and writes it.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// Makes a resize leave the new bytes unwritten: pictures are sized and then
// filled whole by their decoder or renderer, and zeroing a 100 MB picture
// first on one core costs nearly as long as decoding it.
template <typename T>
struct UnwrittenAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnwrittenAllocator<U>;
  };
  UnwrittenAllocator() = default;
  template <typename U>
  UnwrittenAllocator(const UnwrittenAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using PixelBytes = std::vector<uint8_t, UnwrittenAllocator<uint8_t>>;

struct Picture {
  int32_t width = 0, height = 0;
  PixelBytes pixels;  // blue-green-red, rows 3 * width bytes apart
};
