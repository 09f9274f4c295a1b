/*
 * Starts the relays, the portal and the web listener, takes the relay prefix, the key and the
 * balance format from the portal settings, and then creates the soft-switch that all of them work
 * with. Requests and relay callbacks may arrive on other threads than Start's and meet in the
 * state under lock_. Control commands travel as lists of words: Execute takes the lock,
 * ExecuteLocked picks the verb, and FaultCommand handles the faults. Portal faults are kept here
 * and read by the next portal request, while relay and call faults are passed on to relays_ and
 * softSwitch_. Until Start has created the soft-switch, callbacks do nothing and commands answer
 * with an error.
 */
#include "lab/lab.h"

#include <charconv>
#include <random>
#include <sstream>

#include "foundation/token_readers.h"
#include "foundation/url.h"
#include "lab/lab_voice.h"
#include "lab/web_services.h"
#include "provisioning/relay_wrapping.h"

namespace {

constexpr int kTickMs = 20;

// ParseUrl wants a resolver, but Start uses only the path of the parsed balance URL, so each name
// resolves to 0 and no DNS query is made.
class NoLookups final : public HostResolver {
 public:
  uint32_t ResolveIpv4(const std::string&) const override { return 0; }
};

// Letters and digits only, so the key cannot hold the '<' that portal values may not contain.
std::string RandomRelayKey() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::string key;
  // sizeof counts the closing NUL, 63 in all, so the modulus is 62 and the index stays within
  // 0..61. With 63 a NUL could land in the key and cut it short at the c_str() call in Start.
  for (int i = 0; i < 12; ++i) key.push_back(kAlphabet[device() % (sizeof(kAlphabet) - 1)]);
  return key;
}

// Looks at the name alone: an entry with an empty value or "(absent)" counts as configured too,
// and Start then draws no random key.
bool ConfiguresSetting(const LabConfig& config, const std::string& name) {
  for (const auto& [key, value] : config.portalSettings) {
    if (key == name) return true;
  }
  return false;
}

// A whole decimal number within [low, high]; false for anything else.
bool ParseNumberIn(const std::string& word, int64_t low, int64_t high, int64_t& value) {
  // from_chars stops at the first character it cannot use, so the end pointer is compared as well:
  // "12x" stops at the x and fails. The value may be written even when the answer is false ("250"
  // with a limit of 100 leaves 250), so callers use it only after true.
  const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
  return result.ec == std::errc() && result.ptr == word.data() + word.size() && value >= low &&
         value <= high;
}

// Commands number the relays 1 to 3, the code 0 to 2: "3" gives 2. On false the relay is left as
// it was.
bool ParseRelayNumber(const std::string& word, int& relay) {
  if (word.size() != 1 || word[0] < '1' || word[0] > '3') return false;
  relay = word[0] - '1';
  return true;
}

// Words are joined by one space each, so runs of blanks in the typed line are not restored. A
// first index past the end gives an empty string, which the commands with optional text rely on.
std::string JoinFrom(const std::vector<std::string>& words, size_t first) {
  std::string text;
  for (size_t i = first; i < words.size(); ++i) {
    if (i > first) text += " ";
    text += words[i];
  }
  return text;
}

constexpr char kHelp[] =
    "help | ports | registrations | calls | keys [USER] | messages | balances\n"
    "balance USER [AMOUNT] | call USER [FROM] | hangup USER\n"
    "fault relay N silent [after REPLIES]|udp silent|drop PERCENT|ok | fault tcp join|ok\n"
    "fault relay N skew PPM|jitter MS\n"
    "fault switch answer SECONDS REASON | fault switch ok\n"
    "fault portal refuse MESSAGE | fault portal status [TEXT] | fault portal key KEY\n"
    "fault portal ok | fault clear | faults\n";

}  // namespace

Lab::Lab(LabConfig config, const MonotonicClock& clock, LabLog& log)
    : config_(std::move(config)), clock_(clock), log_(log), relays_(log) {}

// The servers' handlers capture this, so they are stopped while all the members they use still
// exist.
Lab::~Lab() {
  Stop();
}

