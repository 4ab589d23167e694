// The framework's window classes, window creation and the shared window procedure that turns Win32
// messages into framework events.
#include <windows.h>
#include <dbt.h>
#include <windowsx.h>

#include <cstdio>

#include "GPDrives.h"
#include "GPSystemEntry.h"
#include "UIAApplication.h"
#include "UIADrawContext.h"
#include "UIADriveLetter.h"
#include "UIAKeys.h"
#include "UIAMenu.h"
#include "UIAModule.h"
#include "UIAPlatformWindow.h"
#include "UIATracking.h"

namespace {

// Each class name ends in eight hex digits of the module instance, so different instances register
// different names.
constexpr int kClassCount = 4;
const char* const kClassFormats[kClassCount] = {"VLNormalWindow%08X", "VLMDIChildWindow%08X", "VLFramelessWindow%08X",
                                                "VLRTASChildWindow%08X"};
// Filled by uiaRegisterWindowClasses; the names are empty until then.
char g_classNames[kClassCount][64];
bool g_registered[kClassCount];

// The window whose CreateWindowExA call is under way; its handle is attached at the first message.
Win32Window* g_pending = nullptr;

// Uses the executable's handle when no module instance is set, the same handle both registration
// and creation use.
HINSTANCE moduleInstance() {
  UiaModule* module = uiaModule();
  return module && module->instance() ? module->instance() : GetModuleHandleA(nullptr);
}

// Finds the framework window through GWLP_USERDATA. A window whose data is not set yet is taken to
// be the one being created; at its first message, which arrives inside CreateWindowExA, its handle
// is attached and stored. Messages with no framework window, or whose window no longer holds this
// handle, go to the class's default procedure.
LRESULT sharedProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, WNDPROC defaultProc) {
  Win32Window* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!window) {
    window = g_pending;
    if (!window) return CallWindowProcA(defaultProc, hwnd, message, wParam, lParam);
    window->attachHandle(hwnd);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    g_pending = nullptr;
  }
  if (window->handle() != hwnd) return CallWindowProcA(defaultProc, hwnd, message, wParam, lParam);
  return Win32Window::dispatchMessage(window, message, wParam, lParam);
}

GP_SYSTEM_ENTRY LRESULT CALLBACK normalProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return sharedProc(hwnd, message, wParam, lParam, DefWindowProcA);
}

GP_SYSTEM_ENTRY LRESULT CALLBACK mdiChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return sharedProc(hwnd, message, wParam, lParam, DefMDIChildProcA);
}

GP_SYSTEM_ENTRY LRESULT CALLBACK framelessProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // No non-client area at all.
  if (message == WM_NCCALCSIZE) return wParam ? 0x700 : 0;
  // WM_NCPAINT is swallowed, so no frame is drawn.
  if (message == WM_NCPAINT) return 0;
  return sharedProc(hwnd, message, wParam, lParam, DefWindowProcA);
}

GP_SYSTEM_ENTRY LRESULT CALLBACK rtasChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Ctrl+Alt clicks go to the grandparent, moved by the window's offset.
  if (message >= WM_LBUTTONDOWN && message <= WM_RBUTTONDBLCLK && (GetKeyState(VK_CONTROL) & 0x8000) &&
      (GetKeyState(VK_MENU) & 0x8000)) {
    // The click goes to the grandparent at its point plus forwardOffset. Each coordinate is cut to
    // 16 bits for MAKELPARAM, and GET_X_LPARAM restores negative values. Without a grandparent the
    // click is handled normally.
    HWND parent = GetParent(hwnd);
    HWND grandparent = parent ? GetParent(parent) : nullptr;
    if (grandparent) {
      POINT offset = {0, 0};
      if (Win32Window* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)))
        offset = window->forwardOffset();
      const int x = GET_X_LPARAM(lParam) + offset.x, y = GET_Y_LPARAM(lParam) + offset.y;
      SendMessageA(grandparent, message, wParam, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
      // Forwarded clicks answer 0 and never reach this window's own handlers.
      return 0;
    }
  }
  return sharedProc(hwnd, message, wParam, lParam, DefWindowProcA);
}

