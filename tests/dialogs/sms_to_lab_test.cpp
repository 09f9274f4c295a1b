// The SMS command of the main window against the lab operator: the SMS dialog, the dialog
// commands, the real dialer agent over the real poller, and the lab's SMS web service.
#include <QLineEdit>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "agent/dialer_agent.h"
#include "agent/dialer_agent_events.h"
#include "agent/status_texts.h"
#include "foundation/clock.h"
#include "net/system_resolver.h"
#include "net/wpoller.h"
#include "provisioning/relay_wrapping.h"
#include "tests/dialogs/dialog_test_support.h"
#include "tests/e2e/lab_launch.h"
#include "tests/support/qtest_world_main.h"
#include "ui/window_commands.h"

using namespace std::chrono_literals;

namespace {

// The SMS user and password, and ann's password and caller id, must match what init gives the
// settings and the agent. The refusal test relies on this too: it changes only the SMS password on
// the dialer's side.
constexpr char kLabConfig[] = R"([lab]
sms_user = labsms
sms_password = smspw

[account ann]
password = pw1
callerid = 5551001
balance = 10.00
)";

// Passes the length along instead of leaving it to a terminating null.
FixedBuffer Buffer(const std::string& text) {
  return FixedBuffer(text.data(), static_cast<int>(text.size()));
}

// Owns one lab process for the length of a test. If the launch fails the ports stay 0 and there is
// no process, which init checks before anything else uses the lab.
class Lab {
 public:
  explicit Lab(const std::filesystem::path& folder) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the lab starts and reads it.
    std::ofstream(folder / "lab.ini") << kLabConfig;
    std::optional<LaunchedLab> lab = LaunchLab(CORVANE_LAB_PATH, folder);
    if (!lab) return;
    process_ = std::move(lab->process);
    portal = lab->ports["portal"];
    web = lab->ports["web"];
  }
  ~Lab() {
    // Null when the launch failed. Otherwise the lab is asked to quit, and Wait kills it if it is
    // still running after five seconds.
    if (process_ == nullptr) return;
    process_->Send("quit");
    process_->Wait(5s);
  }
  // The lines of the control command's answer, the closing "ok …" line included.
  QStringList Command(const std::string& command) {
    process_->Send(command);
    QStringList answer;
    // WaitFor hands over each unread line in turn, so the match function also collects them. It
    // stops at the closing line, whether success or error, which leaves the next command to start
    // with its own answer. On a timeout the lines seen so far are returned.
    process_->WaitFor(
        [&](const std::string& line) {
          answer << QString::fromStdString(line);
          return line.rfind("ok", 0) == 0 || line.rfind("error: ", 0) == 0;
        },
        5s);
    return answer;
  }

  int portal = 0;
  int web = 0;

 private:
  std::unique_ptr<ChildProcess> process_;
};

// The main window as far as the SMS goes: it hands the SMS to its agent and keeps the
// messages the agent asks it to show (which arrive on the poller's thread).
class LabWindow : public WindowCommandHost, public DialerAgentEvents {
 public:
  QWidget* DialogParent() override { return nullptr; }
  std::string NumberBoxText() const override { return {}; }
  void SetNumberBoxText(const std::string&) override {}
  void FocusNumberBox() override {}
  bool CallIsUp() const override { return false; }
  void Dial(const std::string&) override {}
  void HangUp() override {}
  void RefreshContactList() override {}
  void ReloadNumberList() override {}
  void SendSmsViaWebService(const std::string& user, const std::string& password,
                            const std::string& sender, const std::string& recipients,
                            const std::string& text) override {
    // Needs agent to be set, which init does before any test can open the SMS dialog.
    agent->SendSmsViaWebService(Buffer(user), Buffer(password), Buffer(sender), Buffer(recipients),
                                Buffer(text));
  }

  void ShowMessage(FixedBuffer, FixedBuffer text, int32_t, int32_t) override {
    // The poller's thread writes here while the test's thread reads through Shown, so both take
    // the lock.
    std::lock_guard guard(lock);
    shown << QString::fromUtf8(text.Ptr(), text.Length());
  }

  // Returns a copy made under the lock, so the caller can search it while more messages arrive.
  QStringList Shown() const {
    std::lock_guard guard(lock);
    return shown;
  }

  // Not owned. The agent takes the window in its constructor, so the window has to exist first and
  // gets this pointer afterwards.
  DialerAgent* agent = nullptr;

 private:
  mutable std::mutex lock;
  QStringList shown;
};

}  // namespace

// Every test starts with a registered agent and a lab of its own, so the messages the lab lists
// are those of that test alone.
class SmsToLabTest : public QObject {
  Q_OBJECT

