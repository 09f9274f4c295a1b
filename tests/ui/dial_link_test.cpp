// tel: and callto: links: the number they carry, and their way into a running window.
#include <QProcess>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "tests/ui/window_fixture.h"
#include "ui/corvane_app.h"
#include "ui/dial_link.h"
#include "ui/link_receiver.h"

namespace {

// Follows a link from its text to the running window. The plain tests check how DialLinkNumber and
// DialLinkProblem read a link, the WindowTest ones hand links to TakeDialLink and read the number
// box and the agent's recorded calls, and the LinkTest ones send links over the Unix socket that
// LinkReceiver opens under the runtime folder. In the socket tests the receiver runs on the test's
// own thread, so a sender that waits for an answer needs another thread or process while this
// thread keeps serving events.
TEST(DialLink, KeepsDigitsStarHashAndOneLeadingPlus) {
  const struct {
    const char* link;
    const char* number;
  } cases[] = {
      {"tel:+1 555-1234", "+15551234"},
      {"TEL:+1-555-1234", "+15551234"},
      {"callto:0044 (20) 7946", "0044207946"},
      {"callto://+4420%207946%200000", "+442079460000"},
      {"tel:*21%23", "*21#"},
      {"tel:5551234;phone-context=example.com", "5551234"},
      {"tel:5551234?call", "5551234"},
      {"tel:1+2", "12"},
      {"tel:++1", "+1"},
      {"tel:%2B1%2", "+12"},
      {"tel:abc", ""},
      {"sip:5551234", ""},
  };
  // Escapes are decoded before the filter runs. "tel:%2B1%2" becomes "+1" and an incomplete "%2",
  // whose percent sign is dropped and whose 2 is kept, giving "+12". A plus after the first kept
  // character is dropped, so "1+2" gives "12".
  for (const auto& c : cases) EXPECT_EQ(DialLinkNumber(c.link), c.number) << c.link;
  EXPECT_TRUE(IsDialLink("Callto:1"));
  EXPECT_FALSE(IsDialLink("--version"));
}

// The limit of 49 counts kept characters, the leading plus among them: a plus and 48 digits fit,
// and separators or an extension add nothing. A 50th digit empties the number instead of cutting
// it to 49, since a shortened number could reach somebody else.
TEST(DialLink, ANumberLongerThanTheBoxHoldsIsRefusedWholeWithAMessage) {
  const std::string longest(kLongestDialLinkNumber, '5');
  const struct {
    // These are std::string because the links are put together at run time; a const char* would
    // point into a temporary that is gone before the loop reads it.
    std::string link;
    std::string number;
    bool refused;
  } cases[] = {
      {"tel:" + longest, longest, false},
      {"tel:+" + longest.substr(1), "+" + longest.substr(1), false},
      {"tel:" + longest + "-()%20", longest, false},  // only what is kept counts
      {"tel:" + longest + ";ext=12345", longest, false},
      {"tel:" + longest + "1", "", true},
      {"tel:" + std::string(3001, '7'), "", true},
  };
  // Both functions must agree on each link: a refused one has an empty number and a message, an
  // accepted one has its number and no message.
  for (const auto& c : cases) {
    EXPECT_EQ(DialLinkNumber(c.link), c.number) << c.link;
    EXPECT_EQ(DialLinkProblem(c.link).empty(), !c.refused) << c.link;
  }
  EXPECT_EQ(DialLinkProblem("tel:" + std::string(3001, '7')),
            "The link's number has 3001 characters; at most 49 can be dialled");
}

// Control characters are refused both raw and percent-encoded, so the check has to look at the
// decoded bytes: "%0A" in "90%0A00" counts as a line feed. Other unwanted characters, such as
// letters, are merely dropped.
TEST(DialLink, ALinkHoldingAControlCharacterIsRefusedNotCleaned) {
  // The last entry needs its length, 9, because a C string would end at the NUL: six characters of
  // "tel:90", the NUL and "00". Its literal is split so that the zeros after "\0" are not read as
  // part of one octal escape.
  const std::string refusals[] = {
      "tel:\x1b[2J+9000",
      "tel:%1B%5B2J+9000",
      "tel:9000\r\n",
      "tel:90%0A00",
      "tel:9000\x7f",
      "callto:%7F9000",
      std::string("tel:90\0"
                  "00",
                  9),
  };
  for (const std::string& link : refusals) {
    EXPECT_EQ(DialLinkNumber(link), "") << link;
    EXPECT_EQ(DialLinkProblem(link), "The link holds a control character; it is not dialled")
        << link;
  }
  // Where char is signed, the two bytes of this UTF-8 letter are negative, so a bare "less than
  // 0x20" test would wrongly take them for control characters.
  EXPECT_EQ(DialLinkProblem("tel:%C3%A9 9000"), "") << "bytes above 0x7F are no control";
  EXPECT_EQ(DialLinkNumber("tel:%C3%A9 9000"), "9000");
}

TEST_F(WindowTest, ALinkFillsTheNumberBoxAndDialsOnlyWhenAskedTo) {
  Open();
  // Drops whatever opening the window recorded, so that an empty list below speaks for the links
  // alone.
  Agent().ClearCalls();
  window->TakeDialLink("tel:+1 555-1234");
  EXPECT_EQ(NumberBox()->currentText(), "+15551234");
  // A link without a number leaves the earlier number in the box instead of clearing it.
  window->TakeDialLink("tel:nothing");
  EXPECT_EQ(NumberBox()->currentText(), "+15551234");
  EXPECT_TRUE(Agent().Calls().empty());

  // The window reads the settings through a reference to this object, so the change counts from
  // the next link on.
  backEnd->settings.dialLinksAtOnce = true;
  window->TakeDialLink("callto:5550100");
  EXPECT_EQ(Agent().Calls(), std::vector<std::string>{"Dial 5550100"});
  Agent().ClearCalls();
  // With a call up the link still fills the box, but dialling at once is held back.
  Report({.status = "Connected", .callUp = true});
  window->TakeDialLink("callto:5550199");
  EXPECT_EQ(NumberBox()->currentText(), "5550199");
  EXPECT_TRUE(Agent().Calls().empty()) << "a link never hangs up the call that is up";
  Report({.status = "Incoming Call#", .callOffered = true});
  window->TakeDialLink("callto:5550198");
  EXPECT_TRUE(Agent().Calls().empty()) << "nor dials over an offered call";
}

TEST_F(WindowTest, ALinkWhoseNumberTheBoxCannotHoldIsRefusedWithAMessage) {
  Open();
  // Dialling at once is on, so the empty call list at the end comes from the refusal and not from
  // the setting.
  backEnd->settings.dialLinksAtOnce = true;
  Agent().ClearCalls();
  // A number already in the box shows whether the refused link clears it or fills in part of its
  // own.
  NumberBox()->setEditText("5550100");
  const std::string link = "tel:" + std::string(3001, '7');
  window->TakeDialLink(link);
  QApplication::processEvents();
  ASSERT_NE(OpenBox(), nullptr);
  EXPECT_EQ(OpenBox()->text().toStdString(), DialLinkProblem(link));
  EXPECT_EQ(NumberBox()->currentText(), "5550100");
  EXPECT_TRUE(Agent().Calls().empty()) << "nothing is dialled";
}

// Runs the application in this process on a private runtime folder and a data folder of its own,
// and can start the built program beside it with the same two folders, so that both work out the
// same socket path.
class LinkTest : public WindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime.isValid());
    // The receiver listens only under a runtime folder closed to other users; with 0755 Listen
    // gives kUnavailable.
    chmod(runtime.path().toLocal8Bit().constData(), 0700);
    std::filesystem::create_directory(DataFolder());
    std::filesystem::permissions(DataFolder(), std::filesystem::perms::owner_all);
  }
  // The data folder that a start with XDG_DATA_HOME=Folder() finds.
  std::filesystem::path DataFolder() const { return Folder() / "corvane"; }
  // The application, its account dialog closed as soon as it opens.
  std::unique_ptr<CCorvaneApp> StartApp(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "corvane");
    argv.clear();
    // The pointers lead into the strings of arguments. Moving that vector into stored hands over
    // its buffer, so the strings keep their addresses and argv stays valid after this function
    // returns.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    // The closing null is not counted in argc: StartApp({}) gives argc 1 and an argv of "corvane"
    // and null.
    argv.push_back(nullptr);
    argc = static_cast<int>(arguments.size());
    stored = std::move(arguments);
    auto app = std::make_unique<CCorvaneApp>(
        argc, argv.data(),
        CCorvaneApp::Context{DataFolder(),
                             [this](DialerAgentUserInterface& ui, const MessageSink& sink) {
                               auto made = std::make_unique<FakeBackEnd>(ui, sink, rings);
                               // The application owns the back end; the fixture's pointer is good
                               // only while the application keeps it.
                               backEnd = made.get();
                               return made;
                             },
                             runtime.path()});
    WhenModalOpens([](QWidget* dialog) { dialog->close(); });
    return app;
  }
  // The program started a second time, as the same user with the same data folder.
  void StartSecond(QProcess& second, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(Folder().string()));
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(CORVANE_WINDOW_PATH), arguments);
  }
  static bool Ends(QProcess& process) {
    // Serves this process's events while it waits. A blocking wait would stop the receiver on this
    // thread, and the second process would never get its answer.
    return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000);
  }
  // Blocks until it has an outcome, so with a receiver listening on the test's thread it has to be
  // called from another one.
  LinkDelivery::Outcome Deliver(const std::string& link) {
    return LinkReceiver::Deliver(runtime.path(), DataFolder(), link).outcome;
  }
  static QComboBox* BoxOf(CCorvaneApp& app) {
    return app.MainWindow()->findChild<QComboBox*>(QStringLiteral("numberBox"));
  }

  QTemporaryDir runtime;
  std::vector<std::string> stored;
  std::vector<char*> argv;
  int argc = 0;
};

