// The lab's configuration text and its money values: any text either reads or names the line
// at fault, what it reads obeys the rules the reader enforces, and every amount read prints
// and reads back as the same amount.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "lab/lab_config.h"

namespace {

void CheckConfig(std::string_view text) {
  LabConfig config;
  std::string error;
  if (!ParseLabConfig(text, config, error)) {
    FUZZ_CHECK(error.starts_with("line "));
    return;
  }
  FUZZ_CHECK(error.empty());
  FUZZ_CHECK(config.ratePerMinute >= 0);
  for (int ms : {config.timings.ringMs, config.timings.refuseMs, config.timings.noAnswerMs,
                 config.timings.ringTimeoutMs}) {
    FUZZ_CHECK(ms >= 0);
  }
  for (size_t i = 0; i < config.accounts.size(); ++i) {
    const LabAccount& account = config.accounts[i];
    FUZZ_CHECK(!account.user.empty() && account.user.find_first_of(":]") == std::string::npos);
    for (size_t j = 0; j < i; ++j) FUZZ_CHECK(config.accounts[j].user != account.user);
    FUZZ_CHECK(account.password.find('<') == std::string::npos);
  }
  for (const auto& [key, value] : config.portalSettings) {
    FUZZ_CHECK(value.find('<') == std::string::npos);
  }
}

void CheckMoney(std::string_view text) {
  const std::optional<int64_t> amount = ParseMoney(text);
  if (!amount) return;
  const std::string printed = FormatMoney(*amount);
  FUZZ_CHECK(ParseMoney(printed) == amount);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckConfig(text);
  CheckMoney(text.substr(0, 24));
  FuzzInput in(data, size);
  const int64_t amount =
      static_cast<int64_t>(static_cast<uint64_t>(in.Uint32()) << 32 | in.Uint32()) / 1000;
  FUZZ_CHECK(ParseMoney(FormatMoney(amount)) == amount);
  return 0;
}