// Indexed by class kind; create stores the matching entry of kDefaultProcs in defaultProc_.
const WNDPROC kClassProcs[kClassCount] = {normalProc, mdiChildProc, framelessProc, rtasChildProc};
const WNDPROC kDefaultProcs[kClassCount] = {DefWindowProcA, DefMDIChildProcA, DefWindowProcA, DefWindowProcA};

}  // namespace

// Answers an empty string for an unknown kind, and an empty name before registration.
const char* uiaWindowClassName(int classKind) {
  if (classKind < 0 || classKind >= kClassCount) return "";
  return g_classNames[classKind];
}

// Registers all four classes with double-click messages. If any registration fails, the classes
// already registered are unregistered and false is answered.
bool uiaRegisterWindowClasses() {
  HINSTANCE instance = moduleInstance();
  // Only the low 32 bits of the handle go into the name, matching the unsigned int that %08X
  // expects.
  const unsigned low = static_cast<unsigned>(reinterpret_cast<uintptr_t>(instance) & 0xFFFFFFFFu);
  for (int kind = 0; kind < kClassCount; ++kind) {
    std::snprintf(g_classNames[kind], sizeof g_classNames[kind], kClassFormats[kind], low);
    WNDCLASSA wc = {};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = kClassProcs[kind];
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(32512));
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.lpszClassName = g_classNames[kind];
    if (!RegisterClassA(&wc)) {
      uiaUnregisterWindowClasses();
      return false;
    }
    g_registered[kind] = true;
  }
  return true;
}

// Uses the same instance as registration, and clears each flag whether or not unregistering
// succeeds.
void uiaUnregisterWindowClasses() {
  HINSTANCE instance = moduleInstance();
  for (int kind = 0; kind < kClassCount; ++kind) {
    if (g_registered[kind]) UnregisterClassA(g_classNames[kind], instance);
    g_registered[kind] = false;
  }
}

// ---- creation ----