TEST_F(LinkTest, ALinkFromAnotherProcessFillsTheRunningWindowAndIsAnsweredAsTaken) {
  auto app = StartApp({});
  ASSERT_TRUE(app->InitInstance());
  struct stat folder {};
  ASSERT_EQ(stat((runtime.path() + "/corvane").toLocal8Bit().constData(), &folder), 0);
  // The mask leaves the permission bits without the file type; the socket's folder must be open to
  // its owner alone.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);

  QProcess second;
  StartSecond(second, {QStringLiteral("tel:+1 555-1234")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return BoxOf(*app)->currentText() == "+15551234"; }, 20000))
      << BoxOf(*app)->currentText().toStdString();
  ASSERT_TRUE(Ends(second));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
  app->MainWindow()->close();
}

TEST_F(LinkTest, ARefusedLinkIsPrintedByTheStartThatSentItWhichEndsNonZero) {
  auto app = StartApp({});
  ASSERT_TRUE(app->InitInstance());
  // 60 digits are more than the 49 allowed.
  const std::string tooLong = "tel:" + std::string(60, '7');
  const struct {
    std::string link;
    std::string printed;
  } cases[] = {
      {tooLong, DialLinkProblem(tooLong)},
      {"tel:%1B[2J+9000", "The link holds a control character; it is not dialled"},
      {"tel:no-number", "The link carries no number"},
  };
  for (const auto& c : cases) {
    QProcess second;
    StartSecond(second, {QString::fromStdString(c.link)});
    ASSERT_TRUE(Ends(second)) << c.link;
    EXPECT_EQ(second.exitCode(), 1) << c.link;
    const std::string printed = second.readAllStandardError().toStdString();
    // The line break put in front makes the message match only at the start of a line, even when
    // it is the first thing printed, and lets other output come before it.
    EXPECT_TRUE(("\n" + printed).ends_with("\ncorvane: " + c.printed + "\n")) << printed;
  }
  EXPECT_EQ(BoxOf(*app)->currentText(), "") << "nothing was put into the number box";
  app->MainWindow()->close();
}

