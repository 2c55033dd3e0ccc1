/*
 * Runs queued tasks on a fixed set of threads: submit() appends under the mutex and wakes one
 * worker, and work() takes tasks from the front and runs them with the mutex released.
 */
#include "task_pool.h"

#include <algorithm>

namespace app_lib {

TaskPool::TaskPool(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& t : threads_) t.join();
}

void TaskPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void TaskPool::work() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // After the wait, an empty queue means stopping, so tasks already queued still run before
      // the workers end and the destructor's joins return.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

TaskPool& TaskPool::commands() {
  // Blocking file and process work runs here, so keep more threads than cores.
  static TaskPool pool(std::max(8u, 2 * std::thread::hardware_concurrency()));
  return pool;
}

}  // namespace app_lib
