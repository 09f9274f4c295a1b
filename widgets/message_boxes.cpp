#include "widgets/message_boxes.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace {

const QString kTextLabel = QStringLiteral("qt_msgbox_label");
const QString kShownLabel = QStringLiteral("breakableText");

// The box's own label keeps the text as given (the box's text()); a label beside it, in its
// place in the layout, shows the text with its breaks.
QLabel* ShownLabel(QMessageBox& box) {
  auto* own = box.findChild<QLabel*>(kTextLabel);
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (own == nullptr || grid == nullptr) return nullptr;
  auto* shown = box.findChild<QLabel*>(kShownLabel);
  const QString text = BreakableText(own->text());
  if (shown == nullptr) {
    if (text == own->text()) return nullptr;
    const int index = grid->indexOf(own);
    if (index < 0) return nullptr;
    int row = 0, column = 0, rows = 1, columns = 1;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    shown = new QLabel(&box);
    shown->setObjectName(kShownLabel);
    shown->setTextFormat(Qt::PlainText);
    shown->setAlignment(own->alignment());
    shown->setTextInteractionFlags(own->textInteractionFlags());
    shown->setContentsMargins(own->contentsMargins());
    shown->setOpenExternalLinks(false);
    grid->addWidget(shown, row, column, rows, columns);
    own->hide();
  }
  shown->setText(text);
  return shown;
}

void FitWrapped(QMessageBox& box) {
  QLabel* label = ShownLabel(box);
  if (label == nullptr) label = box.findChild<QLabel*>(kTextLabel);
  if (label == nullptr || label->wordWrap()) return;
  const QRect unwrapped = label->fontMetrics().boundingRect(
      QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), Qt::AlignLeft, label->text());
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
    ShownLabel(*box);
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

void ShowTextChange(QMessageBox& box) {
  ShownLabel(box);
  FitWrapped(box);
}
