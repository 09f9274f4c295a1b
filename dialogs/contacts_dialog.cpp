#include "dialogs/contacts_dialog.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QShortcut>
#include <QTreeView>

#include "dialogs/dialog_log.h"
#include "store/contact_store.h"
#include "ui_contacts_dialog.h"
#include "widgets/byte_limit.h"
#include "widgets/look.h"
#include "widgets/shown_texts.h"

CAddNewContact::CAddNewContact(std::filesystem::path folder, QWidget* parent, ContactsModel* shared)
    : QDialog(parent),
      ui(std::make_unique<Ui::CAddNewContact>()),
      folder(std::move(folder)),
      contacts(shared != nullptr ? shared : new ContactsModel(this->folder, this)) {
  UseCorvaneLook();
  ui->setupUi(this);
  ui->contactList->setModel(contacts);
  // Typing stops where the record's slot is full.
  for (QLineEdit* edit : {ui->nameEdit, ui->numberEdit}) {
    edit->setValidator(new Utf8ByteLimit(static_cast<int>(kStoredTextCapacity), edit));
  }
  connect(ui->saveButton, &QPushButton::clicked, this, &CAddNewContact::OnSave);
  connect(ui->deleteButton, &QPushButton::clicked, this, &CAddNewContact::OnDelete);
  connect(ui->callButton, &QPushButton::clicked, this, &CAddNewContact::OnCall);
  connect(ui->smsButton, &QPushButton::clicked, this, &CAddNewContact::OnSms);
  connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  auto* deleteKey =
      new QShortcut(QKeySequence::Delete, ui->contactList, nullptr, nullptr, Qt::WidgetShortcut);
  connect(deleteKey, &QShortcut::activated, this, &CAddNewContact::OnDelete);
  FillContactList();
}

CAddNewContact::~CAddNewContact() = default;

void CAddNewContact::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (opened) return;
  opened = true;
  // The columns share the list's width two to three, as whole fifths of it, also after a reset
  // of the model.
  const auto widths = [this, fifth = ui->contactList->viewport()->width() / 5] {
    ui->contactList->setColumnWidth(0, 2 * fifth);
    ui->contactList->setColumnWidth(1, 3 * fifth);
  };
  connect(contacts, &QAbstractItemModel::modelReset, this, widths);
  widths();
  ui->numberEdit->setText(QString::fromStdString(selectedNumber));
}

void CAddNewContact::OnSave() {
  const std::string name = ui->nameEdit->text().toStdString();
  const std::string number = ui->numberEdit->text().toStdString();
  const std::string problem = ContactTextProblem(name, number);
  if (!problem.empty()) {
    ShowProblem(problem);
    return;
  }
  const StoreResult saved = AppendContact(folder, {name, number});
  FillContactList();
  if (!saved) ShowProblem(saved.message);
}

void CAddNewContact::OnDelete() {
  const int row = FirstSelectedRow();
  if (row < 0) return;
  const StoreResult deleted = DeleteContactAt(folder, static_cast<size_t>(row));
  if (!deleted) {
    FillContactList();
    ShowProblem(deleted.message);
    return;
  }
  FillContactList();
}

void CAddNewContact::OnCall() {
  if (TakeSelectedNumber()) accept();
}

void CAddNewContact::OnSms() {
  if (TakeSelectedNumber()) reject();
}

bool CAddNewContact::TakeSelectedNumber() {
  const int row = FirstSelectedRow();
  if (row < 0) return false;
  contacts->Reload();
  if (static_cast<size_t>(row) >= contacts->Contacts().size()) return false;
  selectedNumber = contacts->Contacts()[static_cast<size_t>(row)].number;
  return true;
}

void CAddNewContact::FillContactList() {
  contacts->Reload();
}

int CAddNewContact::FirstSelectedRow() const {
  int first = -1;
  for (const QModelIndex& index : ui->contactList->selectionModel()->selectedRows()) {
    if (first < 0 || index.row() < first) first = index.row();
  }
  return first;
}

void CAddNewContact::ShowProblem(const std::string& message) {
  qCWarning(dialogLog).noquote() << "message:" << QString::fromStdString(message);
  QMessageBox::warning(this, QGuiApplication::applicationDisplayName(), ShownText(message));
}
