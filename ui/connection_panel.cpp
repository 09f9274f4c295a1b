#include "ui/connection_panel.h"

#include <QFormLayout>
#include <QLabel>

#include "provisioning/channel_selection.h"
#include "widgets/look.h"

namespace {

constexpr int kRefreshMs = 500;
constexpr int32_t kFrameMs = 10;  // milliseconds of speech in one coded frame
constexpr int32_t kCodedFrameBytes = 10;

std::string Milliseconds(int64_t ms) {
  return ms < 0 ? "not known" : std::to_string(ms) + " ms";
}

// "relay 2, TCP" for a channel id.
std::string ChannelName(int32_t id) {
  if (id < 0) return "none";
  const int relay = RelayOfChannel(id);
  const std::string name = "relay " + std::to_string(relay + 1);
  if (id == TcpChannel(relay)) return name + ", TCP";
  if (id == UdpRegistrationChannel(relay)) return name + ", UDP";
  if (id == UdpTestChannel(relay)) return name + ", UDP (test channel)";
  return "channel " + std::to_string(id);
}

std::string ChannelTest(const ConnectionReport& report) {
  switch (report.channelTestState) {
    case kTestRunning:
      return "running";
    case kTestSucceeded:
      return ChannelName(report.mediaChannel) + " in " + Milliseconds(report.channelTestMs);
    case kTestTimedOut:
      return "no answer: voice goes over the registration channel";
    default:
      return "not started";
  }
}

std::string State(int32_t connectionState) {
  switch (connectionState) {
    case kOffline:
      return "offline";
    case kOnline:
      return "online";
    default:
      return "signing in";
  }
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ConnectionRows(const ConnectionReport& report) {
  const bool online = report.connectionState == kOnline;
  const std::string lost =
      report.framesReceived == 0
          ? "0"
          : std::to_string(report.erasedFramesReceived) + " (" +
                std::to_string(report.erasedFramesReceived * 100 / report.framesReceived) + " %)";
  return {
      {"Connection", State(report.connectionState)},
      {"Portal answer", Milliseconds(report.portalAnswerMs)},
      {"Registration",
       online && report.registrationChannel >= 0
           ? ChannelName(report.registrationChannel) + " in " + Milliseconds(report.registrationMs)
           : "none"},
      {"Media channel test", online ? ChannelTest(report) : "not started"},
      {"Keep-alive period",
       online ? std::to_string(report.keepAlivePeriodSeconds) + " s" : "not known"},
      {"Last acknowledgement", report.sinceLastAcknowledgementMs < 0
                                   ? "none yet"
                                   : Milliseconds(report.sinceLastAcknowledgementMs) + " ago"},
      {"Frames sent", std::to_string(report.framesSent)},
      {"Frames received", std::to_string(report.framesReceived)},
      {"Lost frames received", lost},
      {"Receive queue", std::to_string(report.receiveQueueFrames) + " frames (" +
                            std::to_string(report.receiveQueueFrames * kFrameMs) + " ms)"},
      {"Clock drift", report.playout.driftKnown
                          ? (report.playout.driftPpm > 0 ? "+" : "") +
                                std::to_string(report.playout.driftPpm) + " ppm"
                          : "not known yet"},
      {"Frames dropped / stretched", std::to_string(report.playout.framesDropped) + " / " +
                                         std::to_string(report.playout.framesStretched)},
      {"Voice bundle", report.bundleSize <= 0
                           ? "not known"
                           : std::to_string(report.bundleSize) + " bytes (" +
                                 std::to_string(report.bundleSize / kCodedFrameBytes * kFrameMs) +
                                 " ms)"},
  };
}

ConnectionPanel::ConnectionPanel(std::function<ConnectionReport()> source, QWidget* parent)
    : QDialog(parent), source_(std::move(source)) {
  UseCorvaneLook();
  setObjectName(QStringLiteral("connectionPanel"));
  setWindowTitle(QStringLiteral("Connection"));
  auto* form = new QFormLayout(this);
  for (const auto& [label, value] : ConnectionRows(ConnectionReport{})) {
    auto* shown = new QLabel(QString::fromStdString(value), this);
    shown->setObjectName(QString::fromStdString(label));
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QString::fromStdString(label), shown);
    values_.push_back(shown);
  }
  refresh_.setInterval(kRefreshMs);
  connect(&refresh_, &QTimer::timeout, this, &ConnectionPanel::Refresh);
}

void ConnectionPanel::Refresh() {
  const auto rows = ConnectionRows(source_());
  for (size_t i = 0; i < rows.size() && i < values_.size(); ++i) {
    values_[i]->setText(QString::fromStdString(rows[i].second));
  }
}

void ConnectionPanel::showEvent(QShowEvent* event) {
  Refresh();
  refresh_.start();
  QDialog::showEvent(event);
}

void ConnectionPanel::hideEvent(QHideEvent* event) {
  refresh_.stop();
  QDialog::hideEvent(event);
}