TEST_F(LinkTest, ASecondStartWithoutALinkOpensNoSecondWindow) {
  auto app = StartApp({});
  ASSERT_TRUE(app->InitInstance());
  QProcess second;
  StartSecond(second, {QStringLiteral("--no-account-dialog")});
  // A second start that opened a window of its own would keep running, and this wait would run
  // out.
  ASSERT_TRUE(Ends(second)) << "the second start found the first and ended";
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
  app->MainWindow()->close();
}

TEST_F(LinkTest, AFirstStartWithALinkTakesItAndReplacesAStaleSocket) {
  {
    // What a crashed instance leaves: the socket file, with nobody listening.
    mkdir((runtime.path() + "/corvane").toLocal8Bit().constData(), 0700);
    const std::string path = LinkReceiver::SocketPath(runtime.path(), DataFolder()).toStdString();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy() writes no terminator; the zeroed address and the one byte left free supply it.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const int dead = socket(AF_UNIX, SOCK_STREAM, 0);
    // bind creates the socket file, and closing the descriptor does not remove it. A new bind to
    // that path would fail with "address in use" unless the receiver finds the old socket dead and
    // replaces it.
    ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(dead);
  }
  auto app = StartApp({"callto:5550100"});
  ASSERT_TRUE(app->InitInstance());
  EXPECT_FALSE(app->HandedOver());
  // The application's own link is in the box as soon as InitInstance returns, without waiting for
  // events.
  EXPECT_EQ(BoxOf(*app)->currentText(), "5550100");
  LinkDelivery::Outcome outcome{};
  std::atomic<bool> answered{false};
  std::thread sender([&] {
    outcome = Deliver("tel:5550111");
    answered = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return BoxOf(*app)->currentText() == "5550111"; }, 10000));
  // Waits with events running before the join, because a bare join would stop the thread that has
  // to answer the sender. The outcome is read only after the join, so it needs no lock.
  EXPECT_TRUE(QTest::qWaitFor([&] { return answered.load(); }, 10000));
  sender.join();
  EXPECT_EQ(outcome, LinkDelivery::Outcome::kTaken);
  app->MainWindow()->close();
}

