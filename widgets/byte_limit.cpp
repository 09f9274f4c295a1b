/*
 * Too long a text is Invalid, not Intermediate, so the edit refuses it.
 */
#include "widgets/byte_limit.h"

Utf8ByteLimit::Utf8ByteLimit(int bytes, QObject* parent) : QValidator(parent), bytes_(bytes) {}

QValidator::State Utf8ByteLimit::validate(QString& input, int&) const {
  return input.toUtf8().size() <= bytes_ ? Acceptable : Invalid;
}
