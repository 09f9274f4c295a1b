#include "widgets/message_boxes.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace {

void FitWrapped(QMessageBox& box) {
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (label == nullptr || label->wordWrap()) return;
  const QFontMetrics metrics = label->fontMetrics();
  const QRect unwrapped = metrics.boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
                                               Qt::AlignLeft, label->text());
  if (unwrapped.width() <= label->contentsRect().width()) return;
  label->setWordWrap(true);
  const QScreen* screen = box.screen();
  const int soft = qMin(screen != nullptr ? screen->availableGeometry().width() / 2 : 500, 500);
  const int width = qMax(box.width(), soft);
  QLayout* layout = box.layout();
  layout->activate();
  const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                 : layout->totalMinimumSize().height();
  box.setFixedSize(width, qMax(height, box.height()));
}

class BreakLongWords final : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box == nullptr) return false;
    const QString shown = BreakableText(box->text());
    if (shown != box->text()) box->setText(shown);
    const QString more = BreakableText(box->informativeText());
    if (more != box->informativeText()) box->setInformativeText(more);
    // The box sizes itself as it is shown; then a text wider than its label wraps, and the box
    // takes the height of the wrapped text.
    QTimer::singleShot(0, box, [box] { FitWrapped(*box); });
    return false;
  }
};

}  // namespace

QString BreakableText(const QString& text) {
  QString shown;
  shown.reserve(text.size() + text.size() / kLongRun);
  int run = 0;       // characters since the last space or mark
  int runStart = 0;  // where the current run began in text
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isSpace() || c == kBreakMark) {
      run = 0;
      runStart = i + 1;
      shown += c;
      continue;
    }
    if (run >= kLongRun) {
      shown += kBreakMark;
      run = 0;
    }
    shown += c;
    ++run;
    // After a '/' of a run that turns out long, a break reads best.
    if (c == QLatin1Char('/') && i + 1 < text.size() && !text[i + 1].isSpace()) {
      int end = runStart;
      while (end < text.size() && !text[end].isSpace()) ++end;
      if (end - runStart > kLongRun) {
        shown += kBreakMark;
        run = 0;
      }
    }
  }
  return shown;
}

void WrapLongWordsInMessageBoxes() {
  static QPointer<BreakLongWords> filter;
  if (filter) return;
  filter = new BreakLongWords(qApp);
  qApp->installEventFilter(filter);
}
