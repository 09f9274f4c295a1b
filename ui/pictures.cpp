#include "ui/pictures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <memory>

#include "widgets/look.h"

namespace {

// An icon drawn from its SVG at every size asked for.
class SvgPicture final : public QIconEngine {
 public:
  explicit SvgPicture(QString path) : path_(std::move(path)), renderer_(path_) {}

  QIconEngine* clone() const override { return new SvgPicture(path_); }
  QString key() const override { return QStringLiteral("corvane-svg"); }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  // size is in device pixels: QIcon::pixmap has multiplied it by scale already.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
    QPixmap drawn(renderer_.defaultSize().scaled(size, Qt::KeepAspectRatio));
    if (drawn.isNull()) return drawn;
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    renderer_.render(&painter);
    painter.end();
    drawn.setDevicePixelRatio(scale);
    if (mode == QIcon::Disabled) {
      QStyleOption option;
      drawn = QApplication::style()->generatedIconPixmap(mode, drawn, &option);
    }
    return drawn;
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    return renderer_.defaultSize().scaled(size, Qt::KeepAspectRatio);
  }

 private:
  QString path_;
  QSvgRenderer renderer_;
};

const char* LookOf(int number) {
  switch (number) {
    case kCallPicture:
      return "call";
    case kHangUpPicture:
      return "hangup";
    case 167:
      return "save";
    case 169:
      return "erase";
    case 148:
    case 152:
    case 153:
    case 155:
    case 176:
    case 179:
      return "tool";
    default:
      return "key";
  }
}

// Keeps a button's icon as large as the button less its frame, so the picture grows with the
// window. The size follows the button's whole size, never its contents rectangle, which the
// focused key's wider border narrows: the focused key and the others draw the same picture. The
// button's size comes from the layout alone (SetPicture), so a larger icon never asks for a
// larger button. Up to three times the least size.
class PictureFitter final : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) Fit(*static_cast<QAbstractButton*>(watched));
    return false;
  }

  static void Fit(QAbstractButton& button) {
    QSize inside = button.size() - kPictureFrame;
    const QSize least = button.minimumSize() - kPictureFrame;
    if (least.isValid() && !least.isEmpty()) inside = inside.boundedTo(least * 3);
    if (inside.isValid() && button.iconSize() != inside) button.setIconSize(inside);
  }
};

}  // namespace

void LoadWindowResources() {
  // The macro declares a function, so it must stay outside any namespace.
  Q_INIT_RESOURCE(corvane);
}

QIcon PictureIcon(int number) {
  return QIcon(new SvgPicture(QStringLiteral(":/pictures/%1.svg").arg(number)));
}

void SetPicture(QAbstractButton& button, int number) {
  const QVariant shown = button.property("picture");
  if (shown.isValid() && shown.toInt() == number) return;
  button.setIcon(PictureIcon(number));
  const bool known = shown.isValid();
  button.setProperty("picture", number);
  button.setProperty("look", LookOf(number));
  if (known) {
    Restyle(button);
    return;
  }
  // The layout alone sizes the button; its picture then fills it.
  QSizePolicy policy = button.sizePolicy();
  policy.setHorizontalPolicy(QSizePolicy::Ignored);
  if (button.minimumHeight() != button.maximumHeight()) {
    policy.setVerticalPolicy(QSizePolicy::Ignored);
  }
  button.setSizePolicy(policy);
  button.installEventFilter(new PictureFitter(&button));
  PictureFitter::Fit(button);
}