// The announcement is loaded before a port is opened, so a bad sound file fails early. The
// settings come after the servers because they need the port numbers actually bound.
bool Lab::Start(const LabPorts& requested, std::string& error) {
  // Set before the portal listens, since OnPortalRequest subtracts it from the time of each
  // request.
  startMs_ = clock_.NowMs();
  FixedBuffer announcement;
  if (!LoadAnnouncement(config_, announcement, error)) return false;
  // The relays run before the soft-switch exists, so a chunk that comes in between is dropped by
  // the null check. The lock keeps chunks, ticks and commands from entering the soft-switch
  // together.
  const auto onChunk = [this](const ChannelRef& from, const FixedBuffer& chunk) {
    std::lock_guard guard(lock_);
    if (softSwitch_) softSwitch_->OnChunk(from, chunk);
  };
  const auto onTick = [this] {
    std::lock_guard guard(lock_);
    if (softSwitch_) softSwitch_->Tick();
  };
  // A port in use (by another lab, say) stops the start: two processes never share one.
  bool listening =
      relays_.Start(requested.tcp, requested.udp, requested.test, onChunk, onTick, kTickMs, error);
  // Each server starts only if the one before it did, so error keeps the first failure, with the
  // name of the port in front.
  if (listening &&
      !portal_.Start(
          requested.portal, [this](const std::string& t) { return OnPortalRequest(t); }, error)) {
    error = "portal port: " + error;
    listening = false;
  }
  if (listening &&
      !web_.Start(
          requested.web, [this](const std::string& t) { return OnWebRequest(t); }, error)) {
    error = "web port: " + error;
    listening = false;
  }
  // Stop also closes the servers that did start, so a failed start does not keep their ports
  // occupied.
  if (!listening) {
    Stop();
    return false;
  }
  // The order must follow the fields of LabPorts; all five are int, so a swapped pair would still
  // compile. These are the bound ports, which differ from the requested ones where 0 was asked
  // for.
  ports_ = {portal_.Port(), web_.Port(), relays_.TcpPort(), relays_.UdpPort(), relays_.TestPort()};
  // The key for the soft-switch is read back from the resolved settings below, not taken from this
  // variable, so a configured VPN_SEC and a drawn one go the same way and the portal and the
  // switch agree.
  const std::string relayKey = ConfiguresSetting(config_, "VPN_SEC") ? "" : RandomRelayKey();
  const std::vector<PortalSetting> settings = ResolvePortalSettings(config_, ports_, relayKey);

  const FixedBuffer prefixSource(config_.prefixSource.empty() ? kDefaultRelayPrefixSource
                                                              : config_.prefixSource.c_str());
  // The prefix length is read as the dialer reads it: the digits of the tag's value.
  const FixedBuffer prefixTag(("<VPN_PRE>" + SettingValue(settings, "VPN_PRE")).c_str());
  const FixedBuffer prefix = RelayPrefixOf(prefixSource, TagNumber(prefixTag, "VPN_PRE"));
  const FixedBuffer key(SettingValue(settings, "VPN_SEC").c_str());
  NoLookups noLookups;
  const ParsedUrl balanceUrl =
      ParseUrl(FixedBuffer(SettingValue(settings, "BALANCEURL").c_str()), noLookups);
  // Only the path is kept, without host and port, because it is compared with request targets;
  // those begin with a slash, hence the one put in front.
  balanceTemplate_ = "/" + balanceUrl.path;
  balancePrefix_ = SettingValue(settings, "BALANCEPRE");
  balanceSuffix_ = SettingValue(settings, "BALANCEPOST");

  // The lock is taken only now, after the servers are up, and covers both assignments, so a
  // command sees the settings and the soft-switch together or neither.
  std::lock_guard guard(lock_);
  settings_ = settings;
  softSwitch_ = std::make_unique<SoftSwitch>(config_, prefix, key, std::move(announcement), clock_,
                                             relays_, log_);
  // "lab-ready " is ten characters, so the log line goes on with "portal=". ReadyLine takes no
  // lock, which lets it be called here while lock_ is held.
  log_.Line("lab started: " + ReadyLine().substr(10));
  return true;
}

// Must be called without lock_, because handlers and callbacks still running may be waiting for
// it. The soft-switch and the messages are kept, so Execute and Messages still answer after a
// stop.
void Lab::Stop() {
  web_.Stop();
  portal_.Stop();
  relays_.Stop();
}

// Returns a copy made under the lock, since "portal set" can change the list at any time.
std::vector<PortalSetting> Lab::Settings() const {
  std::lock_guard guard(lock_);
  return settings_;
}

