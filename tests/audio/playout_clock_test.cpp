#include "audio/playout_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct Outcome {
  PlayoutReport report;
  int firstFloor = 0;  // the backlog's floor over the call's first 10 s, in samples
  int lastFloor = 0;   // and over its last 10 s
};

// A call of the given minutes: bundles of 20 frames arrive every 200 ms of the far end's clock,
// which runs ppm faster than the speaker's, each late by up to jitterMs; the speaker plays 80
// samples every 10 ms; the clock looks at every pass, and its corrections change the backlog.
Outcome Call(int minutes, int ppm, int jitterMs) {
  PlayoutClock clock;
  clock.Reset();
  std::mt19937 random(11);
  std::uniform_int_distribution<int> late(0, jitterMs);
  const int64_t end = int64_t{minutes} * 60000;
  const double bundleMs = 200.0 / (1 + ppm * 1e-6);
  double nextBundle = 0;
  int64_t backlog = 0;
  int64_t silence = 0;
  int pending = 0;
  std::vector<double> arrivals;
  Outcome outcome;
  int floor = 1 << 30;
  for (int64_t ms = 0; ms < end; ms += 10) {
    while (nextBundle <= ms) {
      arrivals.push_back(nextBundle + late(random));
      nextBundle += bundleMs;
    }
    std::sort(arrivals.begin(), arrivals.end());
    int arrived = 0;
    while (!arrivals.empty() && arrivals.front() <= ms) {
      arrived += 20 * PlayoutClock::kFrameSamples;
      arrivals.erase(arrivals.begin());
    }
    // The speaker plays 10 ms; what the backlog lacks it plays as silence.
    silence += std::max<int64_t>(PlayoutClock::kFrameSamples - backlog, 0);
    backlog = std::max<int64_t>(backlog - PlayoutClock::kFrameSamples, 0);
    clock.Observe(ms, static_cast<int>(backlog), silence);
    backlog += arrived;
    if (clock.Correction() != 0 && backlog >= 2 * PlayoutClock::kFrameSamples) {
      pending = clock.Correction();
      backlog += pending * PlayoutClock::kFrameSamples;
      clock.Applied(pending);
    }
    if (ms >= 2000) floor = std::min<int>(floor, static_cast<int>(backlog));
    if (ms == 12000) outcome.firstFloor = floor;
    if ((end - ms) % 10000 == 0) floor = 1 << 30;
  }
  outcome.lastFloor = floor;
  outcome.report = clock.Report();
  return outcome;
}

TEST(PlayoutClock, FollowsTheFarEndsClockWithinTwentyMillisecondsOfTheCallsStart) {
  struct Case {
    int ppm;
    int jitterMs;
  };
  const Case cases[] = {{0, 0},    {0, 60},    {300, 0},  {300, 60},
                        {-300, 0}, {-300, 60}, {600, 30}, {-600, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ppm << " ppm, jitter " << c.jitterMs << " ms");
    const Outcome o = Call(30, c.ppm, c.jitterMs);
    ASSERT_TRUE(o.report.driftKnown);
    EXPECT_NEAR(o.report.driftPpm, c.ppm, 30);
    // What the drift asks for over 30 minutes, in frames, either way; the start may stretch
    // twice to leave 20 ms for the jitter.
    const double needed = std::abs(c.ppm) * 1e-6 * 30 * 60 * 100;
    EXPECT_NEAR(o.report.framesDropped, c.ppm > 0 ? needed : 0, 4);
    EXPECT_NEAR(o.report.framesStretched, c.ppm < 0 ? needed : 0, 4);
    EXPECT_LE(std::abs(o.lastFloor - o.firstFloor), 160) << "added delay, in samples";
  }
}

TEST(PlayoutClock, ResetStartsANewCallFromNothing) {
  PlayoutClock clock;
  for (int64_t ms = 0; ms < 60000; ms += 10) clock.Observe(ms, static_cast<int>(ms / 10), 0);
  ASSERT_TRUE(clock.Report().driftKnown);
  clock.Reset();
  EXPECT_EQ(clock.Report(), PlayoutReport{});
  EXPECT_EQ(clock.Correction(), 0);

  for (int64_t ms = 0; ms < 60000; ms += 10) clock.Observe(ms, static_cast<int>(ms / 10), 0);
  ASSERT_TRUE(clock.Report().driftKnown);
  clock.RequestReset();
  clock.Observe(60000, 0, 0);
  EXPECT_FALSE(clock.Report().driftKnown) << "a reset asked for from afar comes with the next look";
}

TEST(CorrectBlock, DropsOrRepeatsTheQuietestFrameAndNothingElse) {
  // Frames of level 5, 1, 9 (a frame's samples all hold its level); capacity 4 frames.
  struct Case {
    int frames;
    int correction;
    bool done;
    std::vector<int> levels;  // the frames' levels afterwards
  };
  const Case cases[] = {
      {3, -1, true, {5, 9}}, {3, 1, true, {5, 1, 1, 9}}, {1, -1, false, {5}},
      {1, 1, true, {5, 5}},  {0, 1, false, {}},          {3, 0, false, {5, 1, 9}},
  };
  const int levels[] = {5, 1, 9};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames, correction " << c.correction);
    std::vector<int16_t> samples(4 * PlayoutClock::kFrameSamples, -1);
    for (int f = 0; f < c.frames; ++f) {
      std::fill_n(samples.begin() + f * PlayoutClock::kFrameSamples, PlayoutClock::kFrameSamples,
                  static_cast<int16_t>(levels[f]));
    }
    int count = c.frames * PlayoutClock::kFrameSamples;
    EXPECT_EQ(CorrectBlock(samples.data(), count, static_cast<int>(samples.size()), c.correction),
              c.done);
    ASSERT_EQ(count, static_cast<int>(c.levels.size()) * PlayoutClock::kFrameSamples);
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(samples[i], c.levels[i / PlayoutClock::kFrameSamples]) << "sample " << i;
    }
  }
  std::vector<int16_t> full(2 * PlayoutClock::kFrameSamples, 3);
  int count = static_cast<int>(full.size());
  EXPECT_FALSE(CorrectBlock(full.data(), count, count, 1)) << "no room for a repeat";
}

}  // namespace
