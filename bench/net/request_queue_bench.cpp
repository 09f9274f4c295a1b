// The cost of the poller's request queue with its byte area near the 100000-byte limit: what
// posting, cancelling and one dispatch walk take when the queue is as long as it can get.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "net/request_queue.h"

namespace {

constexpr uint16_t kSend = 3;
constexpr int kPayloadLength = 86;  // entries of 100 bytes, about a relay text message
constexpr int kEntries = 990;       // 99000 bytes in use
constexpr uint32_t kLater = 1000000;

// A queue of kEntries distinct (id, tag) pairs, none of them due before kLater.
void FillNearLimit(RequestQueue& queue) {
  static const uint8_t payload[kPayloadLength] = {};
  for (int i = 0; i < kEntries; ++i) {
    queue.Post(i % 64, kSend, i / 64, payload, kPayloadLength, kLater);
  }
}

void BM_PostThenCancelAtTheEnd(benchmark::State& state) {
  RequestQueue queue;
  FillNearLimit(queue);
  const uint8_t payload[kPayloadLength] = {};
  for (auto _ : state) {
    queue.Post(1000, kSend, 99, payload, kPayloadLength, kLater);
    queue.Cancel(1000, 99);
  }
  benchmark::DoNotOptimize(queue.UsedLength());
}
BENCHMARK(BM_PostThenCancelAtTheEnd);

void BM_CancelTheOldestThenRepost(benchmark::State& state) {
  RequestQueue queue;
  FillNearLimit(queue);
  const uint8_t payload[kPayloadLength] = {};
  int next = 0;
  for (auto _ : state) {
    const int id = next % 64;
    const int tag = next / 64;
    queue.Cancel(id, tag);
    queue.Post(id, kSend, tag, payload, kPayloadLength, kLater);
    next = (next + 1) % kEntries;
  }
  benchmark::DoNotOptimize(queue.UsedLength());
}
BENCHMARK(BM_CancelTheOldestThenRepost);

void BM_CancelByTagOfEveryId(benchmark::State& state) {
  RequestQueue queue;
  FillNearLimit(queue);
  const uint8_t payload[kPayloadLength] = {};
  for (auto _ : state) {
    queue.Cancel(-1, 3);
    state.PauseTiming();
    for (int id = 0; id < 64; ++id) queue.Post(id, kSend, 3, payload, kPayloadLength, kLater);
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(queue.UsedLength());
}
BENCHMARK(BM_CancelByTagOfEveryId);

void BM_DispatchWalkNothingDue(benchmark::State& state) {
  RequestQueue queue;
  FillNearLimit(queue);
  int handled = 0;
  for (auto _ : state) {
    queue.Walk(0, [&](const QueuedRequest&) {
      ++handled;
      return RequestQueue::Step::Keep;
    });
  }
  benchmark::DoNotOptimize(handled);
}
BENCHMARK(BM_DispatchWalkNothingDue);

void BM_DispatchWalkAllWaiting(benchmark::State& state) {
  RequestQueue queue;
  FillNearLimit(queue);
  int handled = 0;
  for (auto _ : state) {
    queue.Walk(kLater, [&](const QueuedRequest& entry) {
      handled += entry.payloadLength;
      return RequestQueue::Step::Keep;
    });
  }
  benchmark::DoNotOptimize(handled);
}
BENCHMARK(BM_DispatchWalkAllWaiting);

void BM_DispatchOneDueAmongWaiting(benchmark::State& state) {
  RequestQueue queue;
  FillNearLimit(queue);
  queue.Cancel(0, 0);
  const uint8_t payload[kPayloadLength] = {};
  for (auto _ : state) {
    queue.Post(2000, kSend, 1, payload, kPayloadLength, 0);
    queue.Walk(0, [](const QueuedRequest&) { return RequestQueue::Step::Remove; });
  }
  benchmark::DoNotOptimize(queue.UsedLength());
}
BENCHMARK(BM_DispatchOneDueAmongWaiting);

}  // namespace

BENCHMARK_MAIN();
