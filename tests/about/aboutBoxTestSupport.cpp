/*
 * Finds the calling thread's visible about box by its title, and reads the close button's
 * rectangle from a throwaway about dialog.
 */
#include "aboutBoxTestSupport.h"
#include "GPSystemEntry.h"

#include <string>

#include "NGLFormHost.h"
#include "about/aboutDialog.h"
#include "app/aboutBox.h"

namespace {

GP_SYSTEM_ENTRY BOOL CALLBACK matchAboutBox(HWND window, LPARAM data) {
  char title[64] = {};
  GetWindowTextA(window, title, sizeof title);
  // Titles over 63 characters are cut short and never match; TRUE keeps the enumeration going.
  if (std::string(title) != appAboutTitle || !IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(data) = window;
  return FALSE;
}

}  // namespace

HWND findAboutBox() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), matchAboutBox, reinterpret_cast<LPARAM>(&found));
  return found;
}

RegionRect aboutCloseButtonRect() {
  FormHostListener resources;
  resources.attach(kAboutMapId, kAboutMapId);
  RegionRect rect = {0, 0, 0, 0};
  {
    AboutDialog dialog(nullptr, &resources, nullptr);
    if (Widget* button = dialog.form().findWidget(kAboutCloseWidget)) rect = button->rect();
  }
  // The dialog is destroyed above, before its resources are detached.
  resources.detach();
  return rect;
}