void Win32Window::create(const WindowSpec& spec, int classKind, DWORD style, DWORD exStyle, bool resizable,
                         HWND parent) {
  // Refused while another window's creation has not yet reached its first message, since g_pending
  // holds only one window.
  if (g_pending) return;
  // An unknown class kind falls back to the normal class.
  if (classKind < 0 || classKind >= kClassCount) classKind = UIA_CLASS_NORMAL;
  if (facade_ && facade_->ownedByWindow()) setOwnsFacade(true);
  if (spec.flags & UIA_SPEC_BACKGROUND) {
    // A background of 0 means the system window colour; otherwise only the low 24 bits are used.
    const COLORREF colour = spec.background ? (spec.background & 0xFFFFFF) : GetSysColor(COLOR_WINDOW);
    // Any earlier brush is deleted before the new one is made.
    deleteBackground();
    background_ = CreateSolidBrush(colour);
  }
  Window* parentFacade = (spec.flags & UIA_SPEC_PARENT) ? spec.parent : nullptr;
  if (facade_) facade_->parent_ = parentFacade;
  // An explicit parent handle wins over the spec's parent window.
  HWND parentHandle = parent ? parent : (parentFacade ? parentFacade->nativeHandle() : nullptr);

  // The rectangle AdjustWindowRectEx makes of a client rectangle for this window.
  auto adjust = [&](RECT r) {
    // MDI children are measured with a fixed style word and no menu or extended style.
    if (exStyle == WS_EX_MDICHILD)
      AdjustWindowRectEx(&r, 0xCF0000, FALSE, 0);
    else
      AdjustWindowRectEx(&r, style, parent != nullptr, exStyle);
    return r;
  };
  // Whatever the spec leaves unset goes to CW_USEDEFAULT.
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT, width = CW_USEDEFAULT, height = CW_USEDEFAULT;
  if (spec.flags & UIA_SPEC_SIZE) {
    width = spec.width();
    height = spec.height();
    // A client size becomes a window size by measuring a rectangle at 50,50 of that size; only the
    // difference counts. For example, a 400 by 300 client with a frame that adds 16 and 39 gives
    // 416 by 339.
    if (spec.flags & UIA_SPEC_CLIENT_SIZE) {
      const RECT r = adjust(RECT{50, 50, 50 + width, 50 + height});
      width = r.right - r.left;
      height = r.bottom - r.top;
    }
  }
  if (spec.flags & UIA_SPEC_POSITION) {
    x = spec.rect.left;
    y = spec.rect.top;
    // A client position becomes the window's top-left corner, which lies up and to the left of it
    // by the frame's size.
    if (spec.flags & UIA_SPEC_CLIENT_POSITION) {
      const RECT r = adjust(RECT{x, y, x + 50, y + 50});
      x = r.left;
      y = r.top;
    }
    // Top-level windows have their corner clamped into the work area.
    if (!(style & WS_CHILD)) {
      RECT work = {0, 0, 0, 0};
      SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
      if (x < work.left) x = work.left;
      if (y < work.top) y = work.top;
      if (x > work.right) x = work.right;
      if (y > work.bottom) y = work.bottom;
    }
  }
  const char* title = (spec.flags & UIA_SPEC_TITLE) ? spec.titleText() : "";
  defaultProc_ = kDefaultProcs[classKind];
  // Fixed MDI children remember their size for WM_GETMINMAXINFO. A size left to CW_USEDEFAULT is
  // negative, so that check fails and nothing is pinned.
  if (classKind == UIA_CLASS_MDI_CHILD && !resizable) {
    fixedWidth_ = width;
    fixedHeight_ = height;
  }
  // Set just before the call, so the new window's first message, delivered inside CreateWindowExA,
  // claims it.
  g_pending = this;
  CreateWindowExA(exStyle, g_classNames[classKind], title, style, x, y, width, height, parentHandle, nullptr,
                  moduleInstance(), nullptr);
  // A creation that failed before its first message must not block every later one.
  if (g_pending == this) g_pending = nullptr;
}

// ---- the procedure ----

LRESULT Win32Window::dispatchMessage(Win32Window* window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The handle is read before the procedure runs, because WM_NCDESTROY then detaches it.
  HWND hwnd = window->hwnd_;
  // Raised again for each message sent to this window from inside a handler.
  ++window->depth_;
  const LRESULT result = window->windowProc(message, wParam, lParam);
  --window->depth_;
  // After the last message the Win32 link is cut. The user data is cleared, so later messages go
  // to the default procedure; the brush is freed, and a facade still pointing here is unhooked.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    window->attachHandle(nullptr);
    window->deleteBackground();
    if (window->facade_ && window->facade_->platform_ == window) window->facade_->platform_ = nullptr;
    window->destroyed_ = 1;
  }
  // Deleted only once the window is gone and no message of it is still being handled.
  window->deleteIfDone();
  return result;
}

// Lends the paint DC and paint structure to the draw context for one paint event and takes them
// back afterwards; without a context it answers false.
bool Win32Window::paintEvent(HDC dc, PAINTSTRUCT* paint) {
  DrawContext* context = drawContext_.get();
  if (!context) return false;
  context->setDC(dc);
  context->setPaint(paint);
  const bool handled = handleGuiEvent(UIA_EVENT_PAINT, context, false);
  // The handler may have destroyed the window, and the context with it.
  if (drawContext_.get() == context) {
    context->takeDC();
    context->setPaint(nullptr);
  }
  return handled;
}

