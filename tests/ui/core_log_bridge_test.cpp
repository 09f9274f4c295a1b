// The core's log in the window's Qt logging: each core category as its corvane.* Qt category, at
// its level, with the line's text; CORVANE_LOG still decides what is written.
#include "ui/core_log_bridge.h"

#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>
#include <vector>

#include "foundation/core_log.h"

namespace {

struct QtLine {
  QtMsgType type;
  QString category;
  QString text;
};
std::vector<QtLine> lines;

void Catch(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  lines.push_back({type, QString::fromUtf8(context.category), text});
}

TEST(CoreLogBridge, CoreLinesComeUnderTheirQtCategoryAtTheirLevel) {
  lines.clear();
  const QtMessageHandler before = qInstallMessageHandler(&Catch);
  InstallCoreLogBridge();
  ConfigureLog("agent=info,store=warning");
  CORVANE_LOG(kAgent, kDebug, "not written");
  CORVANE_LOG(kAgent, kInfo, "connection %s -> %s", "Offline", "Starting");
  CORVANE_LOG(kStore, kWarning, "refused to read: %s", "contact.txt");
  qInstallMessageHandler(before);
  SetLogSink(nullptr);
  ConfigureLog("all=warning");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].type, QtInfoMsg);
  EXPECT_EQ(lines[0].category, "corvane.agent");
  EXPECT_EQ(lines[0].text, "connection Offline -> Starting");
  EXPECT_EQ(lines[1].type, QtWarningMsg);
  EXPECT_EQ(lines[1].category, "corvane.store");
  EXPECT_EQ(lines[1].text, "refused to read: contact.txt");
}

}  // namespace
