/*
 * Measures an SMS by building the request address it would travel in and comparing its length with
 * the limit. The count of surplus characters starts from that measure and walks the message
 * backwards.
 */
#include "dialogs/sms_room.h"

#include "foundation/fixed_buffer.h"
#include "provisioning/account_services.h"

int SmsRoomLeft(const SmsServiceAccount& service, std::string_view recipients,
                std::string_view message) {
  const FixedBuffer url =
      SmsRequestUrl(BufferOf(service.host), BufferOf(service.user), BufferOf(service.password),
                    BufferOf(service.sender), BufferOf(recipients), BufferOf(message));
  return kSmsRequestLimit - url.Length();
}

int SmsCharactersOver(const SmsServiceAccount& service, std::string_view recipients,
                      std::string_view message) {
  int over = -SmsRoomLeft(service, recipients, message);
  int characters = 0;
  size_t end = message.size();
  // With 4 bytes over and a message ending in "é" and a space, the space gives back 3 and the "é"
  // 6, so 2 characters must go.
  while (over > 0 && end > 0) {
    size_t start = end - 1;
    // Back to the first byte of the character: continuation bytes are 10xxxxxx.
    while (start > 0 && (static_cast<unsigned char>(message[start]) & 0xC0) == 0x80) --start;
    const std::string_view character = message.substr(start, end - start);
    over -= PercentEncode(BufferOf(character)).Length();
    ++characters;
    end = start;
  }
  return characters;
}
