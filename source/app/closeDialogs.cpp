#include "app/closeDialogs.h"

#include <cstring>

#include "GPSystemEntry.h"
#include "app/appClose.h"
#include "app/closeChannel.h"

namespace {

constexpr char kDialogClass[] = "#32770";
constexpr int kBoxTextId = 0xFFFF;  // a message box's text control
constexpr int kMaxDialogs = 32;
constexpr int kMaxWords = 1024;

// The buttons a dialog may offer, with the letter typed for each, in the order of the choices.
struct Button {
  int id;
  char letter;
};
constexpr Button kButtons[] = {{IDYES, 'y'}, {IDNO, 'n'}, {IDCANCEL, 'c'}, {IDOK, 'o'}};

struct Shown {
  HWND window;
  unsigned id;
  bool box;
  bool question;
  bool close;
  std::string words;
};

HHOOK g_hook = nullptr;
Shown g_shown[kMaxDialogs];  // in the order they showed
int g_count = 0;
unsigned g_lastId = 0;
HWND g_pending[kMaxDialogs];  // activated before they show (not set up yet): told once they do
int g_pendingCount = 0;
UINT_PTR g_laterTimer = 0;

bool isDialog(HWND window) {
  char kind[16] = {};
  GetClassNameA(window, kind, sizeof kind);
  return std::strcmp(kind, kDialogClass) == 0 && !(GetWindowLongA(window, GWL_STYLE) & WS_CHILD);
}

// A button of the dialog that is there, shown and enabled (null when not).
HWND button(HWND dialog, int id) {
  HWND b = GetDlgItem(dialog, id);
  return b && (GetWindowLongA(b, GWL_STYLE) & WS_VISIBLE) && IsWindowEnabled(b) ? b : nullptr;
}

std::string choicesOf(HWND dialog) {
  const bool box = closeDialogIsBox(dialog);
  std::string letters;
  for (const Button& b : kButtons)
    if ((box || b.id == IDCANCEL) && button(dialog, b.id)) letters += b.letter;
  return letters;
}

// A window's text on one line, in UTF-8: line breaks and runs of spaces become one space, double quotes
// single ones.
std::string wordsOf(HWND window) {
  wchar_t wide[kMaxWords] = {};
  GetWindowTextW(window, wide, kMaxWords);
  char text[kMaxWords * 3] = {};
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, nullptr, nullptr);
  std::string line;
  for (const char* c = text; *c; ++c) {
    const bool space = *c == '\r' || *c == '\n' || *c == '\t' || *c == ' ';
    if (space && (line.empty() || line.back() == ' ')) continue;
    line += space ? ' ' : *c == '"' ? '\'' : *c;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

Shown* find(HWND window) {
  for (int k = 0; k < g_count; ++k)
    if (g_shown[k].window == window) return &g_shown[k];
  return nullptr;
}

Shown* findId(unsigned id) {
  for (int k = 0; k < g_count; ++k)
    if (g_shown[k].id == id) return &g_shown[k];
  return nullptr;
}

bool takesInput(HWND dialog) { return IsWindow(dialog) && IsWindowVisible(dialog) && IsWindowEnabled(dialog); }

std::string json(const Shown& d) {
  std::string text = "{\"id\":" + std::to_string(d.id) + ",\"box\":" + (d.box ? "true" : "false") +
                     ",\"question\":" + (d.question ? "true" : "false") + ",\"words\":";
  closeJsonString(text, d.words);
  text += ",\"choices\":";
  closeJsonString(text, choicesOf(d.window));
  return text + ",\"close\":" + (d.close ? "true" : "false") + "}";
}

// The dialog taking input: the last shown of those that do (one under a dialog it opened does not).
const Shown* input() {
  for (int k = g_count - 1; k >= 0; --k)
    if (takesInput(g_shown[k].window)) return &g_shown[k];
  return nullptr;
}

bool isPending(HWND window) {
  for (int k = 0; k < g_pendingCount; ++k)
    if (g_pending[k] == window) return true;
  return false;
}

void dropPending(HWND window) {
  for (int k = 0; k < g_pendingCount; ++k)
    if (g_pending[k] == window) g_pending[k--] = g_pending[--g_pendingCount];
}

// Told as it shows: its words and buttons read from it, once it is set up.
void tell(HWND window) {
  if (g_count == kMaxDialogs) return;
  Shown& d = g_shown[g_count++];
  d.window = window;
  d.id = ++g_lastId;
  d.box = closeDialogIsBox(window);
  d.question = d.box && (button(window, IDYES) || button(window, IDNO) || button(window, IDCANCEL));
  d.close = appCloseQueryRuns();
  HWND text = d.box ? GetDlgItem(window, kBoxTextId) : window;
  d.words = wordsOf(text);
  closeChannelReport("shown", "\"dialog\":" + json(d));
}

// A dialog that takes the focus before it shows (a box brought to the foreground as it is made, before
// its set-up has given it its text and hidden its unused buttons) is told once its own loop runs: from
// a timer, which comes after its set-up and its show.
GP_SYSTEM_ENTRY void CALLBACK laterTick(HWND, UINT, UINT_PTR, DWORD) { closeDialogsCatchUp(); }

void activated(HWND window) {
  if (!isDialog(window)) return;
  if (!find(window) && !IsWindowVisible(window)) {
    if (!isPending(window) && g_pendingCount < kMaxDialogs) g_pending[g_pendingCount++] = window;
    if (!g_laterTimer) g_laterTimer = SetTimer(nullptr, 0, 0, laterTick);
    return;
  }
  dropPending(window);
  if (!find(window)) tell(window);
  appCloseDialogShown(window);  // (each time it takes input again too)
}

void destroyed(HWND window) {
  dropPending(window);
  Shown* d = find(window);
  if (!d) return;
  const unsigned id = d->id;
  const int at = static_cast<int>(d - g_shown);
  for (int k = at; k + 1 < g_count; ++k) g_shown[k] = g_shown[k + 1];
  g_shown[--g_count] = Shown();
  closeChannelReport("gone", "\"id\":" + std::to_string(id));
}

GP_SYSTEM_ENTRY LRESULT CALLBACK cbtProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) activated(reinterpret_cast<HWND>(wParam));
  if (code == HCBT_DESTROYWND) destroyed(reinterpret_cast<HWND>(wParam));
  return CallNextHookEx(g_hook, code, wParam, lParam);
}