bool Win32Window::mouseButtonEvent(UINT message, LPARAM lParam) {
  // Indexed by message minus WM_LBUTTONDOWN, in the message order down, up, double-click for left,
  // right, then middle. So WM_RBUTTONUP is index 4: button 2, action 2.
  static const uint32_t kButtons[9] = {1, 1, 1, 2, 2, 2, 4, 4, 4};
  static const uint32_t kActions[9] = {1, 2, 3, 1, 2, 3, 1, 2, 3};
  const unsigned index = message - WM_LBUTTONDOWN;
  // A right press also brings the window to the top before the event is sent.
  if (message == WM_RBUTTONDOWN) BringWindowToTop(hwnd_);
  UiaMouseButtonEvent event = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), uiaModifiers(), kButtons[index],
                               kActions[index]};
  return handleGuiEvent(UIA_EVENT_MOUSE_BUTTON, &event, false);
}

bool Win32Window::keyEvent(UINT message, WPARAM wParam, LPARAM lParam) {
  int32_t position = -1;
  // Keys that uiaTranslateKey cannot map are left to default processing.
  const uint32_t key = uiaTranslateKey(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam), &position);
  if (key == kNoKey) return false;
  if (message == WM_KEYUP || message == WM_SYSKEYUP) {
    UiaKeyUpEvent event = {key, static_cast<uint32_t>(position)};
    return handleGuiEvent(UIA_EVENT_KEY_UP, &event, true);
  }
  // Bit 30 of lParam is the previous key state, so 0 marks a first press and 1 an auto-repeat.
  const bool firstPress = (lParam & (1 << 30)) == 0;
  UiaKeyEvent event = {key, static_cast<uint32_t>(position), firstPress ? 1u : 0u};
  if (handleGuiEvent(UIA_EVENT_KEY_DOWN, &event, true)) return true;
  // Accelerators fire only on a first press that the key-down handlers left unhandled, so
  // auto-repeats never trigger commands.
  if (!firstPress) return false;
  UiaApplication* application = uiaApplication();
  // Bits 16 to 23 of the key are masked off before the accelerator lookup.
  const int32_t command = application ? application->acceleratorCommand(key & ~0x00FF0000u) : 0;
  // A command of 0 or below means no accelerator.
  if (command <= 0) return false;
  UiaCommandEvent commandEvent = {command};
  return handleGuiEvent(UIA_EVENT_COMMAND, &commandEvent, true);
}

