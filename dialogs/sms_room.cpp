#include "dialogs/sms_room.h"

#include "foundation/fixed_buffer.h"
#include "provisioning/account_services.h"

namespace {

FixedBuffer Buffer(std::string_view text) {
  return FixedBuffer(text.data(), static_cast<int>(text.size()));
}

}  // namespace

int SmsRoomLeft(const SmsServiceAccount& service, std::string_view recipients,
                std::string_view message) {
  const FixedBuffer url =
      SmsRequestUrl(Buffer(service.host), Buffer(service.user), Buffer(service.password),
                    Buffer(service.sender), Buffer(recipients), Buffer(message));
  return kSmsRequestLimit - url.Length();
}

int SmsCharactersOver(const SmsServiceAccount& service, std::string_view recipients,
                      std::string_view message) {
  int over = -SmsRoomLeft(service, recipients, message);
  int characters = 0;
  size_t end = message.size();
  while (over > 0 && end > 0) {
    size_t start = end - 1;
    // Back to the first byte of the character: continuation bytes are 10xxxxxx.
    while (start > 0 && (static_cast<unsigned char>(message[start]) & 0xC0) == 0x80) --start;
    const std::string_view character = message.substr(start, end - start);
    over -= PercentEncode(Buffer(character)).Length();
    ++characters;
    end = start;
  }
  return characters;
}
