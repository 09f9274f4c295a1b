// Worker-thread bases: a thread object with a body, a start operation, a running flag and a
// stop request that the body polls.
//
// WThread and WThread1 have the same shape; they are distinct classes so that one object can
// own two threads with two different bodies (derive from both and override both ThreadMain
// overloads, which differ in the type of their stop flag).
//
// Threads: StartThread and StopAndWait are called by the owner's thread; the body runs on the
// worker. The worker never deletes its object: the owner destroys it, and the destructor
// stops and joins a body that still runs.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

// Names the calling thread as top, perf and /proc/PID/task/TID/comm show it (at most 15
// characters are kept).
inline void NameThisThread(const char* name) {
  pthread_setname_np(pthread_self(), name);
}

template <typename Tag>
class BasicWorkerThread {
 public:
  // The stop request handed to the body; distinct per base so the two bodies overload.
  class StopFlag {
   public:
    bool IsSet() const { return requested_.load(std::memory_order_acquire); }

   private:
    friend class BasicWorkerThread;
    std::atomic<bool> requested_{false};
  };

  BasicWorkerThread() = default;
  BasicWorkerThread(const BasicWorkerThread&) = delete;
  BasicWorkerThread& operator=(const BasicWorkerThread&) = delete;
  virtual ~BasicWorkerThread() { Join(); }

  void StartThread() {
    Join();
    running_.store(true, std::memory_order_release);
    stopRequested_.requested_.store(false, std::memory_order_release);
    thread_ = std::thread([this] { Run(); });
  }

  // Returns at once when the body is not running; otherwise asks it to stop and waits for it.
  void StopAndWait() {
    if (running_.load(std::memory_order_acquire)) {
      stopRequested_.requested_.store(true, std::memory_order_release);
      WakeForStop();
      while (running_.load(std::memory_order_acquire)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    if (thread_.joinable()) thread_.join();
  }

  bool IsRunning() const { return running_.load(std::memory_order_acquire); }

 protected:
  virtual void ThreadMain(const StopFlag* stopFlag) = 0;
  // Called by StopAndWait right after the stop request: a body that sleeps on something other
  // than the flag wakes itself here, so it sees the request at once.
  virtual void WakeForStop() {}
  // Derived destructors call this first, so no body runs on a half-destroyed object.
  void Join() { StopAndWait(); }

 private:
  void Run() {
    ThreadMain(&stopRequested_);
    running_.store(false, std::memory_order_release);
  }

  std::atomic<bool> running_{false};
  StopFlag stopRequested_;
  std::thread thread_;
};

using WThread = BasicWorkerThread<struct WThreadTag>;
using WThread1 = BasicWorkerThread<struct WThread1Tag>;