struct Holding {
  HWND found;
};

GP_SYSTEM_ENTRY BOOL CALLBACK holdingOne(HWND window, LPARAM param) {
  Holding& h = *reinterpret_cast<Holding*>(param);
  if (isDialog(window) && IsWindowVisible(window) && IsWindowEnabled(window)) h.found = window;
  return !h.found;
}

struct Dismissing {
  bool boxes;
};

GP_SYSTEM_ENTRY BOOL CALLBACK dismissOne(HWND window, LPARAM param) {
  const Dismissing& d = *reinterpret_cast<const Dismissing*>(param);
  if (isDialog(window) && IsWindowVisible(window) && IsWindowEnabled(window) && (d.boxes || !closeDialogIsBox(window)))
    closeDialogDismiss(window);
  return TRUE;
}

}  // namespace

void closeDialogsWatch() {
  if (!g_hook) g_hook = SetWindowsHookExA(WH_CBT, cbtProc, nullptr, GetCurrentThreadId());
}

void closeDialogsUnwatch() {
  if (g_hook) UnhookWindowsHookEx(g_hook);
  g_hook = nullptr;
  if (g_laterTimer) KillTimer(nullptr, g_laterTimer);
  g_laterTimer = 0;
  g_pendingCount = 0;
}

void closeDialogsCatchUp() {
  if (g_laterTimer) KillTimer(nullptr, g_laterTimer);
  g_laterTimer = 0;
  for (int k = 0; k < g_pendingCount; ++k) {
    HWND window = g_pending[k];
    if (!IsWindow(window) || !IsWindowVisible(window)) continue;
    g_pending[k--] = g_pending[--g_pendingCount];
    tell(window);
    appCloseDialogShown(window);
  }
  if (g_pendingCount) g_laterTimer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, laterTick);
}

std::string closeDialogsList() {
  closeDialogsCatchUp();
  std::string list = "[";
  const Shown* first = input();
  if (first) list += json(*first);
  for (int k = 0; k < g_count; ++k)
    if (&g_shown[k] != first) list += (list.size() > 1 ? "," : "") + json(g_shown[k]);
  return list + "]";
}

std::string closeDialogInput() {
  const Shown* d = input();
  return d ? json(*d) : "null";
}

bool closeDialogPress(unsigned id, char letter, std::string* choices) {
  const Shown* d = findId(id);
  choices->clear();
  if (!d || !takesInput(d->window)) return false;
  *choices = choicesOf(d->window);
  if (!letter || std::strchr(choices->c_str(), letter) == nullptr) return false;
  for (const Button& b : kButtons) {
    if (b.letter != letter) continue;
    PostMessageA(d->window, WM_COMMAND, MAKEWPARAM(b.id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button(d->window, b.id)));
    return true;
  }
  return false;
}

bool closeDialogIsBox(HWND dialog) {
  HWND text = GetDlgItem(dialog, kBoxTextId);
  char kind[16] = {};
  if (text) GetClassNameA(text, kind, sizeof kind);
  return lstrcmpiA(kind, "Static") == 0;
}

void closeDialogDismiss(HWND dialog) {
  if (closeDialogIsBox(dialog)) {
    for (const int id : {IDCANCEL, IDNO, IDOK}) {
      if (HWND b = button(dialog, id)) {
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(b));
        return;
      }
    }
  }
  PostMessageA(dialog, WM_CLOSE, 0, 0);
}

HWND closeDialogHolding() {
  Holding h = {nullptr};
  EnumThreadWindows(GetCurrentThreadId(), holdingOne, reinterpret_cast<LPARAM>(&h));
  return h.found;
}

void closeDialogsDismiss(bool boxes) {
  Dismissing d = {boxes};
  EnumThreadWindows(GetCurrentThreadId(), dismissOne, reinterpret_cast<LPARAM>(&d));
}