// A connection to the running instance's link socket, made without Qt.
class RawLinkConnection {
 public:
  RawLinkConnection(const QString& runtimeFolder, const std::filesystem::path& dataFolder) {
    const std::string path = LinkReceiver::SocketPath(runtimeFolder, dataFolder).toStdString();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Connecting to a Unix socket succeeds once the connection is queued, before the receiver has
    // accepted it.
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  // A copy would close the same descriptor twice.
  RawLinkConnection(const RawLinkConnection&) = delete;
  RawLinkConnection& operator=(const RawLinkConnection&) = delete;
  ~RawLinkConnection() { ::close(fd_); }
  bool Connected() const { return connected_; }
  // True once the receiver has closed its end.
  bool ClosedByPeer() const {
    char byte;
    // Looks without waiting and without taking the byte. Zero means the other end has closed,
    // "would block" means it is open and silent, and another error, such as a reset, counts as
    // closed.
    const ssize_t got = recv(fd_, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }
  void Send(const std::string& bytes) const {
    // MSG_NOSIGNAL turns a write to a closed connection into a failed check instead of a SIGPIPE
    // that ends the test program.
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

TEST_F(LinkTest, ALinkSentWhileEightConnectionsWaitIsTakenAndTheOldestMakesRoom) {
  std::vector<std::string> links;
  LinkReceiver receiver(runtime.path(), DataFolder(), [&](const std::string& link) {
    links.push_back(link);
    // An empty answer means the link was taken; the sender then sees kTaken.
    return std::string();
  });
  ASSERT_EQ(receiver.Listen(), LinkReceiver::Listening::kListening);
  std::vector<std::unique_ptr<RawLinkConnection>> idle;
  for (int i = 0; i < kMostOpenLinks; ++i) {
    idle.push_back(std::make_unique<RawLinkConnection>(runtime.path(), DataFolder()));
    ASSERT_TRUE(idle.back()->Connected());
    // Each is accepted before the next comes, so the order of arrival is the order here.
    QTest::qWait(20);
  }
  // Sent on the newest connection, which is not the one that has to make room, so the unfinished
  // link stays pending until the receiver gives up on it.
  idle.back()->Send("tel:555");  // part of a link is not a link
  // The sender waits for its answer on a thread of its own; the receiver runs on this one.
  LinkDelivery delivery;
  std::atomic<bool> answered{false};
  std::thread sender([&] {
    delivery = LinkReceiver::Deliver(runtime.path(), DataFolder(), "tel:5550111");
    answered = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return answered.load(); }, 10000));
  sender.join();
  EXPECT_EQ(delivery.outcome, LinkDelivery::Outcome::kTaken) << delivery.reason;
  EXPECT_EQ(links, std::vector<std::string>{"tel:5550111"});
  EXPECT_TRUE(idle.front()->ClosedByPeer()) << "the oldest waiting connection made room";
  // Checked right after the answer, before the receiver closes the silent connections by itself.
  for (size_t i = 1; i < idle.size(); ++i) {
    EXPECT_FALSE(idle[i]->ClosedByPeer()) << "only the oldest goes: " << i;
  }
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return std::all_of(idle.begin(), idle.end(),
                           [](const auto& connection) { return connection->ClosedByPeer(); });
      },
      10000))
      << "a connection that brings no whole link is closed";
  // Closing the connection that held "tel:555" must not pass on that unfinished link.
  EXPECT_EQ(links.size(), 1u);
}

