// Work split over the cores, for the UTF-8 road: the lines of a text are
// laid out each by itself, and a large input is read and checked in
// independent parts. A failure (an exception) inside the work on any thread
// reaches the caller, where join or inOrder throws it again; it never ends
// the process. parallel_test checks the order and the hand-over.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace morvi {

class Pool;

// How many threads are worth running at once, the caller's included.
std::size_t workerCount() noexcept;

// Work shared out among the worker threads: each runs work(index) for an
// index in [0, count) that no other has taken. join() runs on the caller's
// thread the indices that none took, then waits for the rest, so the work
// is done even where no worker thread could be started; then it throws the
// first exception that the work threw, if any. The destructor waits too, but
// throws nothing. At most `threads` threads run its indices at once.
class SharedWork {
 public:
  SharedWork(std::size_t count, std::function<void(std::size_t)> work, std::size_t threads = SIZE_MAX);
  ~SharedWork();
  SharedWork(const SharedWork&) = delete;
  SharedWork& operator=(const SharedWork&) = delete;
  void join();
  // Whether every index has been run, without waiting.
  bool done() const noexcept;

 private:
  friend class Pool;
  void wait() noexcept;
  std::function<void(std::size_t)> work_;
  std::size_t count_;
  std::size_t threads_;
  std::size_t next_ = 0;     // the next index to take
  std::size_t running_ = 0;  // taken, not yet done
  std::atomic<bool> done_ = false;
  std::exception_ptr failure_;
  std::condition_variable finished_;
};

// How many parts of about a mebibyte to split a large input into, to read
// or scan it at once: one for less than two mebibytes, at most one a worker.
inline std::size_t partsFor(std::size_t size) noexcept {
  return std::clamp<std::size_t>(size >> 20, 1, workerCount());
}

// Runs work(0) .. work(count - 1) at once and waits for all; a single part
// runs on the caller's thread alone.
void inParallel(std::size_t count, const std::function<void(std::size_t)>& work);

// Makes items 0 .. count - 1, make(worker, item, out) filling `out` for a
// worker in [0, workerCount()], and hands each to take(out) on the caller's
// thread in the order of the items; the caller makes the next item itself
// when no worker has started it. At most two items a worker wait to be
// taken, so what is held stays small. False from take stops the run: no
// item is started after it, and inOrder returns false. An exception from
// make stops it too, and inOrder throws it once every worker has let go.
template <class Make, class Take>
bool inOrder(std::size_t count, const Make& make, const Take& take) {
  const std::size_t workers = std::min(workerCount(), count);
  const std::size_t window = std::max<std::size_t>(2 * workers, 1);
  // Each slot on a cache line of its own: workers fill neighbouring slots at
  // once, and a shared line would pass between their cores at every write.
  struct alignas(64) Slot {
    std::string text;
  };
  std::vector<Slot> slots(window);
  std::vector<char> made(window, 0);
  std::mutex mutex;
  std::condition_variable madeOne, tookOne;
  std::size_t next = 0, taken = 0;
  bool stop = false;
  std::exception_ptr failure;

  // Makes the next item; the lock is held on entry and on return.
  const auto makeNext = [&](std::unique_lock<std::mutex>& lock, std::size_t worker) {
    const std::size_t item = next++;
    lock.unlock();
    std::exception_ptr error;
    try {
      slots[item % window].text.clear();
      make(worker, item, slots[item % window].text);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error && !failure) failure = error;
    made[item % window] = 1;
    madeOne.notify_one();
  };
  // Worker k + 1 of the shared ones makes items until they run out; the
  // caller is worker 0.
  SharedWork makers(workers, [&](std::size_t k) {
    std::unique_lock lock(mutex);
    for (;;) {
      tookOne.wait(lock, [&] { return stop || failure || next == count || next < taken + window; });
      if (stop || failure || next == count) return;
      makeNext(lock, k + 1);
    }
  });

  bool ok = true;
  {
    std::unique_lock lock(mutex);
    for (; ok && taken < count; ++taken) {
      const std::size_t slot = taken % window;
      while (!made[slot]) {
        // An item that no worker has started yet is made here.
        if (next == taken) {
          makeNext(lock, 0);
        } else {
          madeOne.wait(lock);
        }
      }
      if (failure) break;
      lock.unlock();
      ok = take(std::string_view(slots[slot].text));
      lock.lock();
      made[slot] = 0;
      tookOne.notify_one();
    }
    stop = true;
  }
  tookOne.notify_all();
  makers.join();
  if (failure) std::rethrow_exception(failure);
  return ok;
}

}  // namespace morvi