LRESULT Win32Window::windowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: handleGuiEvent(UIA_EVENT_CREATED, nullptr, false); break;
    case WM_DESTROY: handleGuiEvent(UIA_EVENT_DESTROYED, nullptr, false); break;
    case WM_CLOSE: {
      // The close goes on unless a handler sets allow to 0. A refused close answers 0 and skips
      // default processing, which would destroy the window.
      UiaAllowEvent query = {1};
      handleGuiEvent(UIA_EVENT_MAY_CLOSE, &query, false);
      if (query.allow == 0) return 0;
      break;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // BeginPaint and EndPaint always run, so the update region is validated; default processing
      // follows only when the event went unhandled.
      HDC dc = BeginPaint(hwnd_, &paint);
      const bool handled = paintEvent(dc, &paint);
      EndPaint(hwnd_, &paint);
      if (handled) return 0;
      break;
    }
    case WM_PRINTCLIENT: {
      // Painting into a given device context (PrintWindow): the paint event with the whole client
      // area as the invalid rectangle.
      PAINTSTRUCT paint = {};
      paint.hdc = reinterpret_cast<HDC>(wParam);
      GetClientRect(hwnd_, &paint.rcPaint);
      if (paintEvent(paint.hdc, &paint)) return 0;
      break;
    }
    case WM_ERASEBKGND:
      // With a brush the clip box is filled; without one nothing is painted, yet answering 1 still
      // reports the background as erased.
      if (background_) {
        RECT box;
        GetClipBox(reinterpret_cast<HDC>(wParam), &box);
        FillRect(reinterpret_cast<HDC>(wParam), &box, background_);
      }
      return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      if (mouseButtonEvent(message, lParam)) return 0;
      break;
    case WM_MOUSEMOVE: {
      UiaMouseMoveEvent event = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), uiaModifiers()};
      if (handleGuiEvent(UIA_EVENT_MOUSE_MOVE, &event, false)) return 0;
      break;
    }
    case WM_MOUSEWHEEL: {
      // Wheel positions arrive in screen coordinates and are turned into client coordinates, like
      // the other mouse events.
      POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(hwnd_, &point);
      UiaMouseWheelEvent event = {point.x, point.y, uiaModifiers(), GET_WHEEL_DELTA_WPARAM(wParam)};
      if (handleGuiEvent(UIA_EVENT_MOUSE_WHEEL, &event, false)) return 0;
      break;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (keyEvent(message, wParam, lParam)) return 0;
      break;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
      // Alt with another key, or F10 alone: Alt by itself keeps its menu behaviour.
      const bool alt = (lParam & (1 << 29)) != 0;
      // Bit 29 of lParam is set while Alt is held. Alt+F4 reaches keyEvent, while Alt pressed
      // alone goes straight to default processing.
      if ((alt && wParam != VK_MENU) || (wParam == VK_F10 && !alt)) {
        if (keyEvent(message, wParam, lParam)) return 0;
      }
      break;
    }
    case WM_CHAR: {
      // Only the low byte of the character code is passed.
      UiaCharEvent event = {static_cast<uint8_t>(wParam)};
      if (handleGuiEvent(UIA_EVENT_CHAR, &event, true)) return 0;
      break;
    }
    case WM_COMMAND: {
      // Only the command id in the low word is passed; the notification code in the high word is
      // dropped.
      UiaCommandEvent event = {LOWORD(wParam)};
      if (handleGuiEvent(UIA_EVENT_COMMAND, &event, true)) return 0;
      break;
    }
    // Cancelling a mode counts as losing both capture and focus.
    case WM_CANCELMODE:
      handleGuiEvent(UIA_EVENT_CAPTURE_LOST, nullptr, false);
      handleGuiEvent(UIA_EVENT_FOCUS_LOST, nullptr, false);
      break;
    case WM_CAPTURECHANGED:
      // Capture taken by another window is reported; capture released to no window (lParam 0) is
      // not.
      if (lParam && reinterpret_cast<HWND>(lParam) != hwnd_) handleGuiEvent(UIA_EVENT_CAPTURE_LOST, nullptr, false);
      break;
    case WM_KILLFOCUS: handleGuiEvent(UIA_EVENT_FOCUS_LOST, nullptr, false); break;
    case WM_ACTIVATE: handleGuiEvent(wParam ? UIA_EVENT_ACTIVATED : UIA_EVENT_DEACTIVATED, nullptr, false); break;
    case WM_CHILDACTIVATE: handleGuiEvent(UIA_EVENT_ACTIVATED, nullptr, false); break;
    case WM_SIZE: {
      // Default processing runs first. Minimising sends no size event, and the state is 1 only for
      // maximised.
      const LRESULT result = defaultProcessing(message, wParam, lParam);
      if (wParam != SIZE_MINIMIZED) {
        UiaSizeEvent event = {wParam == SIZE_MAXIMIZED ? 1u : 0u};
        handleGuiEvent(UIA_EVENT_SIZE, &event, false);
      }
      return result;
    }
    case WM_WINDOWPOSCHANGED: {
      const LRESULT result = defaultProcessing(message, wParam, lParam);
      const WINDOWPOS* position = reinterpret_cast<const WINDOWPOS*>(lParam);
      // A move to the top of the Z order, with insert-after null (HWND_TOP), counts as coming to
      // the front.
      if (position && !(position->flags & SWP_NOZORDER) && position->hwndInsertAfter == nullptr)
        handleGuiEvent(UIA_EVENT_TO_FRONT, nullptr, false);
      return result;
    }
    case WM_GETMINMAXINFO:
      // Set only for MDI children created fixed with a positive size.
      if (fixedWidth_ > 0 && fixedHeight_ > 0) {
        MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMaxSize = POINT{fixedWidth_, fixedHeight_};
        info->ptMinTrackSize = POINT{fixedWidth_, fixedHeight_};
        info->ptMaxTrackSize = POINT{fixedWidth_, fixedHeight_};
        return 1;
      }
      break;
    // Every key, Tab and Enter included, comes to this window instead of driving dialog navigation
    // in IsDialogMessageA.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_SETCURSOR:
      // With no cursor set, default processing picks the class cursor.
      if (cursor_) {
        SetCursor(cursor_);
        return 1;
      }
      break;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
      // Owner-draw and list messages are passed on to the child whose id is in wParam; default
      // processing still runs afterwards.
      if (HWND child = GetDlgItem(hwnd_, static_cast<int>(wParam))) SendMessageA(child, message, wParam, lParam);
      break;
    case WM_DEVICECHANGE:
      // Only media arrival and removal on drive letters A to Z are reported, with a root such as
      // "E:".
      if ((wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) && lParam) {
        const DEV_BROADCAST_HDR* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
        if (header->dbch_devicetype == DBT_DEVTYP_VOLUME) {
          const DEV_BROADCAST_VOLUME* volume = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(lParam);
          const char letter = uiaDriveLetterFromMask(volume->dbcv_unitmask);
          if ((volume->dbcv_flags & DBTF_MEDIA) && letter >= 'A' && letter <= 'Z') {
            DriveEntry drive;
            drive.letter = letter;
            drive.root = std::string(1, static_cast<char>(drive.letter)) + ":";
            gpVolumeChanged(wParam == DBT_DEVICEARRIVAL ? kVolumeArrived : kVolumeRemoved, drive);
          }
        }
      }
      break;
    case WM_INITMENUPOPUP: {
      MenuHandle menu(reinterpret_cast<HMENU>(wParam));
      UiaMenuEvent opening = {-1, &menu};
      // When no handler takes the menu opening, each command item gets an update event, skipping
      // submenus, separators and bad positions. The menu counts as handled when the last update
      // was handled, or when there was no item.
      bool handled = handleGuiEvent(UIA_EVENT_MENU_OPENING, &opening, true);
      if (!handled) {
        handled = true;
        const int count = GetMenuItemCount(menu.handle);
        for (int position = 0; position < count; ++position) {
          const UINT state = GetMenuState(menu.handle, static_cast<UINT>(position), MF_BYPOSITION);
          if (state == static_cast<UINT>(-1) || (state & (MF_POPUP | MF_SEPARATOR))) continue;
          UiaMenuEvent update = {static_cast<int32_t>(GetMenuItemID(menu.handle, position)), &menu};
          handled = handleGuiEvent(UIA_EVENT_MENU_ITEM_UPDATE, &update, true);
        }
      }
      if (handled) return 0;
      break;
    }
    case WM_DROPFILES: {
      HDROP drop = reinterpret_cast<HDROP>(wParam);
      // Files go to uiaDropFiles only when the style flags are non-zero and a facade exists.
      if (uiaWindowStyleFlags() != 0 && facade_) uiaDropFiles(facade_, drop);
      // The drop handle is ours to release, whether the files were taken or not.
      DragFinish(drop);
      return 1;
    }
    case WM_ACTIVATEAPP:
      // Activation of the application goes to the application object with a one-byte zero payload;
      // default processing still runs.
      if (UiaApplication* application = uiaApplication()) {
        char none = 0;
        application->sendEvent(wParam ? UIA_EVENT_APP_ACTIVE : UIA_EVENT_APP_INACTIVE, &none);
      }
      break;
    default: break;
  }
  // Each message that is not answered above ends in the class's default processing.
  return defaultProcessing(message, wParam, lParam);
}
