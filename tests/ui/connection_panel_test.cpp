// The connection panel: its lines for a report, and the window's "Connection" opening it.
#include "ui/connection_panel.h"

#include "provisioning/channel_selection.h"
#include "tests/ui/window_fixture.h"

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// Checks the connection panel, first as plain rows made from a report and then as a window fed by
// the fake agent. This sample report describes a call in good order, and the tests copy it and
// change single fields to reach other wordings. Rows are checked by position as well as by name,
// so their order is part of what is tested.
ConnectionReport Registered() {
  ConnectionReport report;
  report.connectionState = kOnline;
  report.portalAnswerMs = 120;
  report.registrationChannel = TcpChannel(1);
  report.registrationMs = 40;
  report.channelTestState = kTestSucceeded;
  report.mediaChannel = UdpTestChannel(2);
  report.channelTestMs = 30;
  report.keepAlivePeriodSeconds = 30;
  report.sinceLastAcknowledgementMs = 5030;
  report.framesSent = 250;
  report.framesReceived = 200;
  report.erasedFramesReceived = 3;
  report.receiveQueueFrames = 12;
  report.playout = {true, 310, 4, 1};
  report.bundleSize = 200;
  return report;
}

TEST(ConnectionRows, NameTheWinnersTheirTimesAndTheCallsFrames) {
  // Channels count from 0 but relays are shown from 1, so TcpChannel(1) reads "relay 2". Twelve
  // queued frames read as 120 ms, 10 ms each, and 3 lost frames beside 200 received show as a
  // whole 1 %.
  EXPECT_EQ(ConnectionRows(Registered()),
            (Rows{
                {"Connection", "online"},
                {"Portal answer", "120 ms"},
                {"Registration", "relay 2, TCP in 40 ms"},
                {"Media channel test", "relay 3, UDP (test channel) in 30 ms"},
                {"Keep-alive period", "30 s"},
                {"Last acknowledgement", "5030 ms ago"},
                {"Frames sent", "250"},
                {"Frames received", "200"},
                {"Lost frames received", "3 (1 %)"},
                {"Receive queue", "12 frames (120 ms)"},
                {"Clock drift", "+310 ppm"},
                {"Frames dropped / stretched", "4 / 1"},
                {"Voice bundle", "200 bytes (200 ms)"},
            }));
  ConnectionReport udp = Registered();
  udp.registrationChannel = UdpRegistrationChannel(0);
  // The media channel and its 30 ms are still set in this copy; the timed-out state must win over
  // them.
  udp.channelTestState = kTestTimedOut;
  const Rows rows = ConnectionRows(udp);
  EXPECT_EQ(rows[2].second, "relay 1, UDP in 40 ms");
  EXPECT_EQ(rows[3].second, "no answer: voice goes over the registration channel");

  // A default report has no frames, so the lost row shows a bare 0 with no percentage, and
  // unmeasured values get words instead of zeros.
  const Rows offline = ConnectionRows(ConnectionReport{});
  EXPECT_EQ(offline[0].second, "offline");
  EXPECT_EQ(offline[1].second, "not known");
  EXPECT_EQ(offline[2].second, "none");
  EXPECT_EQ(offline[3].second, "not started");
  EXPECT_EQ(offline[4].second, "not known");
  EXPECT_EQ(offline[5].second, "none yet");
  EXPECT_EQ(offline[8].second, "0");
  EXPECT_EQ(offline[9].second, "0 frames (0 ms)");
  EXPECT_EQ(offline[10].second, "not known yet") << "too little of a call seen for a drift";
  EXPECT_EQ(offline[11].second, "0 / 0");
  EXPECT_EQ(offline[12].second, "not known");
  ConnectionReport slow = Registered();
  // Drift carries its sign both ways: 310 reads "+310 ppm" and -280 reads "-280 ppm".
  slow.playout.driftPpm = -280;
  EXPECT_EQ(ConnectionRows(slow)[10].second, "-280 ppm");
}

TEST_F(WindowTest, DialerConnectionOpensOnePanelThatFollowsTheAgent) {
  Open();
  Agent().SetConnection(Registered());
  Control<QAction>("connectionAction")->trigger();
  auto* panel = window->findChild<ConnectionPanel*>("connectionPanel");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->windowTitle(), "Connection");
  // Each value label carries its row's name as object name, which is how the panel's texts are
  // found here.
  auto* registration = panel->findChild<QLabel*>("Registration");
  ASSERT_NE(registration, nullptr);
  EXPECT_EQ(registration->text(), "relay 2, TCP in 40 ms");

  ConnectionReport later = Registered();
  later.framesSent = 300;
  Agent().SetConnection(later);
  auto* sent = panel->findChild<QLabel*>("Frames sent");
  // Nothing tells the panel about the new report, so it must fetch it by itself while the event
  // loop runs, within five seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return sent->text() == "300"; }, 5000));

  // A second trigger must reuse the panel that is already a child of the window, not add another.
  Control<QAction>("connectionAction")->trigger();
  EXPECT_EQ(window->findChildren<ConnectionPanel*>().size(), 1);
}

}  // namespace
