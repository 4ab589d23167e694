// Helpers of the Audio Setup dialog tests.
#include "setupTestSupport.h"
#include "GPSystemEntry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ABAudioManager.h"
#include "ABAudioSetupDialog.h"
#include "ABDevice.h"
#include "ABDeviceAccessors.h"
#include "ABDeviceErrors.h"
#include "ABPortEntry.h"
#include "ABRoutingPages.h"
#include "ABSoundCardPage.h"
#include "NGLForm.h"
#include "NGLFormWindow.h"
#include "NGLInit.h"
#include "NGLItemMenu.h"
#include "NGLLabel.h"
#include "NGLList.h"
#include "NGLSelector.h"
#include "NGLSwitch.h"
#include "hostSettings.h"

#include <gtest/gtest.h>
#include <thread>
#include "support/timeFactor.h"
#include "uiaTestSupport.h"

// Runs the start-ups once per process, in the order shown; the static flag makes each later call,
// such as one from every Host through SetupLibraries, return at once.
void startSetupLibraries() {
  static bool started = false;
  if (started) return;
  started = true;
  startLibraries();
  startHostSettings();
  nglInit(NGL_VERSION, NGL_BUILD);
  registerSelector();
  registerSwitch();
  registerLabel();
  registerList();
  // The program's menus use the dialog's font (FNT 1001 of FM 1000).
  Form::setDefaultColors(1001, 0xFFC6C6C6, 0xFF5C93D3, 0xFF3C3C3C, 0xFF5E5E5E, false);
}

// ---------------------------------------------------------------------------------------------------
// SetupTestDevice

namespace {

// Exact, case-sensitive match, so a property name that differs only in case falls through to
// AB_ERR_NO_PROPERTY; both pointers must be non-null.
bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Copies 4 bytes in host byte order through memcpy, so the offset needs no alignment.
void putU32(void* buffer, size_t offset, uint32_t v) { std::memcpy(static_cast<uint8_t*>(buffer) + offset, &v, 4); }

}  // namespace

// Port names count from 1: name "Card" with 2 inputs gives "Card in 1" and "Card in 2"; the
// outputs are named the same way with "out".
SetupTestDevice::SetupTestDevice(const std::string& n, int kind, int inputs, int outputs)
    : AudioMidiDevice(KIND_AUDIO), name(n), driverKind(kind) {
  for (int i = 0; i < inputs; ++i) inputNames.push_back(n + " in " + std::to_string(i + 1));
  for (int i = 0; i < outputs; ++i) outputNames.push_back(n + " out " + std::to_string(i + 1));
}

// Every call is counted in opens or closes, failed opens included; with failOpen set, opened stays
// false, so a following start(true) answers AB_ERR_NOT_OPEN.
int SetupTestDevice::open(bool on) {
  if (on) {
    ++opens;
    if (failOpen) return AB_ERR_OPEN_FAILED;
    opened = true;
  } else {
    ++closes;
    running = false;
    opened = false;
  }
  return AB_OK;
}

// Starting needs a successful open first; stopping is always accepted.
int SetupTestDevice::start(bool on) {
  if (on && !opened) return AB_ERR_NOT_OPEN;
  running = on;
  return AB_OK;
}

// Sizes match what getProperty writes: 2 inputs and 2 outputs give 4 + 76 * 4 = 308 bytes of
// PortDescription, and rates {44100, 48000} give 12 bytes of SampleRateList.
int SetupTestDevice::getPropertyInfo(const char* n, uint32_t* size, uint32_t* changeable) {
  if (!size) return AB_ERR_BAD_VALUE;
  uint32_t c = 0;
  if (is(n, "DeviceName")) {
    *size = static_cast<uint32_t>(name.size() + 1);
  } else if (is(n, "DeviceDescription")) {
    *size = 8;
  } else if (is(n, "PortDescription")) {
    *size = static_cast<uint32_t>(4 + 76 * (inputNames.size() + outputNames.size()));
    c = 1;
  } else if (is(n, "SampleRate")) {
    *size = 4;
    c = 1;
  } else if (is(n, "SampleRateList")) {
    *size = static_cast<uint32_t>(4 + 4 * rates.size());
    // The rate list counts as changeable only when there is a choice, i.e. two or more rates.
    c = rates.size() > 1;
  } else if (is(n, "Latency") && hasLatencyProperty) {
    *size = latencyRanged ? 12 : 4;
    c = latencyChangeable;
  } else if (is(n, "SetInLatency") && hasInputLatencyProperty) {
    *size = 4;
    c = 1;
  } else if (is(n, "ControlPanel") && hasControlPanel) {
    *size = 4;
    c = 1;
  } else if (is(n, "BufferSize") && bufferSize > 0) {
    *size = 4;
  } else if (is(n, "AudioInDeviceList") && !inputDevices.empty()) {
    *size = static_cast<uint32_t>(68 * inputDevices.size());
  } else {
    // A property whose flag is off is reported exactly like an unknown name.
    return AB_ERR_NO_PROPERTY;
  }
  // The changeable flag is optional; size is not.
  if (changeable) *changeable = c;
  return AB_OK;
}

