// The replies of the balance web server and the SMS web service, which come from the network:
// the balance line is the label and a piece of the reply, never longer than the admission
// limit, and the SMS verdict is exactly the presence of the success marker.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "provisioning/account_services.h"

namespace {

constexpr std::string_view kSmsSuccess = "<ErrorCode>0</ErrorCode>";

void CheckBalance(const FixedBuffer& chunk, const FixedBuffer& prefix, const FixedBuffer& suffix,
                  const FixedBuffer& label) {
  const FixedBuffer balance = CutBalance(chunk, prefix, suffix, label);
  if (balance.IsEmpty()) return;
  const std::string head = std::string(label.View()) + " : ";
  FUZZ_CHECK(balance.View().substr(0, head.size()) == head);
  FUZZ_CHECK(balance.Length() <= FixedBuffer::MaxLength());
  const std::string_view cut = balance.View().substr(head.size());
  FUZZ_CHECK(!cut.empty());
  FUZZ_CHECK(chunk.View().find(cut) != std::string_view::npos);
}

// A reply that holds the markers around a value gives back that value.
void CheckMarkedValue(const std::string& header, const std::string& value) {
  const std::string reply = header + "\r\n\r\nBalance=" + value + "&x=1";
  const FixedBuffer balance =
      CutBalance(Buffer(reply), FixedBuffer("Balance="), FixedBuffer("&"), FixedBuffer("Balance"));
  FUZZ_CHECK(balance.View() == (value.empty() ? std::string() : "Balance : " + value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const FixedBuffer prefix = Buffer(in.Piece(12));
  const FixedBuffer suffix = Buffer(in.Piece(12));
  // The label is the dialer's own short text, not outside input.
  const FixedBuffer label = Buffer(Without(in.Piece(16), std::string_view("\0", 1), 'L'));
  const std::string value = Without(in.Piece(64), std::string_view("&=\0", 3), 'v');
  const std::string_view rest = in.Rest();
  const FixedBuffer chunk = Buffer(rest);

  CheckBalance(chunk, prefix, suffix, label);
  CheckMarkedValue(Without(rest.substr(0, 32), "&=\r\n", 'h'), value);
  FUZZ_CHECK(IsSmsAccepted(chunk) == (rest.find(kSmsSuccess) != std::string_view::npos));
  return 0;
}
