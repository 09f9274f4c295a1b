// FrontEndCore over a real agent whose soft-switch the test plays: every way a call ends gives
// one call-log record holding the number of that call and the length it carried.
#include "session/front_end_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "store/call_log_store.h"
#include "tests/agent/agent_fixture.h"

namespace {

class FrontEndCoreTest : public AgentTest {
 public:
  FrontEndCoreTest() {
    folder = std::filesystem::path(::testing::TempDir()) /
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    core = std::make_unique<FrontEndCore>(
        folder, [this](const std::string& text) { problems.push_back(text); });
    core->Attach(operations, settings);
    ui.onCallFinished = [this](int32_t seconds) { core->CallFinished(seconds); };
  }

  // The soft-switch's next image.
  void SwitchSays(int32_t state, int32_t reason = 0, const char* party = "") {
    sequence = std::max(sequence, agent.SessionImage().sequence) + 1;
    ServerSays(1, ImageMessage(sequence, state, reason, party));
  }
  void Seconds(int seconds) { AdvanceMs(seconds * 1000); }

  std::filesystem::path folder;
  DialerSettings settings;
  AgentOperations operations{agent};
  std::unique_ptr<FrontEndCore> core;
  std::vector<std::string> problems;
  uint32_t sequence = 40;
};

TEST_F(FrontEndCoreTest, EachEndedCallIsLoggedWithItsOwnNumberAndTrueLength) {
  const struct {
    const char* name;
    std::function<void(FrontEndCoreTest&)> play;
    const char* number;
    const char* duration;
  } cases[] = {
      {"dial in a connected call",
       [](FrontEndCoreTest& t) {
         t.operations.Dial("100");
         t.SwitchSays(kConnected);
         t.Seconds(3);
         t.operations.Dial("102");
       },
       "100", "00:03"},
      {"hang up",
       [](FrontEndCoreTest& t) {
         t.operations.Dial("9001");
         t.SwitchSays(kConnected);
         t.Seconds(65);
         t.operations.HangUp();
       },
       "9001", "01:05"},
      {"the other side hangs up after an hour",
       [](FrontEndCoreTest& t) {
         t.operations.Dial("9001");
         t.SwitchSays(kConnected, 0, "9001");
         t.Seconds(3725);
         t.SwitchSays(kRegistered, 3);
       },
       "9001", "01:02:05"},
      {"quit",
       [](FrontEndCoreTest& t) {
         t.operations.Dial("9001");
         t.SwitchSays(kConnected);
         t.Seconds(5);
         t.operations.Stop();
       },
       "9001", "00:05"},
      {"sign out, then sign in again",
       [](FrontEndCoreTest& t) {
         t.operations.Dial("5551234");
         t.SwitchSays(kConnected);
         t.Seconds(2);
         t.operations.Stop();
         t.core->SignIn();
       },
       "5551234", "00:02"},
      {"an incoming call answered",
       [](FrontEndCoreTest& t) {
         t.SwitchSays(kIncomingCall, 0, "5550777");
         t.operations.AnswerCall();
         t.Seconds(7);
         t.SwitchSays(kRegistered, 3);
       },
       "5550777", "00:07"},
      {"an incoming call refused",
       [](FrontEndCoreTest& t) {
         t.SwitchSays(kIncomingRinging, 0, "5550777");
         t.operations.RejectCall();
       },
       "5550777", ""},
      {"a call with keys pressed",
       [](FrontEndCoreTest& t) {
         t.operations.Dial("9001");
         t.SwitchSays(kConnected);
         t.operations.SendDtmf("1");
         t.operations.SendDtmf("2");
         t.Seconds(4);
         t.operations.HangUp();
       },
       "9001", "00:04"},
  };
  ReachRegistered();
  size_t logged = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (agent.ConnectionStateValue() != kOnline) {
      ReachOnline();
      SwitchSays(kRegistered);
    }
    c.play(*this);
    const std::vector<CallLogEntry> records = core->LogFinishedCalls();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].number, c.number);
    EXPECT_EQ(records[0].duration, c.duration);
    const std::vector<CallLogEntry> file = LoadCallLog(folder);
    ASSERT_EQ(file.size(), ++logged);
    EXPECT_EQ(file.back().number, c.number);
    EXPECT_EQ(file.back().duration, c.duration);
    // Whatever follows the end is no part of the ended call.
    if (agent.CallStateValue() == kCalling) operations.HangUp();
    EXPECT_TRUE(core->LogFinishedCalls().empty());
  }
  EXPECT_TRUE(problems.empty());
}

TEST_F(FrontEndCoreTest, TheLinesAreOneSnapshotWithoutMarkersAndTellTheCallPhase) {
  ReachRegistered();
  const struct {
    std::function<void(FrontEndCoreTest&)> step;
    CallPhase phase;
    const char* status;
  } steps[] = {
      {[](FrontEndCoreTest&) {}, CallPhase::kIdle, "Registered"},
      {[](FrontEndCoreTest& t) { t.operations.Dial("9001"); }, CallPhase::kCalling, "Calling"},
      {[](FrontEndCoreTest& t) { t.SwitchSays(kConnected); }, CallPhase::kUp, "Connected"},
      {[](FrontEndCoreTest& t) { t.operations.HangUp(); }, CallPhase::kIdle, "Registered"},
      {[](FrontEndCoreTest& t) { t.SwitchSays(kIncomingRinging, 0, "5550777"); },
       CallPhase::kOffered, "Incoming Ringing"},
      {[](FrontEndCoreTest& t) { t.operations.AnswerCall(); }, CallPhase::kUp,
       "Incoming Coneected"},
  };
  for (const auto& s : steps) {
    s.step(*this);
    const StatusLines lines = core->Lines();
    EXPECT_EQ(lines.status, s.status);
    EXPECT_EQ(lines.phase, s.phase) << s.status;
  }
}

int StoredVolume(const std::filesystem::path& folder) {
  std::ifstream file(folder / "settings.ini");
  std::stringstream text;
  text << file.rdbuf();
  const std::string all = text.str();
  const size_t at = all.find("Volume=");
  return at == std::string::npos ? -1 : std::stoi(all.substr(at + 7));
}

TEST_F(FrontEndCoreTest, TheVolumeIsSavedOnlyOnceItSettlesAndAProblemIsReported) {
  std::ofstream(folder / "settings.ini") << "; mine\n[audio]\nDevice=none\n";
  core->SetSpeakerVolume(30);
  core->FlushSaves();
  EXPECT_EQ(StoredVolume(folder), -1) << "not while it moves";
  core->SetSpeakerVolume(70);
  core->SpeakerVolumeSettled();
  core->FlushSaves();
  EXPECT_EQ(StoredVolume(folder), 70);
  core->SetSpeakerVolume(140);
  EXPECT_EQ(core->SpeakerVolume(), 100);

  std::filesystem::remove(folder / "settings.ini");
  std::filesystem::create_directory(folder / "settings.ini");
  core->SetSpeakerVolume(20);
  core->SpeakerVolumeSettled();
  core->FlushSaves();
  EXPECT_EQ(problems.size(), 1u);
}

}  // namespace
