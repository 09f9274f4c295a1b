#include "foundation/wthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace {

using namespace std::chrono_literals;

class LoopingWorker : public WThread {
 public:
  // Joining here, and not in the base, keeps passes and this ThreadMain alive until the thread has
  // left them.
  ~LoopingWorker() override { Join(); }
  std::atomic<int> passes{0};

 protected:
  void ThreadMain(const StopFlag* stop) override {
    while (!stop->IsSet()) {
      ++passes;
      std::this_thread::sleep_for(20ms);
    }
  }
};

class OneShotWorker : public WThread {
 public:
  ~OneShotWorker() override { Join(); }

 protected:
  void ThreadMain(const StopFlag*) override {}
};

// The two overloads differ only in the StopFlag type of their base, which is how each thread finds
// its own body.
class TwoBodies : public WThread, public WThread1 {
 public:
  ~TwoBodies() override {
    WThread::Join();
    WThread1::Join();
  }
  std::atomic<bool> first{false}, second{false};

 protected:
  void ThreadMain(const WThread::StopFlag*) override { first = true; }
  void ThreadMain(const WThread1::StopFlag*) override { second = true; }
};

TEST(WThread, StopAndWaitOnANeverStartedWorkerReturnsAtOnce) {
  LoopingWorker worker;
  const auto start = std::chrono::steady_clock::now();
  worker.StopAndWait();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 50ms);
  EXPECT_FALSE(worker.IsRunning());
}

TEST(WThread, StopAndWaitOnAReturnedBodyReturnsAtOnce) {
  OneShotWorker worker;
  worker.StartThread();
  while (worker.IsRunning()) std::this_thread::sleep_for(1ms);
  // The clock starts once the body has returned, so only StopAndWait is timed.
  const auto start = std::chrono::steady_clock::now();
  worker.StopAndWait();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 50ms);
}

TEST(WThread, StopAndWaitEndsALoopingBody) {
  LoopingWorker worker;
  worker.StartThread();
  EXPECT_TRUE(worker.IsRunning());
  while (worker.passes < 2) std::this_thread::sleep_for(1ms);
  worker.StopAndWait();
  EXPECT_FALSE(worker.IsRunning());
  const int passes = worker.passes;
  // Longer than two passes of 20 ms, so a body still running would raise the count.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(worker.passes, passes);
}

TEST(WThread, OneObjectRunsTwoDifferentBodies) {
  TwoBodies both;
  both.WThread::StartThread();
  both.WThread1::StartThread();
  both.WThread::StopAndWait();
  both.WThread1::StopAndWait();
  EXPECT_TRUE(both.first);
  EXPECT_TRUE(both.second);
}

}  // namespace
