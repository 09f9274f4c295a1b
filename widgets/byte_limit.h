// Utf8ByteLimit: a line edit's validator that takes a text only while its UTF-8 form fits in a
// number of bytes, so typing stops at the limit of the slot the text is stored in (a contact's
// name or number: 15 bytes, so 15 letters of A–Z, fewer letters that take two or more bytes).
//
// Threads: the user-interface thread.
#pragma once

#include <QValidator>

class Utf8ByteLimit final : public QValidator {
 public:
  Utf8ByteLimit(int bytes, QObject* parent);
  State validate(QString& input, int& position) const override;

 private:
  const int bytes_;
};