TEST_F(LinkTest, EachDataFolderHasItsOwnInstanceAndNoneWithoutAPrivateRuntimeFolder) {
  LinkReceiver receiver(runtime.path(), DataFolder(), [](const std::string&) { return ""; });
  ASSERT_EQ(receiver.Listen(), LinkReceiver::Listening::kListening);
  // The same folder spelled with an extra "." must lead to the same socket, or two instances could
  // share one data folder.
  LinkReceiver same(runtime.path(), Folder() / "." / "corvane",
                    [](const std::string&) { return ""; });
  EXPECT_EQ(same.Listen(), LinkReceiver::Listening::kAnotherRuns);
  EXPECT_EQ(LinkReceiver::Deliver(runtime.path(), Folder() / "other", "tel:1").outcome,
            LinkDelivery::Outcome::kNobody);
  LinkReceiver other(runtime.path(), Folder() / "other", [](const std::string&) { return ""; });
  EXPECT_EQ(other.Listen(), LinkReceiver::Listening::kListening);

  // The first receiver is still listening, yet once the folder is open to others a delivery to it
  // finds nobody: the sender checks the folder too.
  chmod(runtime.path().toLocal8Bit().constData(), 0755);
  LinkReceiver open(runtime.path(), Folder() / "third", [](const std::string&) { return ""; });
  EXPECT_EQ(open.Listen(), LinkReceiver::Listening::kUnavailable);
  EXPECT_EQ(Deliver("tel:1"), LinkDelivery::Outcome::kNobody);
  LinkReceiver nowhere(QString(), DataFolder(), [](const std::string&) { return ""; });
  EXPECT_EQ(nowhere.Listen(), LinkReceiver::Listening::kUnavailable);
}

}  // namespace