std::string Lab::ReadyLine() const {
  return "lab-ready portal=" + std::to_string(ports_.portal) +
         " web=" + std::to_string(ports_.web) + " tcp=" + std::to_string(ports_.tcp) +
         " udp=" + std::to_string(ports_.udp) + " test=" + std::to_string(ports_.test);
}

// Copies what it needs under the lock, then builds, pads and scrambles the document without it, so
// a portal request does not hold up calls or commands.
PortalAnswer Lab::OnPortalRequest(const std::string& target) {
  std::string status = "1:" + config_.statusMessage;
  std::string key = config_.portalKey;
  PortalDialect dialect;
  std::vector<PortalSetting> settings;
  {
    std::lock_guard guard(lock_);
    // Recorded before the target is checked, so requests answered with 404 appear in "portal
    // requests" too.
    portalRequestMs_.push_back(clock_.NowMs() - startMs_);
    settings = settings_;
    // The later assignment wins: with both faults set, the raw status replaces the refusal.
    // FaultCommand reports them in the same order of precedence.
    if (portalRefusal_) status = "0:" + *portalRefusal_;
    if (portalStatus_) status = *portalStatus_;
    if (portalKeyOverride_) key = *portalKeyOverride_;
    dialect = portalDialect_;
  }
  const auto code = PortalRequestOperatorCode(target);
  if (!code) {
    log_.Line("portal: GET " + target + " -> 404");
    return {404, "not found\r\n", dialect};
  }
  // Comes after the faults, so a wrong operator code is refused even while a status fault is set.
  // A configured code of 0 switches the check off.
  if (config_.operatorCode != 0 && *code != config_.operatorCode) {
    status = "0:Invalid operator code";
  }
  log_.Line("portal: GET " + target + " -> STATUS " + status + " (" + DescribeDialect(dialect) +
            ")");
  // Padding is added before scrambling, so it is scrambled with the rest. The string is built from
  // pointer and length so that a zero byte in the result does not cut the body short.
  const FixedBuffer body = XorScramble(
      PadPortalDocument(BuildPortalDocument(status, settings, dialect.tags), dialect.padBytes),
      FixedBuffer(key.c_str()));
  return {200, std::string(body.Ptr(), body.Length()), dialect};
}

HttpAnswer Lab::OnWebRequest(const std::string& target) {
  if (const auto words = AdminCommandWords(target)) {
    log_.Line("web: admin " + JoinFrom(*words, 0));
    const std::string answer = Execute(*words);
    // rfind with position 0 tests only the beginning. "error: bad amount" therefore gives 400, as
    // does an answer with a later line that starts with "error"; "ok 0" gives 200.
    return {
        answer.rfind("error", 0) == 0 || answer.find("\nerror") != std::string::npos ? 400 : 200,
        "text/plain", answer};
  }
  if (const auto sms = ParseSmsRequest(target)) return OnSmsRequest(target, *sms);
  if (const auto user = MatchBalanceTarget(balanceTemplate_, target)) {
    log_.Line("web: balance request for " + *user);
    return OnBalanceRequest(*user);
  }
  // A target that was not taken as an SMS request may still carry a Password, so it is masked here
  // too.
  log_.Line("web: GET " + MaskQueryValue(target, "Password") + " -> 404");
  return {404, "text/plain", "not found\r\n"};
}

// The lock is held for the lookup only; the reply is built from the copied amount. An unknown user
// and a lab without a soft-switch both end in 404.
HttpAnswer Lab::OnBalanceRequest(const std::string& user) {
  std::optional<int64_t> balance;
  {
    std::lock_guard guard(lock_);
    if (softSwitch_) balance = softSwitch_->Balance(user);
  }
  if (!balance) return {404, "text/plain", "unknown account\r\n"};
  return {200, "text/html",
          BalanceReplyBody(balancePrefix_, FormatMoney(*balance), balanceSuffix_)};
}

