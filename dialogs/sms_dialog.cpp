/*
 * Runs the window in which an SMS is composed, with the two edit boxes holding the text until
 * Send. Each change of either box measures the request again and rewrites the label under the
 * message. Send measures once more, then either copies the boxes into the public results and
 * accepts, or warns and leaves the window open.
 */
#include "dialogs/sms_dialog.h"

#include <QMessageBox>

#include "dialogs/contacts_dialog.h"
#include "dialogs/dialog_log.h"
#include "ui_sms_dialog.h"
#include "widgets/look.h"

CSmsDialog::CSmsDialog(std::filesystem::path folder, SmsServiceAccount service, QWidget* parent,
                       ContactsModel* contacts)
    : QDialog(parent),
      ui(std::make_unique<Ui::CSmsDialog>()),
      folder(std::move(folder)),
      service(std::move(service)),
      contacts(contacts) {
  UseCorvaneLook();
  ui->setupUi(this);
  connect(ui->pickButton, &QPushButton::clicked, this, &CSmsDialog::OnPickRecipient);
  connect(ui->sendButton, &QPushButton::clicked, this, &CSmsDialog::OnSend);
  connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->recipientsEdit, &QLineEdit::textChanged, this, &CSmsDialog::ShowRoomLeft);
  connect(ui->messageEdit, &QLineEdit::textChanged, this, &CSmsDialog::ShowRoomLeft);
  // textChanged comes only with a change, so the label gets its first text here.
  ShowRoomLeft();
}

// Defined here because unique_ptr must see the complete Ui::CSmsDialog to delete it, and the
// header only declares that class.
CSmsDialog::~CSmsDialog() = default;

void CSmsDialog::PresetRecipients(const std::string& text) {
  // Setting a different text emits textChanged, so the room label follows without a call here.
  ui->recipientsEdit->setText(QString::fromStdString(text));
}

void CSmsDialog::OnPickRecipient() {
  CAddNewContact picker(folder, this, contacts);
  picker.exec();
  // With no number chosen the recipients stay as they were.
  if (picker.selectedNumber.empty()) return;
  QString text = ui->recipientsEdit->text();
  if (!text.isEmpty()) text += ',';
  text += QString::fromStdString(picker.selectedNumber);
  ui->recipientsEdit->setText(text);
}

void CSmsDialog::OnSend() {
  // Zero room still passes: the request is then exactly full.
  if (RoomLeft() < 0) {
    const int over = CharactersOver();
    // The recipients are judged first: when they alone exceed the limit, CharactersOver counts the
    // whole message, and shortening it could not help.
    const QString text =
        RecipientsTakeAllRoom()
            ? tr("This SMS does not fit in one request: the recipients alone take all its room. "
                 "Send it to fewer recipients.")
        : over == 1
            ? tr("This SMS does not fit in one request: it is 1 character too long. Shorten "
                 "the message or send it to fewer recipients.")
            : tr("This SMS does not fit in one request: it is %n characters too long. "
                 "Shorten the message or send it to fewer recipients.",
                 nullptr, over);
    qCWarning(dialogLog).noquote() << "message:" << text;
    QMessageBox::warning(this, QGuiApplication::applicationDisplayName(), text);
    return;
  }
  // The results are filled in before accept() ends exec(), so the opener can read them as soon as
  // it returns; a refused SMS does not get here and leaves them untouched.
  recipients = ui->recipientsEdit->text().toStdString();
  message = ui->messageEdit->text().toStdString();
  accept();
}

int CSmsDialog::RoomLeft() const {
  return SmsRoomLeft(service, ui->recipientsEdit->text().toStdString(),
                     ui->messageEdit->text().toStdString());
}

int CSmsDialog::CharactersOver() const {
  return SmsCharactersOver(service, ui->recipientsEdit->text().toStdString(),
                           ui->messageEdit->text().toStdString());
}

bool CSmsDialog::RecipientsTakeAllRoom() const {
  return SmsRoomLeft(service, ui->recipientsEdit->text().toStdString(), {}) < 0;
}

void CSmsDialog::ShowRoomLeft() {
  const int room = RoomLeft();
  // English takes its singular from a text of its own; the translations' plural forms of the
  // counted text cover every other count.
  if (room >= 0) {
    ui->roomLabel->setText(room == 1 ? tr("1 character left")
                                     : tr("%n characters left", nullptr, room));
    return;
  }
  if (RecipientsTakeAllRoom()) {
    ui->roomLabel->setText(tr("Too many recipients for one SMS"));
    return;
  }
  const int over = CharactersOver();
  ui->roomLabel->setText(over == 1 ? tr("1 character too many")
                                   : tr("%n characters too many", nullptr, over));
}
