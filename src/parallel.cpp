#include "parallel.hpp"

#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>

namespace morvi {

// Threads started as work needs them and kept for the whole run: starting
// a thread costs far more than most of the work handed to it. They are
// started by a thread of their own, so that nobody waits for them; a job
// runs on whichever have started, and on the caller's thread.
class Pool {
 public:
  static Pool& shared() {
    static Pool pool;
    return pool;
  }

  void post(SharedWork& work) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(&work);
      wanted_ = std::max(wanted_, std::min({work.count_, work.threads_, workerCount() - 1}));
    }
    wake_.notify_all();
    grow_.notify_one();
  }

  // Runs the indices that no worker took, then waits for the others.
  void join(SharedWork& work) noexcept {
    std::unique_lock lock(mutex_);
    while (work.next_ < work.count_) runOne(lock, work);
    work.finished_.wait(lock, [&work] { return work.running_ == 0; });
  }

 private:
  Pool() {
    threads_.reserve(workerCount());
    try {
      starter_ = std::thread([this] { startThreads(); });
    } catch (...) {
      // No thread at all: every job runs on its caller's thread.
    }
  }
  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    grow_.notify_one();
    if (starter_.joinable()) starter_.join();
    for (std::thread& thread : threads_) thread.join();
  }

  void startThreads() {
    std::unique_lock lock(mutex_);
    for (;;) {
      grow_.wait(lock, [this] { return quit_ || threads_.size() < wanted_; });
      if (quit_) return;
      lock.unlock();
      // The room is reserved, so only starting the thread can fail.
      try {
        std::thread thread([this] { serve(); });
        lock.lock();
        threads_.push_back(std::move(thread));
      } catch (...) {
        // No more threads: the jobs run on those there are.
        lock.lock();
        wanted_ = threads_.size();
      }
    }
  }

  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      SharedWork* job = nullptr;
      wake_.wait(lock, [&] { return quit_ || (job = takeable()) != nullptr; });
      if (quit_) return;
      runOne(lock, *job);
    }
  }

  // The first job with an index to take and room for one more thread.
  SharedWork* takeable() const {
    for (SharedWork* job : jobs_) {
      if (job->running_ < job->threads_) return job;
    }
    return nullptr;
  }

  // Takes the job's next index and runs it without the lock. What it throws
  // is kept for the job's join; the indices after it still run.
  void runOne(std::unique_lock<std::mutex>& lock, SharedWork& work) noexcept {
    const std::size_t index = work.next_++;
    if (work.next_ == work.count_) std::erase(jobs_, &work);
    ++work.running_;
    lock.unlock();
    std::exception_ptr error;
    try {
      work.work_(index);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error && !work.failure_) work.failure_ = error;
    if (--work.running_ == 0 && work.next_ == work.count_) {
      work.done_.store(true, std::memory_order_release);
      work.finished_.notify_all();
    }
    // A job held back by its limit has room again.
    if (work.next_ < work.count_ && work.running_ + 1 == work.threads_) wake_.notify_one();
  }

  std::mutex mutex_;
  std::condition_variable wake_;  // a job was posted, or has room again
  std::condition_variable grow_;  // more threads are wanted
  std::deque<SharedWork*> jobs_;
  std::size_t wanted_ = 0;
  bool quit_ = false;
  std::vector<std::thread> threads_;
  std::thread starter_;
};

std::size_t workerCount() noexcept {
  static const std::size_t count = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 32);
  return count;
}

SharedWork::SharedWork(std::size_t count, std::function<void(std::size_t)> work, std::size_t threads)
    : work_(std::move(work)), count_(count), threads_(std::max<std::size_t>(threads, 1)) {
  if (count_ > 0) Pool::shared().post(*this);
}

SharedWork::~SharedWork() { wait(); }

void SharedWork::wait() noexcept {
  if (count_ > 0) Pool::shared().join(*this);
}

void SharedWork::join() {
  wait();
  if (failure_) std::rethrow_exception(failure_);
}

bool SharedWork::done() const noexcept { return count_ == 0 || done_.load(std::memory_order_acquire); }

void inParallel(std::size_t count, const std::function<void(std::size_t)>& work) {
  if (count == 1) {
    work(0);
    return;
  }
  SharedWork shared(count, work);
  shared.join();
}

}  // namespace morvi
