// Answers to modal dialogs for tests on Qt's offscreen platform, run from inside the event loop
// of the dialog they answer.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

// Runs answer on the next modal widget that shows other than notThis, from the event loop
// that shows it. Call before the action that opens it.
inline void WhenModalOpens(std::function<void(QWidget*)> answer, QWidget* notThis = nullptr) {
  auto* poll = new QTimer;
  poll->setInterval(5);
  QPointer<QWidget> skip(notThis);
  QObject::connect(poll, &QTimer::timeout, [poll, answer = std::move(answer), skip, notThis] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || (notThis && modal == skip.data())) return;
    poll->stop();
    poll->deleteLater();
    answer(modal);
  });
  poll->start();
}
