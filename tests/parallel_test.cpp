#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "parallel.hpp"

namespace morvi {
namespace {

// Every index runs exactly once, whatever the count against the workers.
TEST(ParallelTest, EachIndexOnce) {
  for (const std::size_t count : {0u, 1u, 2u, 7u, 100u, 1000u}) {
    std::vector<std::atomic<int>> runs(count);
    inParallel(count, [&runs](std::size_t k) { runs[k]++; });
    for (std::size_t k = 0; k < count; ++k) EXPECT_EQ(runs[k].load(), 1) << "count " << count << ", index " << k;
  }
}

// Items come out in order and each is made once, on a worker in range,
// even when the items take very different times.
TEST(ParallelTest, InOrderKeepsTheOrder) {
  for (const std::size_t count : {1u, 3u, 64u, 500u}) {
    std::vector<std::atomic<int>> makes(count);
    std::atomic<bool> workerInRange = true;
    std::vector<std::string> taken;
    const bool done = inOrder(
        count,
        [&](std::size_t worker, std::size_t item, std::string& out) {
          if (worker > workerCount()) workerInRange = false;
          makes[item]++;
          if (item % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
          out = std::to_string(item);
        },
        [&taken](std::string_view out) {
          taken.emplace_back(out);
          return true;
        });
    EXPECT_TRUE(done);
    ASSERT_EQ(taken.size(), count);
    for (std::size_t k = 0; k < count; ++k) {
      EXPECT_EQ(taken[k], std::to_string(k));
      EXPECT_EQ(makes[k].load(), 1);
    }
    EXPECT_TRUE(workerInRange);
  }
}

// A take that says stop ends the run: nothing more is taken, and no item
// is made far past it.
TEST(ParallelTest, InOrderStops) {
  std::atomic<std::size_t> made = 0;
  std::size_t takes = 0;
  const bool done = inOrder(
      10'000,
      [&made](std::size_t, std::size_t, std::string& out) {
        out.push_back('x');
        ++made;
      },
      [&takes](std::string_view) { return ++takes < 5; });
  EXPECT_FALSE(done);
  EXPECT_EQ(takes, 5u);
  EXPECT_LE(made.load(), 5 + 2 * workerCount());
}

}  // namespace
}  // namespace morvi
