/*
** The workers of caradel serve: threads that each own an engine, and the
** bounded queue of the work they are given. A request waits for its reply
** until its time is up and then leaves the work behind: the worker sees
** that it was left (or that the server is stopping) and stops early, and
** nobody reads what it made.
*/
#ifndef CARADEL_CLI_SERVE_POOL_H
#define CARADEL_CLI_SERVE_POOL_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.h"

/* What a piece of work answers. */
struct ServeReply {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;     /* for an error: its message, made JSON by the server */
  double duration = -1; /* seconds of audio; negative: none */
};

/* A piece of work. run gets the worker's engine and a test that is true
** once nobody waits for the reply any more; it runs on one thread. */
class ServeJob {
 public:
  using Run = std::function<ServeReply(Engine *engine, const std::function<bool()> &abandoned)>;
  explicit ServeJob(Run run) : run_(std::move(run)) {}

  bool abandoned() const { return abandoned_.load(std::memory_order_relaxed); }

 private:
  friend class ServePool;
  Run run_;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  ServeReply reply_;
  std::atomic<bool> abandoned_{false};
};

class ServePool {
 public:
  enum class Outcome { kDone, kFull, kTimedOut, kStopping };

  /* Opens one engine per worker (a message on stderr and false when one
  ** will not open) and starts the workers. */
  bool start(const CliOptions &opts, std::size_t workers, std::size_t queue);

  /* Runs the work on a worker and waits for it until timeout has passed
  ** since `since`. kFull when every worker is busy and the queue holds
  ** queue pieces already; kTimedOut when the time ran out (the work left
  ** behind); kStopping once stop has been called. *reply is set for kDone. */
  Outcome run(ServeJob::Run run, std::chrono::steady_clock::time_point since, std::chrono::duration<double> timeout,
              ServeReply *reply);

  /* Refuses new work, tells the work under way to stop and wakes who waits
  ** for it; callable from any thread, more than once. */
  void stop();

  /* Stops and joins the workers, then closes their engines. */
  void join();

  std::size_t workers() const { return engines_.size(); }
  std::size_t queued();
  std::size_t busy();

  ~ServePool() { join(); }

 private:
  void work(Engine *engine);

  std::vector<EngineHandle> engines_;
  std::vector<std::thread> threads_;
  std::size_t capacity_ = 0; /* workers + queue */
  std::mutex mutex_;
  std::condition_variable work_cv_;
  std::deque<std::shared_ptr<ServeJob>> queue_;
  std::size_t busy_ = 0;
  std::atomic<bool> stopping_{false};
};

#endif
