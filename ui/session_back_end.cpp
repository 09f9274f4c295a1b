#include <iostream>

#include "dialer_session.h"
#include "window_back_end.h"

namespace {

class SessionBackEnd final : public WindowBackEnd {
 public:
  SessionBackEnd(const SessionSettings& loaded, DialerAgentUserInterface& ui,
                 const MessageSink& showMessage, const std::string& builtInRingTone,
                 bool watchNetwork)
      : session_(loaded.settings, ui, showMessage),
        operations_(session_),
        showMessage_(showMessage),
        builtInRingTone_(builtInRingTone),
        watchNetwork_(watchNetwork) {
    for (const std::string& warning : loaded.warnings) {
      std::cerr << "corvane: warning: " << warning << '\n';
    }
    if (!loaded.message.empty()) showMessage(loaded.message);
  }

  bool Start() override { return session_.Start(); }
  void SetReconnect(std::function<void()> signIn) override {
    session_.SetReconnect(std::move(signIn));
  }
  void Stop() override { session_.Stop(); }
  void NetworkChanged() override { session_.NetworkChanged(); }
  DialerOperations& Operations() override { return operations_; }
  const DialerSettings& Settings() const override { return session_.Settings(); }
  bool WatchesNetwork() const override { return watchNetwork_; }

  std::unique_ptr<RingTonePlayer> MakeRingTone() override {
    std::string problem;
    std::vector<int16_t> samples =
        RingToneSamples(Settings().ringToneFile, builtInRingTone_, problem);
    if (!problem.empty()) showMessage_(problem);
    return std::make_unique<DeviceRingTone>(RingToneBackend(Settings().audioDevice),
                                            std::move(samples));
  }

 private:
  DialerSession session_;
  AgentOperations operations_;
  MessageSink showMessage_;
  std::string builtInRingTone_;
  bool watchNetwork_;
};

}  // namespace

BackEndFactory SessionBackEndFactory(std::filesystem::path dataFolder, std::string builtInRingTone,
                                     bool watchNetwork) {
  return [dataFolder = std::move(dataFolder), builtInRingTone = std::move(builtInRingTone),
          watchNetwork](DialerAgentUserInterface& ui,
                        const MessageSink& showMessage) -> std::unique_ptr<WindowBackEnd> {
    return std::make_unique<SessionBackEnd>(LoadSessionSettings(dataFolder, ""), ui, showMessage,
                                            builtInRingTone, watchNetwork);
  };
}
