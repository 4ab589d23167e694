// The application's message loop.
#include <windows.h>

#include "UIAApplication.h"

DWORD UiaApplication::run() {
  MSG message;
  BOOL got;
  // -1 (an error) ends the loop, instead of spinning, but is answered as a failure: the application's
  // close never ran.
  while ((got = GetMessageA(&message, nullptr, 0, 0)) > 0) {
    bool taken = false;
    // By index: a dialog may leave the list while it handles the message.
    for (size_t i = 0; i < filter_->modelessDialogs.size(); ++i) {
      if (IsDialogMessageA(filter_->modelessDialogs[i], &message)) {
        taken = true;
        break;
      }
    }
    if (!taken) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    // Only after the message during which it was set.
    if (quit_) PostQuitMessage(0);
  }
  if (got == 0) return 0;
  const DWORD error = GetLastError();
  return error ? error : ERROR_GEN_FAILURE;
}