// A rejected request still gets HTTP 200, with the failure in the ErrorCode of the body. An
// accepted one leaves a record for each recipient: a message to two numbers adds two records with
// the same text.
HttpAnswer Lab::OnSmsRequest(const std::string& target, const SmsRequest& request) {
  const SmsErrorCode code = CheckSmsRequest(request, config_.smsUser, config_.smsPassword);
  log_.Line("web: GET " + MaskQueryValue(target, "Password") + " -> ErrorCode " +
            std::to_string(static_cast<int>(code)));
  if (code == kSmsAccepted) {
    std::lock_guard guard(lock_);
    for (const auto& to : SplitRecipients(request.to)) {
      messages_.push_back({request.from, to, request.message});
    }
  }
  return {200, "text/xml", SmsReplyBody(code)};
}

std::vector<SmsRecord> Lab::Messages() const {
  std::lock_guard guard(lock_);
  return messages_;
}

// std::mutex is not recursive, so nothing called from here may use Execute, Settings or Messages,
// which would lock it a second time on the same thread.
std::string Lab::Execute(const std::vector<std::string>& words) {
  std::lock_guard guard(lock_);
  return ExecuteLocked(words);
}

// Errors return at once and drop what is already in out. A verb that lacks a needed word, such as
// "call" alone, fails its condition and ends as an unknown command.
std::string Lab::ExecuteLocked(const std::vector<std::string>& words) {
  if (words.empty()) return "error: empty command\n";
  // The one null check for all the verbs; they and FaultCommand use softSwitch_ without looking
  // again.
  if (!softSwitch_) return "error: the lab is not running\n";
  const std::string& verb = words[0];
  std::ostringstream out;
  std::string error;
  if (verb == "help") {
    out << kHelp << kDialectUsage << "\nok\n";
  } else if (verb == "ports") {
    out << ReadyLine() << "\nok\n";
  } else if (verb == "registrations") {
    const auto regs = softSwitch_->Registrations();
    for (const auto& r : regs) {
      out << "registration user=" << r.user << " callerid=" << r.callerId
          << " device=" << r.deviceId << " session=" << r.sessionId << " key=" << r.userKey
          << " state=" << r.state << " channel=" << r.channel << " media=" << r.mediaChannel
          << " call=" << r.callId << " sip=" << r.sipText << "\n";
    }
    out << "ok " << regs.size() << "\n";
  } else if (verb == "calls") {
    const auto calls = softSwitch_->Calls();
    for (const auto& c : calls) {
      out << "call id=" << c.id << " kind=" << c.kind << " caller=" << c.caller
          << " callee=" << c.callee << " number=" << c.number << " phase=" << c.phase
          << " reason=" << c.endReason << " connected_ms=" << c.connectedMs
          << " charged=" << FormatMoney(c.charged) << " keys=" << c.keys
          << " voice_rate=" << c.voiceBytesPerSecond << " largest_payload=" << c.largestPayload
          << "\n";
    }
    out << "ok " << calls.size() << "\n";
  } else if (verb == "keys") {
    int count = 0;
    for (const auto& c : softSwitch_->Calls()) {
      // Without USER every call is listed; with it, those where the user is caller or callee. That
      // is why the matches are counted instead of taking the size of the list.
      if (words.size() > 1 && c.caller != words[1] && c.callee != words[1]) continue;
      out << "keys call=" << c.id << " caller=" << c.caller << " callee=" << c.callee
          << " number=" << c.number << " keys=" << c.keys << "\n";
      ++count;
    }
    out << "ok " << count << "\n";
  } else if (verb == "messages") {
    for (const auto& m : messages_) {
      out << "sms from=" << m.from << " to=" << m.to << " text=" << m.message << "\n";
    }
    out << "ok " << messages_.size() << "\n";
  } else if (verb == "balances") {
    const auto balances = softSwitch_->Balances();
    for (const auto& [user, amount] : balances) {
      out << "balance user=" << user << " amount=" << FormatMoney(amount) << "\n";
    }
    out << "ok " << balances.size() << "\n";
  } else if (verb == "balance" && words.size() >= 2) {
    // With an amount this sets first and then reads back: "balance ann 12.5" stores 125000 and
    // answers "amount=12.50". The amount is parsed before the account is looked up, so a bad
    // amount is reported first.
    if (words.size() >= 3) {
      const auto amount = ParseMoney(words[2]);
      if (!amount) return "error: bad amount\n";
      if (!softSwitch_->SetBalance(words[1], *amount)) return "error: unknown account\n";
    }
    const auto balance = softSwitch_->Balance(words[1]);
    if (!balance) return "error: unknown account\n";
    out << "balance user=" << words[1] << " amount=" << FormatMoney(*balance) << "\nok\n";
  } else if (verb == "call" && words.size() >= 2) {
    if (!softSwitch_->StartIncomingCall(words[1], words.size() >= 3 ? words[2] : "1000", error)) {
      return "error: " + error + "\n";
    }
    out << "ok\n";
  } else if (verb == "hangup" && words.size() >= 2) {
    if (!softSwitch_->HangUpUser(words[1], error)) return "error: " + error + "\n";
    out << "ok\n";
  } else if (verb == "fault" || verb == "faults") {
    return FaultCommand(words);
  } else if (verb == "portal" && words.size() >= 3 && words[1] == "set") {
    // Without VALUE the setting becomes empty. Only settings_ changes, which later portal requests
    // hand out; the relay key, prefix and balance format were taken in Start and stay as they are.
    const std::string value = JoinFrom(words, 3);
    if (!SetPortalSetting(settings_, words[2], value)) {
      return "error: portal set NAME [VALUE] (NAME in capitals, digits and _, no '<' in VALUE)\n";
    }
    log_.Line("control: portal set " + words[2]);
    out << "portal " << words[2] << "=" << SettingValue(settings_, words[2]) << "\nok\n";
  } else if (verb == "portal" && words.size() == 2 && words[1] == "requests") {
    for (const int64_t ms : portalRequestMs_) out << "portal-request ms=" << ms << "\n";
    out << "ok " << portalRequestMs_.size() << "\n";
  } else if (verb == "portal") {
    // Takes all remaining words as a dialect change, so "portal set" and "portal requests" must be
    // tested before it. A bare "portal" only describes the dialect.
    if (words.size() > 1 && !ChangeDialect(portalDialect_, {words.begin() + 1, words.end()})) {
      return std::string("error: ") + kDialectUsage + "\n";
    }
    if (words.size() > 1) log_.Line("control: " + JoinFrom(words, 0));
    out << "portal " << DescribeDialect(portalDialect_) << "\nok\n";
  } else {
    return "error: unknown command (try help)\n";
  }
  return out.str();
}

