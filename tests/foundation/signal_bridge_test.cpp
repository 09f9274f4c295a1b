#include "foundation/signal_bridge.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

TEST(SignalBridge, FirstSignalIsReportedSecondEndsTheProcess) {
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    SignalBridge bridge;
    ASSERT_TRUE(bridge.Installed());
    EXPECT_FALSE(bridge.Raised());
    raise(number);
    EXPECT_TRUE(bridge.Raised()) << number;
  }
  EXPECT_EXIT(
      {
        SignalBridge bridge;
        raise(SIGTERM);
        raise(SIGTERM);
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "");
}

TEST(SignalBridge, ASignalEndsTheCallItInterruptsOrRestartsItAsAsked) {
  for (const auto calls : {SignalBridge::Calls::kInterrupt, SignalBridge::Calls::kRestart}) {
    const bool restart = calls == SignalBridge::Calls::kRestart;
    SignalBridge bridge(calls);
    ASSERT_TRUE(bridge.Installed());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t readerId = gettid();
    const pthread_t reader = pthread_self();
    std::atomic<bool> returned{false};
    std::thread sender([&] {
      // The signal goes once the reader waits in read(), so that it lands in that call.
      const std::string state = "/proc/self/task/" + std::to_string(readerId) + "/syscall";
      const std::string inRead = std::to_string(SYS_read) + " ";
      for (std::string line; !line.starts_with(inRead);) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::ifstream in(state);
        std::getline(in, line);
      }
      pthread_kill(reader, SIGTERM);
      // ThreadSanitizer runs the handler only once the restarted call returns: the byte
      // below ends it there, after a while.
      for (int i = 0; i < 2000 && !bridge.Raised(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // An interrupted read returns by itself; a restarted one waits for this byte (and so
      // would a wrongly restarted one, which the test then sees).
      for (int i = 0; !restart && i < 1000 && !returned; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!returned) {
        EXPECT_EQ(write(fds[1], "x", 1), 1);
      }
    });
    char byte = 0;
    const ssize_t got = read(fds[0], &byte, 1);
    const int error = errno;
    returned = true;
    sender.join();
    if (restart) {
      EXPECT_EQ(got, 1) << "restarted";
    } else {
      EXPECT_EQ(got, -1);
      EXPECT_EQ(error, EINTR);
    }
    EXPECT_TRUE(bridge.Raised());
    close(fds[0]);
    close(fds[1]);
  }
}

}  // namespace
