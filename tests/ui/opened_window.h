// The desktop dialer as the window tests hold it: DesktopDialer puts it together and owns it,
// and the test reaches the window it shows through ->, get() and reset(), as through a pointer.
#pragma once

#include <memory>

#include "ui/desktop_dialer.h"
#include "ui/main_window.h"

class OpenedWindow {
 public:
  OpenedWindow& operator=(std::unique_ptr<DesktopDialer> dialer) {
    dialer_ = std::move(dialer);
    return *this;
  }
  // Builds and starts the parts and opens the window; false when the back end cannot start.
  bool Open() { return dialer_->Open(); }
  CCorvaneDlg1* get() const { return dialer_ ? dialer_->Window() : nullptr; }
  CCorvaneDlg1* operator->() const { return get(); }
  CCorvaneDlg1& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() { dialer_.reset(); }
  DesktopDialer* Dialer() const { return dialer_.get(); }

 private:
  std::unique_ptr<DesktopDialer> dialer_;
};