// Runs with lock_ held and a soft-switch present, both ensured by ExecuteLocked. A branch either
// returns an error or falls through to the summary at the end, so a successful change answers with
// the same line as "faults".
std::string Lab::FaultCommand(const std::vector<std::string>& words) {
  int relay = 0;
  if (words[0] == "faults") {
    // Listing only.
  } else if (words.size() >= 2 && words[1] == "clear") {
    // Clears relay, switch and portal faults, but not the dialect or settings changed by the
    // "portal" command.
    for (int r = 0; r < RelayServers::kRelayCount; ++r) relays_.ClearFaults(r);
    relays_.SetJoinTcpReplies(false);
    softSwitch_->SetAnswerEveryCall(std::nullopt);
    portalRefusal_.reset();
    portalStatus_.reset();
    portalKeyOverride_.reset();
  } else if (words.size() == 3 && words[1] == "tcp" && (words[2] == "join" || words[2] == "ok")) {
    relays_.SetJoinTcpReplies(words[2] == "join");
  } else if (words.size() >= 3 && words[1] == "switch") {
    int64_t seconds = 0;
    int64_t reason = 0;
    // The range check comes before the cast, so a negative reason cannot turn into a huge unsigned
    // one. "fault switch answer 30 4" is then reported as "switch=answer:30s:reason4".
    if (words.size() == 5 && words[2] == "answer" && ParseNumberIn(words[3], 0, 86400, seconds) &&
        ParseNumberIn(words[4], 0, 99, reason)) {
      softSwitch_->SetAnswerEveryCall(
          SoftSwitch::AnswerEveryCall{seconds, static_cast<uint32_t>(reason)});
    } else if (words.size() == 3 && words[2] == "ok") {
      softSwitch_->SetAnswerEveryCall(std::nullopt);
    } else {
      return "error: fault switch answer SECONDS REASON|ok (SECONDS 0..86400, REASON 0..99)\n";
    }
  } else if (words.size() >= 4 && words[1] == "relay" && ParseRelayNumber(words[2], relay)) {
    // The relay index is already zero-based here. "fault relay 4 ok" fails in the condition above
    // and ends as an unknown fault.
    int64_t replies = 0;
    if (words[3] == "silent" && words.size() == 4) {
      relays_.SetSilent(relay);
    } else if (words[3] == "silent" && words.size() == 6 && words[4] == "after" &&
               ParseNumberIn(words[5], 1, 1000000, replies)) {
      relays_.SilenceAfterReplies(relay, static_cast<int>(replies));
    } else if (words[3] == "udp" && words.size() == 5 && words[4] == "silent") {
      relays_.SetUdpSilent(relay);
    } else if (words[3] == "skew" && words.size() == 5) {
      // The skew may be negative, unlike the other relay values; the limit of 100000 parts per
      // million is ten percent either way.
      int64_t ppm = 0;
      if (!ParseNumberIn(words[4], -100000, 100000, ppm)) {
        return "error: skew takes parts per million -100000..100000\n";
      }
      relays_.SetSkewPpm(relay, static_cast<int>(ppm));
    } else if (words[3] == "jitter" && words.size() == 5) {
      int64_t ms = 0;
      if (!ParseNumberIn(words[4], 0, 2000, ms))
        return "error: jitter takes milliseconds 0..2000\n";
      relays_.SetMediaJitterMs(relay, static_cast<int>(ms));
    } else if (words[3] == "ok") {
      relays_.ClearFaults(relay);
    } else if (words[3] == "drop" && words.size() >= 5) {
      int64_t percent = 0;
      if (!ParseNumberIn(words[4], 0, 100, percent)) {
        return "error: drop takes a percentage 0..100\n";
      }
      relays_.SetDropPercent(relay, static_cast<int>(percent));
    } else {
      return "error: fault relay N silent [after REPLIES]|udp silent|drop PERCENT|skew PPM|"
             "jitter MS|ok\n";
    }
  } else if (words.size() >= 3 && words[1] == "portal") {
    if (words[2] == "refuse") {
      portalRefusal_ = words.size() >= 4 ? JoinFrom(words, 3) : std::string("Account refused");
    } else if (words[2] == "status") {
      // Without TEXT this stores an empty string. The optional still counts as set, so the portal
      // then sends an empty STATUS.
      portalStatus_ = JoinFrom(words, 3);
    } else if (words[2] == "key" && words.size() >= 4) {
      portalKeyOverride_ = words[3];
    } else if (words[2] == "ok") {
      portalRefusal_.reset();
      portalStatus_.reset();
      portalKeyOverride_.reset();
    } else {
      return "error: fault portal refuse MESSAGE|status [TEXT]|key KEY|ok\n";
    }
  } else {
    return "error: unknown fault (try help)\n";
  }
  log_.Line("control: " + JoinFrom(words, 0));
  const auto& answer = softSwitch_->AnswersEveryCall();
  // A changed portal key is reported only as "other", without its value. "fault portal refuse No
  // credit" gives "portal=refuse:No credit" unless a status fault is set as well.
  return "faults " + relays_.FaultSummary() + " switch=" +
         (answer ? "answer:" + std::to_string(answer->seconds) + "s:reason" +
                       std::to_string(answer->reason)
                 : std::string("normal")) +
         " portal=" +
         (portalStatus_    ? "status:" + *portalStatus_
          : portalRefusal_ ? "refuse:" + *portalRefusal_
                           : std::string("accept")) +
         (portalKeyOverride_ ? " portal-key=other" : "") + "\nok\n";
}

// A blank line gives no words, which Execute answers with "error: empty command".
std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

// A path of just "/admin/" gives an empty list, not nullopt, so it is still treated as a command
// and answered with an error.
std::optional<std::vector<std::string>> AdminCommandWords(const std::string& target) {
  const std::string_view path = TargetPath(target);
  constexpr std::string_view kAdmin = "/admin/";
  if (path.substr(0, kAdmin.size()) != kAdmin) return std::nullopt;
  std::vector<std::string> words;
  size_t pos = kAdmin.size();
  // For "/admin/ports" pos starts at 7, end becomes 12 and pos then 13, past the size of 12, which
  // ends the loop. Doubled or trailing slashes give no word.
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    // Decoding follows the split, so "%2F" puts a slash inside a word instead of dividing it, and
    // "a%20b" stays one word with a space.
    if (end > pos) words.push_back(PercentDecode(path.substr(pos, end - pos)));
    pos = end + 1;
  }
  return words;
}
