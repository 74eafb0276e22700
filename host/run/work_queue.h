// Runs jobs on threads of its own, so that slow work (encoding) goes on
// while the caller carries on. With one worker the jobs run one after
// another in order; with several, each job goes to the next free worker and
// learns which one it runs on, so that it can use that worker's own tools.
// A full queue makes the caller wait, which bounds the memory the waiting
// jobs hold.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

class WorkQueue {
 public:
  using Job = std::function<void(std::size_t worker)>;

  explicit WorkQueue(std::size_t depth, std::size_t workers = 1) : depth_(depth) {
    threads_.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) threads_.emplace_back([this, w] { Work(w); });
  }
  ~WorkQueue() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  std::size_t workers() const { return threads_.size(); }

  void Post(Job job) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return jobs_.size() < depth_; });
    jobs_.push_back(std::move(job));
    ready_.notify_one();
  }
  // Returns when every job posted so far has run.
  void Drain() {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return jobs_.empty() && busy_ == 0; });
  }

 private:
  void Work(std::size_t worker) {
    std::unique_lock lock(mutex_);
    while (true) {
      ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      ++busy_;
      room_.notify_all();
      lock.unlock();
      job(worker);
      lock.lock();
      --busy_;
      if (busy_ == 0 && jobs_.empty()) room_.notify_all();
    }
  }

  std::size_t depth_;
  std::mutex mutex_;
  std::condition_variable ready_;  // a job waits, or the queue stops
  std::condition_variable room_;   // a job was taken or the last one ended
  std::deque<Job> jobs_;
  std::size_t busy_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;  // last: they start once the rest is ready
};

}  // namespace host
