/*
 * Labels lend their text to their buddies, and a factory gives Qt another accessible interface for
 * named, non-editable combo boxes. Qt asks the factory when it first needs a control's interface
 * and then keeps the answer, so a box must have its name before that moment to be read as a
 * NamedDropDown.
 */
#include "widgets/accessible_names.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>

namespace {

// The label as the user reads it, without its mnemonic mark ("&&" is one '&').
QString WithoutMnemonic(const QString& text) {
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // The character after a mark is taken as it stands: "&Name" gives "Name", "A && B" gives "A &
    // B", and a single '&' at the very end is kept.
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

// A named, non-editable drop-down list: its name, its value (the item shown), its list as its
// one child, and "show menu" to open it.
class NamedDropDown final : public QAccessibleWidget {
 public:
  explicit NamedDropDown(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return List()->accessibleName();
    if (kind == QAccessible::Value) return List()->currentText();
    return QAccessibleWidget::text(kind);
  }
  QAccessible::State state() const override {
    QAccessible::State shown = QAccessibleWidget::state();
    shown.expandable = true;
    shown.expanded = List()->view()->isVisible();
    return shown;
  }
  int childCount() const override { return 1; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 ? QAccessible::queryAccessibleInterface(List()->view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr && child->object() == List()->view() ? 0 : -1;
  }
  QStringList actionNames() const override {
    return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == showMenuAction() || action == pressAction()) {
      List()->showPopup();
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  // The constructor accepts only a QComboBox, so this cast holds.
  QComboBox* List() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* NamedDropDownInterface(const QString& key, QObject* object) {
  // Qt offers an object under its own class name and then under those of its base classes, so
  // subclasses of QComboBox arrive here too. Null leaves the object to Qt's other interfaces.
  if (key != QLatin1String("QComboBox")) return nullptr;
  auto* list = qobject_cast<QComboBox*>(object);
  if (list == nullptr || list->isEditable() || list->accessibleName().isEmpty()) return nullptr;
  return new NamedDropDown(list);
}

}  // namespace

void NameControlsByTheirLabels(QWidget& window) {
  // A function's static is initialised once, so further windows do not install the factory again.
  static const bool installed = [] {
    QAccessible::installFactory(NamedDropDownInterface);
    return true;
  }();
  (void)installed;
  for (QLabel* label : window.findChildren<QLabel*>()) {
    QWidget* control = label->buddy();
    // Where several labels share a buddy, the first one that gives a non-empty name wins.
    if (control != nullptr && control->accessibleName().isEmpty()) {
      control->setAccessibleName(WithoutMnemonic(label->text()));
    }
  }
}
