// The network monitor: which changes of the network reach the session watch.
#include "ui/network_monitor.h"

#include "tests/ui/window_fixture.h"

namespace {

using Reachability = QNetworkInformation::Reachability;
using Medium = QNetworkInformation::TransportMedium;

TEST(NetworkMonitor, TheReturnOfTheNetworkAndANewTransportAreReported) {
  // Counts the monitor's callbacks; the lambda holds a reference to it, so it is declared before
  // the monitor and outlives it.
  int changes = 0;
  // The test plays the backend; the machine's own is not loaded.
  NetworkMonitor monitor([&changes] { ++changes; }, false);
  // Start from a known network.
  monitor.ReachabilityChanged(Reachability::Online);
  monitor.TransportMediumChanged(Medium::Ethernet);
  // Drops whatever the starting reports counted, so the totals in the table begin at zero.
  changes = 0;

  // The steps run in order on one monitor, each from the state the last one left. WiFi arrives
  // while the network is lost and is not reported, but it must be remembered: the same WiFi after
  // the return leaves the total at 1.
  const struct {
    const char* step;
    std::function<void()> change;
    // The running total after the step, not the step's own count.
    int reported;
  } steps[] = {
      {"online again", [&] { monitor.ReachabilityChanged(Reachability::Online); }, 0},
      {"lost", [&] { monitor.ReachabilityChanged(Reachability::Disconnected); }, 0},
      {"a new transport while lost", [&] { monitor.TransportMediumChanged(Medium::WiFi); }, 0},
      {"back", [&] { monitor.ReachabilityChanged(Reachability::Online); }, 1},
      {"the same transport", [&] { monitor.TransportMediumChanged(Medium::WiFi); }, 1},
      {"another transport", [&] { monitor.TransportMediumChanged(Medium::Ethernet); }, 2},
      {"only the local network", [&] { monitor.ReachabilityChanged(Reachability::Local); }, 3},
      {"unknown", [&] { monitor.ReachabilityChanged(Reachability::Unknown); }, 3},
  };
  for (const auto& step : steps) {
    step.change();
    EXPECT_EQ(changes, step.reported) << step.step;
  }
}

TEST_F(WindowTest, ANetworkChangeReachesTheSessionWatch) {
  Open();
  ASSERT_NE(window->Network(), nullptr);
  // The loss comes first so that Online is a return; of the two changes only the return counts,
  // hence 1.
  window->Network()->ReachabilityChanged(Reachability::Disconnected);
  window->Network()->ReachabilityChanged(Reachability::Online);
  EXPECT_EQ(backEnd->networkChanges, 1);
}

}  // namespace