 private slots:
  // Builds from the outside in: the lab first, since its ports go into the settings, then the
  // window and the poller, then the agent that needs them all. The poller starts only after it and
  // the agent know each other.
  void init() {
    folder = std::make_unique<TempDataFolder>();
    lab = std::make_unique<Lab>(folder->Path());
    QVERIFY(lab->portal > 0 && lab->web > 0);
    settings = DialerSettings();
    settings.portalHost = "127.0.0.1:" + std::to_string(lab->portal);
    settings.smsServiceHost = "127.0.0.1:" + std::to_string(lab->web);
    settings.smsServiceUser = "labsms";
    settings.smsServicePassword = "smspw";
    settings.smsSenderNumber = "100";
    window = std::make_unique<LabWindow>();
    poller = std::make_unique<WPoller>(clock, resolver, [](const std::string&) {});
    agent = std::make_unique<DialerAgent>(
        window.get(), nullptr, FixedBuffer(kCallStateTexts), FixedBuffer(kCallEndTexts),
        FixedBuffer(kSessionStateTexts), FixedBuffer(kSessionErrorTexts),
        FixedBuffer(kBalanceLabel), FixedBuffer(kDurationLabel),
        DialerAgentContext{clock, relayValues, resolver, Buffer(settings.portalHost),
                           FixedBuffer("J27M"), Buffer(settings.smsServiceHost)});
    window->agent = agent.get();
    agent->SetPoller(poller.get());
    poller->SetListener(agent.get());
    QVERIFY(poller->Start());
    agent->Start(2010, FixedBuffer("ann"), FixedBuffer("pw1"), FixedBuffer("5551001"),
                 FixedBuffer("balanceurl"), 0, 5060, FixedBuffer("123456789"));
    // Registration goes on in the background and moves forward with the ticks, so the test waits
    // for it here. Find must return 0: the status line has to begin with the word, not just
    // contain it.
    QVERIFY2(TickUntil([this] { return agent->StatusLineText().Find("Registered") == 0; }, 10s),
             agent->StatusLineText().Ptr());
  }

  void cleanup() {
    // Either may be null, because a failed check in init returns before they are created. The
    // poller is stopped before the agent and the window are destroyed, since its thread calls into
    // both. The folder goes last, after the lab that was started in it has ended.
    if (agent) agent->Stop();
    if (poller) poller->StopAndWait();
    agent.reset();
    poller.reset();
    window.reset();
    lab.reset();
    folder.reset();
  }

  void sentSmsShowsTheServicesConfirmation() {
    ContactsModel contacts(folder->Path());
    CallLogModel calls(folder->Path());
    WindowCommands commands(folder->Path(), settings, *window, contacts, calls);
    // Prepared before OpenSms, which runs the modal dialog and returns only when it has closed.
    WriteAndSend("017111,017222", "Hi there & bye");
    commands.OpenSms();
    QVERIFY2(TickUntil([this] { return window->Shown().contains("SMS Sent"); }, 10s),
             qPrintable(window->Shown().join(" / ")));
    const QStringList messages = lab->Command("messages");
    // One request with two recipients must give two messages. The ampersand shows that the text
    // was encoded: left as it is, it would end the Message parameter after "Hi there ".
    QVERIFY(messages.contains("sms from=100 to=017111 text=Hi there & bye"));
    QVERIFY(messages.contains("sms from=100 to=017222 text=Hi there & bye"));
  }

  void refusedSmsShowsTheRefusal() {
    // Changed before the commands are given the settings. The running agent took only the
    // service's host from them; user and password come with each SMS, so its registration is not
    // affected.
    settings.smsServicePassword = "wrong";
    ContactsModel contacts(folder->Path());
    CallLogModel calls(folder->Path());
    WindowCommands commands(folder->Path(), settings, *window, contacts, calls);
    WriteAndSend("017111", "Hi");
    commands.OpenSms();
    const QString refusal = "SMS not sent: the SMS service answered with error code 1";
    // Joined into one string because the refusal may be just part of a message, while contains on
    // the list would ask for an equal entry.
    QVERIFY2(TickUntil([&] { return window->Shown().join("\n").contains(refusal); }, 10s),
             qPrintable(window->Shown().join(" / ")));
    // Just the closing line, so the lab stored nothing.
    QCOMPARE(lab->Command("messages"), QStringList{"ok 0"});
    QVERIFY(!window->Shown().contains("SMS Sent"));
  }

 private:
  // Fills the SMS dialog when it opens and presses Send.
  static void WriteAndSend(const QString& recipients, const QString& message) {
    // Captured by value: this function has returned, and its arguments may be gone, when the
    // dialog opens.
    WhenModalOpens([recipients, message](QWidget* sms) {
      sms->findChild<QLineEdit*>("recipientsEdit")->setText(recipients);
      sms->findChild<QLineEdit*>("messageEdit")->setText(message);
      Click(sms, "sendButton");
    });
  }

  // Ticks the agent as the window's timer does until done() holds or the time is up.
  bool TickUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      // Ticks before asking, so done sees the newest state. Events are processed as well, and the
      // short sleep keeps the loop from using a whole core.
      agent->Tick();
      if (done()) return true;
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(20ms);
    }
    // One last look, for a change that came in during the final sleep.
    return done();
  }

  bool LabLogHas(const std::string& text) const {
    return ReadRaw(*folder / "lab.log").find(text) != std::string::npos;
  }

  std::unique_ptr<TempDataFolder> folder;
  std::unique_ptr<Lab> lab;
  DialerSettings settings;
  // Declared before the poller and the agent, which are built from these, so they are destroyed
  // after them.
  SteadyClock clock;
  SystemResolver resolver;
  RelayValues relayValues;
  std::unique_ptr<LabWindow> window;
  std::unique_ptr<WPoller> poller;
  std::unique_ptr<DialerAgent> agent;
};

CORVANE_QTEST_MAIN(SmsToLabTest)
#include "sms_to_lab_test.moc"
