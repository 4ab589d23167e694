// The close's channel (closeChannel.h): the listening socket, the port file, the connections and their
// hellos, the lines, the reports out and the events taken in order.
#include <winsock2.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "GPSystemEntry.h"
#include "app/appClose.h"
#include "app/closeChannel.h"
#include "app/closeDialogs.h"
#include "app/testSeam.h"

namespace {

constexpr char kPortVariable[] = "MORVANE_CHANNEL";
constexpr char kKeyVariable[] = "MORVANE_CHANNEL_KEY";
constexpr char kPortSeam[] = "MORVANE_TEST_CHANNEL_PORT";
constexpr char kTraceSeam[] = "MORVANE_TEST_CLOSE_TRACE";
constexpr char kWindowClass[] = "Morvane close channel";
constexpr UINT kSocketMessage = WM_APP + 0x100;
constexpr UINT_PTR kTakeTimer = 1;  // takes the next event
// Looks at every socket: often while a connection has said no hello yet or is ending (their times), and
// now and then all the while, so that a connection whose notification did not come (Wine's, now and then,
// on the listening socket) is not left waiting.
constexpr UINT_PTR kLookTimer = 2;
constexpr UINT kHelloLookMs = 250;
constexpr UINT kIdleLookMs = 1000;
constexpr DWORD kHelloMs = 5000;    // a connection's time for its hello
constexpr DWORD kClosingMs = 5000;  // a refused connection's time to read its refusal and end
constexpr std::size_t kKeyLength = 32;
constexpr std::size_t kMaxLine = 1024;      // bytes of a line, without its end
constexpr std::size_t kMaxOut = 64 * 1024;  // reports the socket has not taken: more breaks the channel
constexpr int kLinks = 8;                   // connections at once (the channel among them)
constexpr int kQueue = 64;                  // events that wait to be taken

enum LinkState { linkUnused, linkGreeting, linkChannel, linkClosing };

// One connection: one that has not said its hello yet, the channel, or one refused or replaced that is
// given a moment to read what it was told before it is closed.
struct Link {
  SOCKET socket = INVALID_SOCKET;
  LinkState state = linkUnused;
  char peer[32] = {};
  DWORD since = 0;        // its accept (greeting), or its end's beginning (closing)
  std::string in;         // the line under way
  std::string out;        // reports the socket has not taken yet
  bool overlong = false;  // the line under way is too long: dropped up to its end
  bool shut = false;      // (closing) its sending side is shut
  unsigned reports = 0;   // reports written on it
  unsigned next = 1;      // (channel) the SEQ of the next event
  unsigned took = 0;      // (channel) the SEQ of the last event taken
};

Link g_links[kLinks];
Link* g_channel = nullptr;
SOCKET g_listener = INVALID_SOCKET;
HWND g_window = nullptr;
bool g_open = false;
char g_key[kKeyLength + 1] = {};
CloseEvent g_queue[kQueue];
int g_head = 0;
int g_count = 0;
bool g_deferNoted = false;  // the first event's deferral is traced (once an event)
bool g_taking = false;      // an event's routine runs
bool g_last = false;        // the close has run to its end (closeChannelLast): no event is taken any more
UINT g_lookMs = 0;          // the look timer's period now (0: not set)
std::vector<std::string>* g_capture = nullptr;

// The test's trace (MORVANE_TEST_CLOSE_TRACE), one line a call, when its seam is set.
void trace(const char* format, ...) {
  char path[MAX_PATH] = {};
  if (!appTestSeam(kTraceSeam, path, sizeof path)) return;
  if (FILE* file = std::fopen(path, "ab")) {
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
    std::fputc('\n', file);
    std::fclose(file);
  }
}

std::string reportLine(unsigned n, unsigned took, const char* ev, const std::string& members) {
  char head[80];
  std::snprintf(head, sizeof head, "{\"n\":%u,\"took\":%u,\"ev\":", n, took);
  std::string line = head;
  closeJsonString(line, ev);
  if (!members.empty()) line += "," + members;
  return line + "}";
}

void drop(Link& link);
void receive(Link& link);

// Sends what the socket takes now; the rest waits for its FD_WRITE. A refused write, or more than kMaxOut
// waiting, breaks the connection.
void flush(Link& link) {
  while (!link.out.empty()) {
    const int size = static_cast<int>(link.out.size() < 65536 ? link.out.size() : 65536);
    const int sent = ::send(link.socket, link.out.data(), size, 0);
    if (sent > 0) {
      link.out.erase(0, static_cast<std::size_t>(sent));
      continue;
    }
    if (sent == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) break;
    drop(link);
    return;
  }
  if (link.out.size() > kMaxOut) {
    drop(link);
    return;
  }
  if (link.state == linkClosing && link.out.empty() && !link.shut) {
    shutdown(link.socket, SD_SEND);
    link.shut = true;
  }
}

void reportOn(Link& link, const char* ev, const std::string& members) {
  link.out += reportLine(++link.reports, link.took, ev, members) + "\n";
  flush(link);
}

void clearQueue() {
  g_head = g_count = 0;
  g_deferNoted = false;
  if (g_window) KillTimer(g_window, kTakeTimer);
}

void drop(Link& link) {
  if (link.socket != INVALID_SOCKET) closesocket(link.socket);
  if (&link == g_channel) {
    g_channel = nullptr;
    clearQueue();
  }
  link = Link();
}

// Begins a connection's end: what it was told is sent, its sending side shut, and what it still sends
// read and dropped until it ends or its time is out.
void closeGently(Link& link) {
  if (&link == g_channel) {
    g_channel = nullptr;
    clearQueue();
  }
  link.state = linkClosing;
  link.since = GetTickCount();
  link.in.clear();
  flush(link);
}

void refuse(Link& link, const char* why) {
  std::string members = "\"why\":";
  closeJsonString(members, why);
  reportOn(link, "refused", members);
  if (link.state == linkUnused) return;  // (broken as it was told)
  if (g_channel && &link != g_channel) {
    std::string said = "\"why\":";
    closeJsonString(said, std::string("a connection from ") + link.peer + ": " + why);
    reportOn(*g_channel, "refused", said);
  }
  closeGently(link);
}

void refuseLine(const char* why, const std::string& line) {
  std::string members = "\"why\":";
  closeJsonString(members, std::string(why) + ": " + line.substr(0, 200));
  closeChannelReport("refused", members);
}

void armTake() {
  if (g_window && g_count) SetTimer(g_window, kTakeTimer, USER_TIMER_MINIMUM, nullptr);
}

void greet(Link& link, const std::string& line) {
  if (line.compare(0, 6, "hello ") != 0) return refuse(link, "its first line is not a hello");
  if (line.size() != 6 + kKeyLength || line.compare(6, kKeyLength, g_key) != 0) return refuse(link, "its key is wrong");
  if (g_channel) receive(*g_channel);  // (its end may have come meanwhile: a later run adopts this Morvane)
  if (g_channel) return refuse(link, "another connection holds the channel");
  link.state = linkChannel;
  link.reports = 0;
  link.took = 0;
  link.next = 1;
  g_channel = &link;
  clearQueue();
  reportOn(link, "welcome", appCloseWelcome());
}

void eventLine(Link& link, const std::string& line) {
  CloseEvent event;
  const bool known = closeEventParse(line, &event);
  if (event.seq != link.next) {
    char why[64];
    std::snprintf(why, sizeof why, "an event out of order (the next is %u)", link.next);
    return refuseLine(why, line);
  }
  if (g_count == kQueue) {  // (a supervisor that floods the channel: it is broken)
    refuseLine("too many events wait: the channel is closed", line);
    return closeGently(link);
  }
  ++link.next;
  if (!known) event.verb = closeVerbRefused;
  g_queue[(g_head + g_count++) % kQueue] = event;
  armTake();
}

void lineOf(Link& link, std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (link.state == linkGreeting)
    greet(link, line);
  else if (link.state == linkChannel)
    eventLine(link, line);
}

void bytesOf(Link& link, const char* data, int size) {
  for (int k = 0; k < size && (link.state == linkGreeting || link.state == linkChannel); ++k) {
    if (data[k] == '\n') {
      if (link.overlong) {
        link.overlong = false;
        continue;
      }
      std::string line;
      line.swap(link.in);
      lineOf(link, line);
      continue;
    }
    if (link.overlong) continue;
    link.in += data[k];
    if (link.in.size() <= kMaxLine) continue;
    link.in.clear();
    if (link.state == linkGreeting) return refuse(link, "a line longer than 1024 bytes");
    link.overlong = true;
    refuseLine("a line longer than 1024 bytes", "(dropped)");
  }
}

// Reads what came on the connection; its end (EOF, a reset) drops it: the supervisor's end leaves
// Morvane as it is.
void receive(Link& link) {
  char buffer[4096];
  for (;;) {
    const int got = recv(link.socket, buffer, sizeof buffer, 0);
    if (got > 0) {
      if (link.state != linkClosing) bytesOf(link, buffer, got);
      if (link.state == linkUnused) return;
      continue;
    }
    if (got == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) return;
    drop(link);
    return;
  }
}

void acceptAll() {
  for (;;) {
    sockaddr_in peer = {};
    int size = sizeof peer;
    const SOCKET socket = accept(g_listener, reinterpret_cast<sockaddr*>(&peer), &size);
    if (socket == INVALID_SOCKET) return;
    Link* link = nullptr;
    for (Link& l : g_links)
      if (l.state == linkUnused && !link) link = &l;
    if (!link || WSAAsyncSelect(socket, g_window, kSocketMessage, FD_READ | FD_WRITE | FD_CLOSE) != 0) {
      const std::string line = reportLine(1, 0, "refused", "\"why\":\"too many connections at once\"") + "\n";
      ::send(socket, line.data(), static_cast<int>(line.size()), 0);
      closesocket(socket);
      continue;
    }
    link->socket = socket;
    link->state = linkGreeting;
    link->since = GetTickCount();
    const unsigned char* a = reinterpret_cast<const unsigned char*>(&peer.sin_addr);
    std::snprintf(link->peer, sizeof link->peer, "%u.%u.%u.%u:%u", a[0], a[1], a[2], a[3], ntohs(peer.sin_port));
  }
}

// Every socket looked at: new connections, what came, what waits to be sent, and the time of those that
// have said no hello yet or are ending.
void service() {
  if (!g_open) return;
  acceptAll();
  bool timed = false;
  for (Link& link : g_links) {
    if (link.state == linkUnused) continue;
    receive(link);
    if (link.state == linkUnused) continue;
    flush(link);
    const DWORD age = GetTickCount() - link.since;
    if (link.state == linkGreeting && age >= kHelloMs) refuse(link, "no hello within 5 s");
    if (link.state == linkClosing && (age >= kClosingMs)) drop(link);
    timed = timed || link.state == linkGreeting || link.state == linkClosing;
  }
  const UINT lookMs = timed ? kHelloLookMs : kIdleLookMs;
  if (lookMs != g_lookMs && SetTimer(g_window, kLookTimer, lookMs, nullptr)) g_lookMs = lookMs;
}

bool inputWaits() { return HIWORD(GetQueueStatus(QS_KEY | QS_MOUSEBUTTON)) != 0; }

// Takes the next event, unless the user's input waits (`heedInput`) or an event's routine runs.
bool takeOne(bool heedInput) {
  if (!g_count || g_taking || !g_channel || g_last) return false;
  closeDialogsCatchUp();  // (what shows is told before an event is taken)
  if (heedInput && inputWaits()) {
    if (!g_deferNoted) trace("deferred %u", g_queue[g_head].seq);
    g_deferNoted = true;
    return false;
  }
  const CloseEvent event = g_queue[g_head];
  g_head = (g_head + 1) % kQueue;
  --g_count;
  g_deferNoted = false;
  g_channel->took = event.seq;
  trace("taken %s", event.text);
  g_taking = true;
  if (event.verb == closeVerbRefused)
    refuseLine("no such event", event.text);
  else
    appCloseTake(event);
  g_taking = false;
  return true;
}

GP_SYSTEM_ENTRY LRESULT CALLBACK channelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kSocketMessage) {
    service();
    return 0;
  }
  if (message == WM_TIMER && wParam == kTakeTimer) {
    takeOne(true);
    if (!g_count) KillTimer(window, kTakeTimer);
    return 0;
  }
  if (message == WM_TIMER && wParam == kLookTimer) {
    service();
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// `text` on one line, as the port file holds it.
std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Writes `text` into the port file whole: a file beside it, moved over it.
bool writePortFile(const char* path, const std::string& text) {
  char part[MAX_PATH + 32];
  std::snprintf(part, sizeof part, "%s.%lu.part", path, static_cast<unsigned long>(GetCurrentProcessId()));
  HANDLE file = CreateFileA(part, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool done =
      WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
  CloseHandle(file);
  done = done && MoveFileExA(part, path, MOVEFILE_REPLACE_EXISTING);
  if (!done) DeleteFileA(part);
  return done;
}

// Why a Winsock call failed, in words: the call, its error and the system's words for it.
std::string failure(const char* call, int error) {
  char words[256] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(error), 0,
                 words, sizeof words, nullptr);
  char line[400];
  std::snprintf(line, sizeof line, "%s failed with Winsock error %d%s%s", call, error, words[0] ? ": " : "", words);
  std::string text = oneLine(line);
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// Listens on the loopback address; "" when it does, else why not.
std::string listenOnLoopback() {
  WSADATA data;
  if (const int error = WSAStartup(MAKEWORD(2, 2), &data)) return failure("WSAStartup", error);
  g_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (g_listener == INVALID_SOCKET) return failure("socket", WSAGetLastError());
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  char port[16] = {};
  if (appTestSeam(kPortSeam, port, sizeof port)) address.sin_port = htons(static_cast<u_short>(std::atoi(port)));
  if (bind(g_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return failure("bind", WSAGetLastError());
  if (::listen(g_listener, SOMAXCONN) != 0) return failure("listen", WSAGetLastError());
  WNDCLASSA type = {};
  type.lpfnWndProc = channelProc;
  type.hInstance = GetModuleHandleA(nullptr);
  type.lpszClassName = kWindowClass;
  RegisterClassA(&type);
  g_window = CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance, nullptr);
  if (!g_window) {
    char why[64];
    std::snprintf(why, sizeof why, "its window could not be made (error %lu)", GetLastError());
    return why;
  }
  if (WSAAsyncSelect(g_listener, g_window, kSocketMessage, FD_ACCEPT) != 0)
    return failure("WSAAsyncSelect", WSAGetLastError());
  return "";
}

void closeAll() {
  for (Link& link : g_links)
    if (link.state != linkUnused) drop(link);
  if (g_listener != INVALID_SOCKET) closesocket(g_listener);
  g_listener = INVALID_SOCKET;
  if (g_window) DestroyWindow(g_window);
  g_window = nullptr;
  g_lookMs = 0;
  WSACleanup();
}

bool isKey(const char* key) {
  if (std::strlen(key) != kKeyLength) return false;
  for (const char* c = key; *c; ++c)
    if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f'))) return false;
  return true;
}

}  // namespace

bool closeEventParse(const std::string& line, CloseEvent* event) {
  *event = CloseEvent();
  std::snprintf(event->text, sizeof event->text, "%s", line.c_str());
  std::size_t at = 0;
  unsigned long seq = 0;
  while (at < line.size() && at < 10 && line[at] >= '0' && line[at] <= '9') seq = seq * 10 + (line[at++] - '0');
  if (at == 0 || at >= line.size() || line[at] != ' ' || seq == 0 || seq > 0x7FFFFFFF) return false;
  event->seq = static_cast<unsigned>(seq);
  const std::string rest = line.substr(at + 1);
  if (rest == "signal I" || rest == "signal T") {
    event->verb = closeVerbSignal;
    event->how = rest.back();
    return true;
  }
  if (rest == "close") {
    event->verb = closeVerbClose;
    return true;
  }
  if (rest.compare(0, 7, "answer ") != 0 || rest.size() < 10 || rest[rest.size() - 2] != ' ') return false;
  const char letter = rest.back();
  const std::string id = rest.substr(7, rest.size() - 9);
  if (id.empty() || id.size() > 9 || id.find_first_not_of("0123456789") != std::string::npos) return false;
  if (letter != 'y' && letter != 'n' && letter != 'c' && letter != 'o') return false;
  event->verb = closeVerbAnswer;
  event->how = letter;
  event->id = static_cast<unsigned>(std::strtoul(id.c_str(), nullptr, 10));
  return true;
}

bool closeChannelOpen() {
  if (g_open) return true;
  char path[MAX_PATH + 1] = {};
  char key[kKeyLength + 2] = {};
  const DWORD pathLength = GetEnvironmentVariableA(kPortVariable, path, sizeof path);
  const DWORD keyLength = GetEnvironmentVariableA(kKeyVariable, key, sizeof key);
  SetEnvironmentVariableA(kKeyVariable, nullptr);  // (nothing Morvane starts inherits it)
  if (pathLength == 0 || pathLength >= sizeof path || keyLength == 0) return false;
  std::string why = keyLength < sizeof key && isKey(key) ? listenOnLoopback() : "its key is not 32 hexadecimal digits";
  if (!why.empty()) {
    closeAll();
    writePortFile(path, "error " + why + "\n");
    return false;
  }
  sockaddr_in address = {};
  int size = sizeof address;
  getsockname(g_listener, reinterpret_cast<sockaddr*>(&address), &size);
  char line[64];
  std::snprintf(line, sizeof line, "port %u pid %lu\n", ntohs(address.sin_port),
                static_cast<unsigned long>(GetCurrentProcessId()));
  if (!writePortFile(path, line)) {  // (nobody could find it: no channel)
    closeAll();
    return false;
  }
  std::memcpy(g_key, key, kKeyLength);
  g_open = true;
  closeDialogsWatch();
  service();  // (its look timer set)
  return true;
}

bool closeChannelIsOpen() { return g_open; }

void closeChannelPass() {
  service();
  while (takeOne(true)) service();
}

void closeChannelLast() {
  if (!g_open || g_last) return;
  service();
  while (takeOne(false)) {
  }
  closeChannelReport("closed", "");
  g_last = true;
}

void closeChannelEnd() {
  if (!g_open) return;
  service();
  while (takeOne(false)) {
  }
  for (Link& link : g_links) {
    if (link.state == linkUnused) continue;
    flush(link);
    if (link.state == linkUnused) continue;
    char buffer[4096];
    while (recv(link.socket, buffer, sizeof buffer, 0) > 0) {
    }
    shutdown(link.socket, SD_SEND);
  }
  closeDialogsUnwatch();
  closeAll();
  g_open = false;
}

void closeChannelReport(const char* ev, const std::string& members) {
  if (g_capture) g_capture->push_back(reportLine(static_cast<unsigned>(g_capture->size()) + 1, 0, ev, members));
  if (g_channel) reportOn(*g_channel, ev, members);
}

void closeChannelCapture(std::vector<std::string>* lines) { g_capture = lines; }

void closeJsonString(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}
