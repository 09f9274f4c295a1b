// A notifier double that records what the window shows and lets a test choose an action.
#pragma once

#include <string>
#include <vector>

#include "ui/desktop_notifier.h"

// Keeps each notice and withdrawal in the order asked, and lets a test play the user's part by
// choosing an action.
class FakeNotifier : public DesktopNotifier {
 public:
  struct Shown {
    std::string tag, summary, body;
    std::vector<std::string> actionKeys;
    bool urgent = false;
  };
  void Show(const std::string& tag, const std::string& summary, const std::string& body,
            const std::vector<Action>& actions, bool urgent) override {
    Shown notice{tag, summary, body, {}, urgent};
    for (const Action& action : actions) notice.actionKeys.push_back(action.key);
    shown.push_back(notice);
  }
  void Withdraw(const std::string& tag) override { withdrawn.push_back(tag); }
  // Does not check that a notice with this tag was shown or offers this key, so a test can also
  // send actions that must be ignored.
  void Choose(const std::string& tag, const std::string& key) { ActionChosen(tag, key); }

  std::vector<Shown> shown;
  std::vector<std::string> withdrawn;
};
