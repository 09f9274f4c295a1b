/*
 * Gives the main window its accessible window role and tells assistive tools when a label's text
 * changes.
 */
#include "ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

QAccessibleInterface* MainWindowInterface(const QString& key, QObject* object) {
  // Null declines the object, so Qt goes on to other factories; the widget check must come before
  // the static_cast.
  if (key != QLatin1String("CCorvaneDlg1") || !object->isWidgetType()) return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

}  // namespace

void UseWindowAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(MainWindowInterface);
    return true;
  }();
  (void)installed;
}

void ShowAnnounced(QLabel& line, const QString& text) {
  if (line.text() == text) return;
  line.setText(text);
  QAccessibleEvent named(&line, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&named);
  QAccessibleValueChangeEvent valued(&line, text);
  QAccessible::updateAccessibility(&valued);
}
