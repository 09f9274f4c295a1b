/*
 * Turns a connection report into rows of text and keeps them current in a dialog. ConnectionRows
 * formats a report through the small helpers above it. The constructor runs it on a default report
 * to create one value label per row, and Refresh runs it on the live report and writes the new
 * values by position. Row order and count must therefore not depend on the report's contents. The
 * timer ticks only between showEvent and hideEvent.
 */
#include "ui/connection_panel.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>

#include "provisioning/channel_selection.h"
#include "widgets/look.h"

namespace {

constexpr int kRefreshMs = 500;
constexpr int32_t kFrameMs = 10;  // milliseconds of speech in one coded frame
// Divides a bundle's size into frames: 60 bytes are 6 frames, shown as 60 ms.
constexpr int32_t kCodedFrameBytes = 10;

// The panel's words in the user's language; the rows' labels stay English as the rows' keys and
// are translated where the panel shows them.
std::string T(const char* english) {
  // The context must equal the one in the QT_TRANSLATE_NOOP marks, or the lookup fails and the
  // English text comes back.
  return QCoreApplication::translate("ConnectionPanel", english).toStdString();
}

// A text of the panel with its values (%1, %2) put in.
std::string T(const char* english, const std::string& first, const std::string& second = {}) {
  QString text = QCoreApplication::translate("ConnectionPanel", english);
  // Both values go into a single arg call, so a "%1" or "%2" inside the first value is not
  // mistaken for a place to fill. An empty second value counts as not given.
  text = second.empty() ? text.arg(QString::fromStdString(first))
                        : text.arg(QString::fromStdString(first), QString::fromStdString(second));
  return text.toStdString();
}

// A negative time means no measurement; zero is a real value and reads "0 ms".
std::string Milliseconds(int64_t ms) {
  return ms < 0 ? T(QT_TRANSLATE_NOOP("ConnectionPanel", "not known"))
                : T(QT_TRANSLATE_NOOP("ConnectionPanel", "%1 ms"), std::to_string(ms));
}

// "relay 2, TCP" for a channel id.
std::string ChannelName(int32_t id) {
  if (id < 0) return T(QT_TRANSLATE_NOOP("ConnectionPanel", "none"));
  // Relays count from 0 inside and from 1 on screen, so relay 1 is shown as "relay 2". An id that
  // matches none of its relay's three channels falls through to the plain channel number.
  const int relay = RelayOfChannel(id);
  const std::string number = std::to_string(relay + 1);
  if (id == TcpChannel(relay))
    return T(QT_TRANSLATE_NOOP("ConnectionPanel", "relay %1, TCP"), number);
  if (id == UdpRegistrationChannel(relay)) {
    return T(QT_TRANSLATE_NOOP("ConnectionPanel", "relay %1, UDP"), number);
  }
  if (id == UdpTestChannel(relay)) {
    return T(QT_TRANSLATE_NOOP("ConnectionPanel", "relay %1, UDP (test channel)"), number);
  }
  return T(QT_TRANSLATE_NOOP("ConnectionPanel", "channel %1"), std::to_string(id));
}

// "relay 2, TCP" with 35 gives "relay 2, TCP in 35 ms".
std::string Within(const std::string& channel, int64_t ms) {
  return T(QT_TRANSLATE_NOOP("ConnectionPanel", "%1 in %2"), channel, Milliseconds(ms));
}

std::string ChannelTest(const ConnectionReport& report) {
  switch (report.channelTestState) {
    case kTestRunning:
      return T(QT_TRANSLATE_NOOP("ConnectionPanel", "running"));
    case kTestSucceeded:
      return Within(ChannelName(report.mediaChannel), report.channelTestMs);
    case kTestTimedOut:
      return T(QT_TRANSLATE_NOOP("ConnectionPanel",
                                 "no answer: voice goes over the registration channel"));
    // States without a case of their own also read as not started.
    default:
      return T(QT_TRANSLATE_NOOP("ConnectionPanel", "not started"));
  }
}

std::string State(int32_t connectionState) {
  switch (connectionState) {
    case kOffline:
      return T(QT_TRANSLATE_NOOP("ConnectionPanel", "offline"));
    case kOnline:
      return T(QT_TRANSLATE_NOOP("ConnectionPanel", "online"));
    // Whatever is neither offline nor online reads as signing in.
    default:
      return T(QT_TRANSLATE_NOOP("ConnectionPanel", "signing in"));
  }
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ConnectionRows(const ConnectionReport& report) {
  // Gates the registration, channel test and keep-alive rows, so values left in the report while
  // not online are not shown as current.
  const bool online = report.connectionState == kOnline;
  // The zero check avoids a division by zero. The percentage is rounded down: 3 erased of 200
  // received gives 300 / 200, shown as "3 (1 %)".
  const std::string lost =
      report.framesReceived == 0
          ? "0"
          : std::to_string(report.erasedFramesReceived) + " (" +
                std::to_string(report.erasedFramesReceived * 100 / report.framesReceived) + " %)";
  // The labels are only marked for translation here, while the values are already translated. A
  // positive drift gets its plus sign by hand, since to_string writes only the minus. The bundle's
  // time counts whole frames because the division comes first: 25 bytes give 2 frames and 20 ms.
  return {
      {QT_TRANSLATE_NOOP("ConnectionPanel", "Connection"), State(report.connectionState)},
      {QT_TRANSLATE_NOOP("ConnectionPanel", "Portal answer"), Milliseconds(report.portalAnswerMs)},
      {QT_TRANSLATE_NOOP("ConnectionPanel", "Registration"),
       online && report.registrationChannel >= 0
           ? Within(ChannelName(report.registrationChannel), report.registrationMs)
           : T(QT_TRANSLATE_NOOP("ConnectionPanel", "none"))},
      {QT_TRANSLATE_NOOP("ConnectionPanel", "Media channel test"),
       online ? ChannelTest(report) : T(QT_TRANSLATE_NOOP("ConnectionPanel", "not started"))},
      {QT_TRANSLATE_NOOP("ConnectionPanel", "Keep-alive period"),
       online ? T(QT_TRANSLATE_NOOP("ConnectionPanel", "%1 s"),
                  std::to_string(report.keepAlivePeriodSeconds))
              : T(QT_TRANSLATE_NOOP("ConnectionPanel", "not known"))},
      {QT_TRANSLATE_NOOP("ConnectionPanel", "Last acknowledgement"),
       report.sinceLastAcknowledgementMs < 0 ? T(QT_TRANSLATE_NOOP("ConnectionPanel", "none yet"))
                                             : T(QT_TRANSLATE_NOOP("ConnectionPanel", "%1 ago"),
                                                 Milliseconds(report.sinceLastAcknowledgementMs))},
      {QT_TRANSLATE_NOOP("ConnectionPanel", "Frames sent"), std::to_string(report.framesSent)},
      {QT_TRANSLATE_NOOP("ConnectionPanel", "Frames received"),
       std::to_string(report.framesReceived)},
      {QT_TRANSLATE_NOOP("ConnectionPanel", "Lost frames received"), lost},
      {QT_TRANSLATE_NOOP("ConnectionPanel", "Receive queue"),
       T(QT_TRANSLATE_NOOP("ConnectionPanel", "%1 frames (%2 ms)"),
         std::to_string(report.receiveQueueFrames),
         std::to_string(report.receiveQueueFrames * kFrameMs))},
      {QT_TRANSLATE_NOOP("ConnectionPanel", "Clock drift"),
       report.playout.driftKnown
           ? T(QT_TRANSLATE_NOOP("ConnectionPanel", "%1 ppm"),
               (report.playout.driftPpm > 0 ? "+" : "") + std::to_string(report.playout.driftPpm))
           : T(QT_TRANSLATE_NOOP("ConnectionPanel", "not known yet"))},
      {QT_TRANSLATE_NOOP("ConnectionPanel", "Frames dropped / stretched"),
       std::to_string(report.playout.framesDropped) + " / " +
           std::to_string(report.playout.framesStretched)},
      {QT_TRANSLATE_NOOP("ConnectionPanel", "Voice bundle"),
       report.bundleSize <= 0 ? T(QT_TRANSLATE_NOOP("ConnectionPanel", "not known"))
                              : T(QT_TRANSLATE_NOOP("ConnectionPanel", "%1 bytes (%2 ms)"),
                                  std::to_string(report.bundleSize),
                                  std::to_string(report.bundleSize / kCodedFrameBytes * kFrameMs))},
  };
}

ConnectionPanel::ConnectionPanel(std::function<ConnectionReport()> source, QWidget* parent)
    : QDialog(parent), source_(std::move(source)) {
  UseCorvaneLook();
  setObjectName(QStringLiteral("connectionPanel"));
  setWindowTitle(tr("Connection"));
  auto* form = new QFormLayout(this);
  // The source is not called here; the default report only supplies the labels and starting
  // values.
  for (const auto& [label, value] : ConnectionRows(ConnectionReport{})) {
    auto* shown = new QLabel(QString::fromStdString(value), this);
    // The name is the untranslated label, so a value can be found by the same key in any language.
    shown->setObjectName(QString::fromStdString(label));
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A heading, not a buddy: the values are read, never edited.
    form->addRow(new QLabel(QCoreApplication::translate("ConnectionPanel", label.c_str()), this),
                 shown);
    // Kept in row order for Refresh. The dialog is the labels' parent and deletes them, so these
    // pointers own nothing.
    values_.push_back(shown);
  }
  refresh_.setInterval(kRefreshMs);
  connect(&refresh_, &QTimer::timeout, this, &ConnectionPanel::Refresh);
}

void ConnectionPanel::Refresh() {
  const auto rows = ConnectionRows(source_());
  // Values are matched to labels by index, and the double bound keeps both vectors within range if
  // their lengths ever differ.
  for (size_t i = 0; i < rows.size() && i < values_.size(); ++i) {
    values_[i]->setText(QString::fromStdString(rows[i].second));
  }
}

void ConnectionPanel::showEvent(QShowEvent* event) {
  // Refreshing before the timer starts spares the user up to 500 ms of old values, since the first
  // tick comes a full interval later.
  Refresh();
  refresh_.start();
  QDialog::showEvent(event);
}

void ConnectionPanel::hideEvent(QHideEvent* event) {
  refresh_.stop();
  QDialog::hideEvent(event);
}