// Only the first 4 bytes are read as a signed value (0 when size is below 4); each property then
// checks its own size, and a wrong size ends in AB_ERR_NO_PROPERTY rather than AB_ERR_BAD_VALUE.
int SetupTestDevice::setProperty(const char* n, const void* value, uint32_t size) {
  if (!value) return AB_ERR_BAD_VALUE;
  int32_t v = 0;
  if (size >= 4) std::memcpy(&v, value, 4);
  if (is(n, "SampleRate") && size == 4) {
    rate = v;
  } else if (is(n, "Latency") && hasLatencyProperty && latencyChangeable && size == 4) {
    // With a range of 5 to 20, a request of 30 is stored as 20 and one of 2 as 5; without a range
    // the value is kept as given.
    latency = latencyRanged ? std::min(std::max(v, latencyLow), latencyHigh) : v;
  } else if (is(n, "SetInLatency") && hasInputLatencyProperty && size == 4) {
    inputLatency = v;
  } else if (is(n, "AudioInDevice") && size == 68 && !inputDevices.empty()) {
    // An index outside the list, e.g. 3 of 3 devices or any negative one, selects no device (-1),
    // which getProperty reports as "no device".
    activeInput = v >= 0 && v < static_cast<int32_t>(inputDevices.size()) ? v : -1;
  } else if (is(n, "EnableAudioPort") || is(n, "ActiveAudioPort") || is(n, "PortDescription")) {
    // Accepted; this device streams nothing.
  } else {
    return AB_ERR_NO_PROPERTY;
  }
  return AB_OK;
}

