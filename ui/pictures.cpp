#include "ui/pictures.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

void LoadWindowResources() {
  Q_INIT_RESOURCE(corvane);
}

QIcon PictureIcon(int number, const QSize& size) {
  QSvgRenderer renderer(QStringLiteral(":/pictures/%1.svg").arg(number));
  QPixmap pixmap(size * 2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  painter.end();
  pixmap.setDevicePixelRatio(2.0);
  return QIcon(pixmap);
}

void SetPicture(QAbstractButton& button, int number) {
  button.setIcon(PictureIcon(number, button.iconSize()));
  button.setProperty("picture", number);
}
