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
