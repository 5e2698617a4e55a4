// Work split over the cores: the lines of a text are laid out each by
// itself, and a large input is read and checked in independent parts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace morvi {

// How many parts are worth running at once. Asked once: the system reads
// a file to answer.
inline std::size_t workerCount() noexcept {
  static const std::size_t count = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  return count;
}

// Runs work(0) .. work(count - 1) at once, each on a thread of its own, and
// waits for all; a part whose thread cannot be started runs on the caller's.
template <class Work>
void inParallel(std::size_t count, const Work& work) {
  std::vector<std::thread> threads;
  threads.reserve(count);
  for (std::size_t k = 1; k < count; ++k) {
    try {
      threads.emplace_back(work, k);
    } catch (const std::system_error&) {
      work(k);
    }
  }
  if (count > 0) work(0);
  for (std::thread& thread : threads) thread.join();
}

}  // namespace morvi