int SetupTestDevice::getProperty(const char* n, void* buffer, uint32_t* size) {
  if (!buffer || !size) return AB_ERR_BAD_VALUE;
  if (is(n, "DeviceName")) {
    // Truncates to the caller's buffer and reports the bytes written: name "Card" with a size of 3
    // copies "Car" with no terminator.
    const uint32_t bytes = std::min<uint32_t>(*size, static_cast<uint32_t>(name.size() + 1));
    std::memcpy(buffer, name.c_str(), bytes);
    *size = bytes;
  } else if (is(n, "DeviceDescription")) {
    // First word 0, second the driver kind the test gave.
    if (*size < 8) return AB_ERR_BAD_VALUE;
    putU32(buffer, 0, 0);
    putU32(buffer, 4, static_cast<uint32_t>(driverKind));
  } else if (is(n, "PortDescription")) {
    const uint32_t count = static_cast<uint32_t>(inputNames.size() + outputNames.size());
    // Layout is a count, then every input entry with indexes from 0, then every output entry,
    // whose indexes start again at 0 and are told apart by isOutput = 1.
    if (*size < 4 + 76 * count) return AB_ERR_BAD_VALUE;
    putU32(buffer, 0, count);
    uint8_t* at = static_cast<uint8_t*>(buffer) + 4;
    for (int dir = 0; dir < 2; ++dir) {
      const std::vector<std::string>& names = dir == 0 ? inputNames : outputNames;
      for (size_t i = 0; i < names.size(); ++i) {
        AudioPortEntry e;
        std::memset(&e, 0, sizeof e);
        e.index = static_cast<int32_t>(i);
        e.isOutput = static_cast<uint8_t>(dir);
        // The memset leaves a shorter name zero-terminated; longer names are cut at the field's
        // size.
        std::memcpy(e.name, names[i].data(), std::min<size_t>(names[i].size(), sizeof e.name));
        std::memcpy(at, &e, sizeof e);
        at += sizeof e;
      }
    }
  } else if (is(n, "SampleRate")) {
    // Needs exactly 4 bytes, unlike most other properties, which only need at least their size.
    if (*size != 4) return AB_ERR_BAD_VALUE;
    putU32(buffer, 0, static_cast<uint32_t>(rate));
  } else if (is(n, "SampleRateList")) {
    if (*size < 4 + 4 * rates.size()) return AB_ERR_BAD_VALUE;
    putU32(buffer, 0, static_cast<uint32_t>(rates.size()));
    for (size_t i = 0; i < rates.size(); ++i) putU32(buffer, 4 + 4 * i, static_cast<uint32_t>(rates[i]));
  } else if (is(n, "Latency") && hasLatencyProperty) {
    const int32_t words[3] = {latency, latencyLow, latencyHigh};
    // Ranged devices write current, low and high in that order; a 4-byte caller still gets only
    // the current value, and size reports what was written.
    const uint32_t bytes = std::min<uint32_t>(*size, latencyRanged ? 12 : 4);
    std::memcpy(buffer, words, bytes);
    *size = bytes;
  } else if (is(n, "SetInLatency") && hasInputLatencyProperty) {
    if (*size < 4) return AB_ERR_BAD_VALUE;
    putU32(buffer, 0, static_cast<uint32_t>(inputLatency));
  } else if (is(n, "ControlPanel") && hasControlPanel) {
    // Reading this property stands for showing the panel: each read is counted in panels.
    ++panels;
    putU32(buffer, 0, 0);
  } else if (is(n, "BufferSize") && bufferSize > 0) {
    putU32(buffer, 0, static_cast<uint32_t>(bufferSize));
  } else if (is(n, "AudioInDeviceList") && !inputDevices.empty()) {
    // Entries are 68 bytes apart; strncpy keeps at least one zero at the end of each name.
    if (*size < 68 * inputDevices.size()) return AB_ERR_BAD_VALUE;
    for (size_t i = 0; i < inputDevices.size(); ++i) {
      AudioInDeviceEntry e;
      std::memset(&e, 0, sizeof e);
      e.index = static_cast<int32_t>(i);
      std::strncpy(e.name, inputDevices[i].c_str(), sizeof e.name - 1);
      std::memcpy(static_cast<uint8_t*>(buffer) + 68 * i, &e, sizeof e);
    }
  } else if (is(n, "ActiveAudioInDevice") && !inputDevices.empty()) {
    if (*size < 68) return AB_ERR_BAD_VALUE;
    AudioInDeviceEntry e;
    std::memset(&e, 0, sizeof e);
    e.index = activeInput;
    // With no active device the entry carries index -1 and the name "no device".
    std::strncpy(e.name, activeInput >= 0 ? inputDevices[activeInput].c_str() : "no device", sizeof e.name - 1);
    std::memcpy(buffer, &e, sizeof e);
  } else {
    return AB_ERR_NO_PROPERTY;
  }
  return AB_OK;
}

// ---------------------------------------------------------------------------------------------------
// SetupClient

const double kTwoPi = 6.283185307179586;

// Inputs are ignored; outputs 0 and 1 get 440 Hz and 1000 Hz sines through the routed channel map.
void SetupClient::process(float** in, float** out, int nIn, int nOut, int frames) {
  (void)in;
  (void)nIn;
  // The device buffers by client channel, as routed (null: not connected).
  float** map = mapOutputs(out, nOut);
  // Falls back to 44100 Hz until setSampleRate has stored a positive rate.
  const double rate = clientRate.load() > 0 ? clientRate.load() : 44100.0;
  const double freq[2] = {440.0, 1000.0};
  // Only the first two client channels are generated, and fewer when the client has fewer outputs.
  for (int c = 0; c < 2 && c < outputs_; ++c) {
    if (!map[c]) continue;
    for (int f = 0; f < frames; ++f)
      map[c][f] = 0.5f * static_cast<float>(std::sin(phase[c] + kTwoPi * freq[c] * f / rate));
  }
  // Phases advance even for unrouted channels and are wrapped into [0, 2π): 512 frames of 440 Hz
  // at 44100 Hz add about 5.108 turns, of which only the fraction remains.
  for (int c = 0; c < 2; ++c) phase[c] = std::fmod(phase[c] + kTwoPi * freq[c] * frames / rate, kTwoPi);
  // Counts process calls, so a test can see whether the device is streaming.
  blocks.fetch_add(1);
}

