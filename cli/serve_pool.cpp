/*
** The workers of caradel serve and their bounded queue.
*/
#include "cli/serve_pool.h"

#include <exception>
#include <new>

// Hands jobs from calling threads to worker threads that each use one engine, and hands the
// replies back. run queues a shared job and sleeps on that job's own condition variable; work pops
// it, calls it and marks it done. mutex_ guards queue_ and busy_, a job's mutex_ guards its done_
// and reply_, and no thread holds both at once. Until start has succeeded capacity_ is 0, so run
// refuses the work.
bool ServePool::start(const CliOptions &opts, std::size_t workers, std::size_t queue) {
  for (std::size_t i = 0; i < workers; ++i) {
    EngineHandle engine = open_engine(opts, opts.voice_dir);
    if (engine == nullptr) return false;
    engines_.push_back(std::move(engine));
  }
  capacity_ = workers + queue;
  for (EngineHandle &engine : engines_) threads_.emplace_back([this, e = engine.get()] { work(e); });
  return true;
}

ServePool::Outcome ServePool::run(ServeJob::Run run, std::chrono::steady_clock::time_point since,
                                  std::chrono::duration<double> timeout, ServeReply *reply) {
  // Shared, because after a timeout run returns while the queue or a worker still holds the job.
  auto job = std::make_shared<ServeJob>(std::move(run));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return Outcome::kStopping;
    // With 2 workers and a queue of 3, capacity_ is 5: a sixth job is refused while five are
    // queued or under way.
    if (busy_ + queue_.size() >= capacity_) return Outcome::kFull;
    queue_.push_back(job);
  }
  work_cv_.notify_one();
  const auto deadline = since + std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
  std::unique_lock<std::mutex> lock(job->mutex_);
  if (!job->done_cv_.wait_until(lock, deadline, [&job] { return job->done_; })) {
    job->abandoned_ = true;
    return Outcome::kTimedOut;
  }
  // stop marks queued jobs done without a reply, so this check keeps an empty default reply from
  // passing as an answer.
  if (stopping_) return Outcome::kStopping;
  *reply = std::move(job->reply_);
  return Outcome::kDone;
}

void ServePool::work(Engine *engine) {
  for (;;) {
    std::shared_ptr<ServeJob> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      ++busy_;
    }
    ServeReply reply;
    /* Work whose time ran out while it waited is not begun. */
    if (!job->abandoned()) {
      auto left = [this, &job] { return job->abandoned() || stopping_; };
      try {
        reply = job->run_(engine, left);
      } catch (const std::bad_alloc &) {
        reply = {500, "application/json", "out of memory", -1};
      } catch (const std::exception &e) {
        reply = {500, "application/json", std::string("internal error: ") + e.what(), -1};
      }
    }
    {
      std::lock_guard<std::mutex> lock(job->mutex_);
      job->reply_ = std::move(reply);
      job->done_ = true;
    }
    job->done_cv_.notify_all();
    std::lock_guard<std::mutex> lock(mutex_);
    // The waiter is woken before this, so its job may still count against capacity_ for a moment.
    --busy_;
  }
}

void ServePool::stop() {
  std::deque<std::shared_ptr<ServeJob>> left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    left.swap(queue_);
  }
  work_cv_.notify_all();
  /* Who waits for queued work is told now; work under way sees the flag. */
  for (const std::shared_ptr<ServeJob> &job : left) {
    {
      std::lock_guard<std::mutex> lock(job->mutex_);
      job->done_ = true;
    }
    job->done_cv_.notify_all();
  }
}

void ServePool::join() {
  stop();
  // Workers hold bare engine pointers, so they must end before engines_ is cleared.
  for (std::thread &t : threads_) t.join();
  threads_.clear();
  engines_.clear();
}

std::size_t ServePool::queued() {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

std::size_t ServePool::busy() {
  std::lock_guard<std::mutex> lock(mutex_);
  return busy_;
}
