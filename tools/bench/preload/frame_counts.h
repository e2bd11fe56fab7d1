// What the frame counter loaded into a viewer shares with vorit-bench.
#pragma once

#include <atomic>
#include <cstdint>

struct FrameCounts {
  std::atomic<uint64_t> frames;         // swaps presented
  std::atomic<uint64_t> clears;         // clears of the colour buffer
  std::atomic<uint64_t> samples;        // fragments of the sampled frames
  std::atomic<uint64_t> sampledFrames;  // frames whose fragments were counted
  std::atomic<uint32_t> sampling;       // set by the benchmark: count fragments from now on
};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "shared between processes");