void SetupClient::shortMidi(MidiEventRecord* event) {
  if (!event) return;
  // Packs status into the low byte: 0x90, 0x3C, 0x64 becomes 0x643C90.
  lastMessage.store(uint32_t(event->data.bytes[0]) | uint32_t(event->data.bytes[1]) << 8 |
                    uint32_t(event->data.bytes[2]) << 16);
  shortMessages.fetch_add(1);
}

// ---------------------------------------------------------------------------------------------------
// DialogDriver

namespace {

// Private message whose lParam carries a Job pointer on the posting thread's stack.
const UINT kRunJob = WM_APP + 17;

// The poster keeps the Job alive until done is signalled, which helperProc does after fn has
// returned.
struct Job {
  std::function<void(AudioSetupDialog*)> fn;
  HANDLE done;
};

struct FindDialog {
  HWND found;
};

// "#32770" is the system dialog class; returning FALSE stops the enumeration at the first visible
// dialog.
GP_SYSTEM_ENTRY BOOL CALLBACK findDialog(HWND hwnd, LPARAM lParam) {
  char cls[64] = "";
  GetClassNameA(hwnd, cls, sizeof cls);
  if (std::strcmp(cls, "#32770") == 0 && IsWindowVisible(hwnd)) {
    reinterpret_cast<FindDialog*>(lParam)->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// Ends every dialog of a thread (the calling one: EndDialog acts on its own thread's dialogs only);
// answers whether there was one.
GP_SYSTEM_ENTRY BOOL CALLBACK collectDialog(HWND hwnd, LPARAM list) {
  char cls[64] = "";
  GetClassNameA(hwnd, cls, sizeof cls);
  // Only collects, and always returns TRUE, so every dialog of the thread is listed before
  // endDialogsOf ends any of them.
  if (std::strcmp(cls, "#32770") == 0) reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
  return TRUE;
}

bool endDialogsOf(DWORD thread) {
  std::vector<HWND> dialogs;
  EnumThreadWindows(thread, collectDialog, reinterpret_cast<LPARAM>(&dialogs));
  for (HWND hwnd : dialogs) EndDialog(hwnd, 0);
  return !dialogs.empty();
}

}  // namespace

AudioSetupDialog* openSetupDialog() {
  // The dialog is reached through the routing page's host; null when no routing page is set up or
  // it has no host.
  if (!setupRoutingPage || !setupRoutingPage->host()) return nullptr;
  // dynamic_cast answers null when the holder is not an AudioSetupDialog.
  return dynamic_cast<AudioSetupDialog*>(setupRoutingPage->host()->holder());
}

Form* tabsOf(AudioSetupDialog* d) { return d->tabForm.get(); }
Form* soundCardOf(AudioSetupDialog* d) { return d->soundCardPage.get(); }
Form* routingOf(AudioSetupDialog* d) { return d->routingPage.get(); }
Form* midiOf(AudioSetupDialog* d) { return d->midiPage.get(); }
Form* buttonsOf(AudioSetupDialog* d) { return d->buttonForm.get(); }

// Null form, missing widget or a widget that is not a Label all give "".
std::string labelText(Form* form, int32_t id) {
  Label* label = form ? dynamic_cast<Label*>(form->findWidget(id)) : nullptr;
  return label ? label->textStyle().text() : std::string();
}

// Runs on the thread that created the helper window, so the modal dialog's message loop dispatches
// the job there, after every message posted before it.
GP_SYSTEM_ENTRY LRESULT CALLBACK DialogDriver::helperProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunJob) {
    Job* job = reinterpret_cast<Job*>(lParam);
    job->fn(openSetupDialog());
    SetEvent(job->done);
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Records the creating thread as the dialog's thread; the class is registered once per process and
// the window is message-only, so it is never shown.
DialogDriver::DialogDriver() : thread_(GetCurrentThreadId()) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = helperProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "MorvaneSetupTestHelper";
    RegisterClassA(&wc);
    registered = true;
  }
  helper_ = CreateWindowA("MorvaneSetupTestHelper", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr),
                          nullptr);
}

DialogDriver::~DialogDriver() {
  if (helper_) DestroyWindow(helper_);
}

// Polls every 5 ms (about timeoutMs / 5 tries) for a visible dialog of that thread whose first
// child, the window that takes the clicks, is visible too; earlier handles are cleared first.
bool DialogDriver::waitForDialog(int timeoutMs) {
  dialog_ = inner_ = nullptr;
  for (int t = 0; t < timeoutMs; t += 5) {
    FindDialog f = {nullptr};
    EnumThreadWindows(thread_, findDialog, reinterpret_cast<LPARAM>(&f));
    if (f.found) {
      HWND child = GetWindow(f.found, GW_CHILD);
      if (child && IsWindowVisible(child)) {
        dialog_ = f.found;
        inner_ = child;
        // Whatever the dialog posted to itself while opening is handled first.
        onDialogThread([](AudioSetupDialog*) {});
        return true;
      }
    }
    Sleep(5);
  }
  return false;
}

void DialogDriver::onDialogThread(const std::function<void(AudioSetupDialog*)>& fn) {
  // Manual-reset event, created unsignalled; the job captures by reference, so this call must not
  // return before the job ends.
  Job job{fn, CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  // When the post fails nothing waits and fn never runs.
  if (PostMessageA(helper_, kRunJob, 0, reinterpret_cast<LPARAM>(&job)))
    WaitForSingleObject(job.done, testScaledMs(30000));
  CloseHandle(job.done);
}

// Answers (-1, -1) when there is no dialog, form or widget; a rect of (10, 20, 50, 40) in
// container coordinates gives (30, 30).
POINT DialogDriver::widgetCentre(Form* (*form)(AudioSetupDialog*), int32_t widgetId) {
  POINT p = {-1, -1};
  onDialogThread([&](AudioSetupDialog* d) {
    if (!d) return;
    Form* f = form(d);
    Widget* w = f ? f->findWidget(widgetId) : nullptr;
    if (!w) return;
    RegionRect r = w->rect();
    d->formWindow()->childRectToContainer(f, r);
    p.x = (r.x1 + r.x2) / 2;
    p.y = (r.y1 + r.y2) / 2;
  });
  return p;
}

// MAKELPARAM packs x into the low word and y into the high word; the move comes first so the press
// lands on a hovered widget.
void DialogDriver::click(POINT p) {
  const LPARAM at = MAKELPARAM(p.x, p.y);
  PostMessageA(inner_, WM_MOUSEMOVE, 0, at);
  PostMessageA(inner_, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageA(inner_, WM_LBUTTONUP, 0, at);
  // An empty job waits until the three posted messages have been handled.
  onDialogThread([](AudioSetupDialog*) {});
}

void DialogDriver::clickWidget(Form* (*form)(AudioSetupDialog*), int32_t widgetId) {
  click(widgetCentre(form, widgetId));
}

void DialogDriver::clickCell(Form* (*form)(AudioSetupDialog*), int32_t listId, int32_t row, int32_t column) {
  POINT p = {-1, -1};
  onDialogThread([&](AudioSetupDialog* d) {
    if (!d) return;
    Form* f = form(d);
    List* list = f ? dynamic_cast<List*>(f->findWidget(listId)) : nullptr;
    RegionRect r;
    if (!list || !list->cellRect(r, row, column)) return;
    d->formWindow()->childRectToContainer(f, r);
    p.x = (r.x1 + r.x2) / 2;
    p.y = (r.y1 + r.y2) / 2;
  });
  // ASSERT_GE returns from this function on failure, so no click is posted for a missing cell.
  ASSERT_GE(p.x, 0) << "no cell " << row << ", " << column;
  click(p);
}

std::string cellText(Form* form, int32_t listId, int32_t row, int32_t column) {
  List* list = form ? dynamic_cast<List*>(form->findWidget(listId)) : nullptr;
  return list ? list->cellText(row, column) : std::string();
}

int32_t listRows(Form* form, int32_t listId) {
  List* list = form ? dynamic_cast<List*>(form->findWidget(listId)) : nullptr;
  // -1 tells a missing list from an empty one, which answers 0.
  return list ? list->rowCount() : -1;
}

bool DialogDriver::chooseMenuItem(Form* (*form)(AudioSetupDialog*), const std::string& text, bool prefix) {
  POINT p = {-1, -1};
  onDialogThread([&](AudioSetupDialog* d) {
    if (!d) return;
    Form* f = form(d);
    // Looks through every open ItemMenu of the form and clicks the first row that matches.
    for (Widget* w : f->widgets()) {
      ItemMenu* m = dynamic_cast<ItemMenu*>(w);
      if (!m || !m->isOpen()) continue;
      for (int32_t i = 0; i < m->itemCount(); ++i) {
        const std::string& name = m->item(i)->name;
        // With prefix set, "Speak" matches "Speakers"; otherwise the name must be equal.
        if (prefix ? name.compare(0, text.size(), text) != 0 : name != text) continue;
        // Scrolled into view first when the list is cut.
        const RegionRect& list = m->listRect();
        const int32_t h = m->rowHeight();
        int32_t top = list.y1 + m->offsetY() + i * h;
        // A row above or below the visible list would be clicked outside it, so the menu is
        // scrolled to bring the row to the top and top is recomputed from the new offset.
        if (top < list.y1 || top + h > list.y2) {
          m->setScrollOffset(0, -(i * h));
          top = list.y1 + m->offsetY() + i * h;
        }
        RegionRect r = {list.x1, top, list.x2, top + h};
        d->formWindow()->childRectToContainer(f, r);
        p.x = (r.x1 + r.x2) / 2;
        p.y = (r.y1 + r.y2) / 2;
        return;
      }
    }
  });
  // (-1, -1) remains when no open menu had such a row.
  if (p.x < 0) return false;
  click(p);
  return true;
}

std::string DialogDriver::capture(const std::string& name, CapturedWindow* out) {
  onDialogThread([](AudioSetupDialog* d) {
    if (d) d->formWindow()->repaint(false);
  });
  // UPDATENOW makes the invalidated window paint before the capture reads it.
  RedrawWindow(inner_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  return windowCapturePng(inner_, name, out);
}

void DialogDriver::pressEscape() {
  // Key lParams for repeat count 1 and scan code 1; the key-up adds the previous-state and
  // transition bits.
  PostMessageA(dialog_, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  PostMessageA(dialog_, WM_KEYUP, VK_ESCAPE, 0xC0010001);
  waitUntilClosed();
}

void DialogDriver::pressCloseBox() {
  PostMessageA(dialog_, WM_SYSCOMMAND, SC_CLOSE, 0);
  waitUntilClosed();
}

bool DialogDriver::waitUntilClosed(int timeoutMs) {
  for (int t = 0; t < timeoutMs; t += 5) {
    // The handle stops being a window once the dialog is destroyed; polled every 5 ms.
    if (!IsWindow(dialog_)) return true;
    Sleep(5);
  }
  return !IsWindow(dialog_);
}

// The settings as stored, all values of the program's key.
std::map<std::string, std::string> storedValues() {
  std::map<std::string, std::string> values;
  HKEY key = nullptr;
  // Answers an empty map when the key does not exist.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, settingsUserPath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
  for (DWORD i = 0;; ++i) {
    char name[300];
    DWORD nameLength = sizeof name;
    BYTE data[600];
    DWORD dataLength = sizeof data;
    // Enumeration stops at the first failure: no more values, or a name or data too large for
    // these buffers.
    if (RegEnumValueA(key, i, name, &nameLength, nullptr, nullptr, data, &dataLength) != ERROR_SUCCESS) break;
    // Data is kept raw with its reported length, so a stored string keeps its terminating zero.
    values[name] = std::string(reinterpret_cast<char*>(data), dataLength);
  }
  RegCloseKey(key);
  return values;
}

uint32_t storeAndPlayMme(Host& host, int32_t route0, int32_t route1) {
  AudioManager* m = host.client.manager;
  const uint32_t mme = firstMme(m);
  // 0 when there is no MME device or it cannot be switched on.
  if (!mme || !m->switchDevice(mme, true)) return 0;
  m->setSampleRate(mme, 44100);
  m->setLatency(mme, 50);
  m->outputRoutes[0] = route0;
  m->outputRoutes[1] = route1;
  m->saveSettings();
  // The device is switched off after saving, so only loadSettings can make it play again.
  m->switchDevice(mme, false);
  // Only a loadSettings result of 1 counts as loaded.
  return host.client.loadSettings() == 1 ? mme : 0;
}

bool widgetVisible(Form* f, int32_t id) {
  Widget* w = f ? f->findWidget(id) : nullptr;
  return w && w->isVisible();
}

uint32_t switchState(Form* f, int32_t id) {
  Switch* s = f ? dynamic_cast<Switch*>(f->findWidget(id)) : nullptr;
  // 99 marks a missing or non-Switch widget.
  return s ? s->state() : 99;
}

// The names of the SoundCard page's open menu.
std::vector<std::string> openMenuNames(AudioSetupDialog* d) {
  std::vector<std::string> names;
  ItemMenu* m = d ? d->soundCardPage->menu() : nullptr;
  if (!m || !m->isOpen()) return names;
  for (int32_t i = 0; i < m->itemCount(); ++i) names.push_back(m->item(i)->name);
  return names;
}

// A client with its device layer open: the enumerated devices plus the given test devices.
Host::Host(int inputs, int outputs) : client(inputs, outputs) {
  // Settings are cleared before opening so values stored by an earlier test cannot choose the
  // device.
  clearSettings();
  client.manager->instance = 0;
  client.open(nullptr);
}

Host::~Host() {
  // The client closes before the settings are cleared again.
  client.close();
  clearSettings();
}

uint32_t Host::add(SetupTestDevice* device) {
  // The device layer takes the device and answers its id; adding it to the manager's list makes it
  // one of the listed devices.
  const uint32_t id = abDevAddTestDevice(device);
  client.manager->audioDevices.push_back(id);
  return id;
}

// Opens the dialog on this thread and runs the automation on another; the automation must end the
// dialog (a forgotten ending is caught by a Cancel at the end of the thread). The modal call must
// return whatever happened: a dialog still up after that (one shown only after the wait for it ran
// out, or one Cancel did not close) is ended outright, and the test fails.
void runDialog(SetupClient& client, bool showTabs, const std::function<void(DialogDriver&)>& automation) {
  runInApplication([&](RecordingApplication&) {
    DialogDriver driver;
    std::atomic<bool> returned{false}, finished{false}, appeared{false}, forced{false};
    // The automation thread: wait, automate, then Cancel (button 2) if the dialog is still a
    // window.
    std::thread robot([&] {
      if (driver.waitForDialog(60000)) {
        appeared = true;
        automation(driver);
      }
      if (IsWindow(driver.dialog())) {
        driver.clickWidget(buttonsOf, 2);
        driver.waitUntilClosed();
      }
      // Until the modal call returns, or for at most 120 s, every 20 ms any dialog on the dialog
      // thread is ended and counted as forced.
      for (const DWORD start = GetTickCount(); !returned && GetTickCount() - start < 120000; Sleep(20))
        driver.onDialogThread([&](AudioSetupDialog*) {
          if (!returned && endDialogsOf(GetCurrentThreadId())) forced = true;
        });
      finished = true;
    });
    // Blocks in the modal loop, which also dispatches the helper window's jobs.
    client.abOpenAudioSetup(nullptr, showTabs, nullptr);
    returned = true;
    // The automation's last requests may come after the dialog ended: they are served here.
    pumpUntil([&] { return finished.load(); }, 180000);
    robot.join();
    EXPECT_TRUE(appeared) << "the dialog did not appear within 60 s";
    EXPECT_FALSE(forced) << "the dialog had to be ended: neither the automation nor Cancel closed it";
  });
}
