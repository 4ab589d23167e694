/*
 * Starts a child process with the channel's variables set only while it is created, polls its port
 * file for the line that child writes, then talks to it over a loopback TCP socket. ChannelLink
 * keeps received bytes in in_ so readLine can hand them out a line at a time. next parses each
 * line as a JSON object, and waitFor and ends build on next. Every wait passes through
 * testScaledMs, so the run's time factor stretches all of them.
 */
#include "channelClient.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/tempDir.h"
#include "support/timeFactor.h"

const char kChannelKey[] = "0123456789abcdef0123456789abcdef";

namespace {

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// A child that has already ended is only waited on. A running one is killed with exit code 97
// first, then waited on for up to ten scaled seconds before its handles close.
ChannelChild::~ChannelChild() {
  if (!started) return;
  if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 97);
  WaitForSingleObject(process.hProcess, testScaledMs(10000));
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// code is read even when the wait timed out, so for a child still running it holds STILL_ACTIVE.
bool ChannelChild::ends(DWORD ms, DWORD* code) {
  const bool ended = started && WaitForSingleObject(process.hProcess, testScaledMs(ms)) == WAIT_OBJECT_0;
  if (code) GetExitCodeProcess(process.hProcess, code);
  return ended;
}

void channelStart(ChannelChild& child, const std::string& commandLine, const std::string& name,
                  const std::vector<std::string>& extra) {
  // The old port file is deleted first so that channelPort cannot read a port left by an earlier
  // run.
  child.portFile = testTempPath("channel-" + name);
  DeleteFileA(child.portFile.c_str());
  std::vector<std::pair<std::string, std::string>> variables = {
      {"MORVANE_CHANNEL", child.portFile}, {"MORVANE_CHANNEL_KEY", kChannelKey}, {"MORVANE_TEST_RUN", testTempDir()}};
  // Each extra splits at its first '=': "A=B=C" gives the name A and the value B=C.
  for (const std::string& e : extra) variables.emplace_back(e.substr(0, e.find('=')), e.substr(e.find('=') + 1));
  // CreateProcessA with a null environment gives the child a copy of this process's, so the
  // variables are set here and cleared right after, which keeps them out of later children.
  for (const auto& v : variables) SetEnvironmentVariableA(v.first.c_str(), v.second.c_str());
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  std::string line = commandLine;
  // &line[0] is passed because CreateProcessA may write into its command-line buffer.
  child.started =
      CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child.process) != 0;
  for (const auto& v : variables) SetEnvironmentVariableA(v.first.c_str(), nullptr);
}

unsigned short channelPort(const ChannelChild& child, DWORD ms, std::string* words) {
  const DWORD start = GetTickCount();
  std::string text;
  // The file counts as complete once it ends in a newline, and until then it is reread every 20
  // ms. "port 5123 pid 880\n" gives 5123, and text without both numbers gives 0.
  while (GetTickCount() - start < testScaledMs(ms)) {
    text = fileText(child.portFile);
    if (!text.empty() && text.back() == '\n') break;
    Sleep(20);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (words) *words = text;
  unsigned port = 0;
  unsigned long pid = 0;
  return std::sscanf(text.c_str(), "port %u pid %lu", &port, &pid) == 2 ? static_cast<unsigned short>(port) : 0;
}

ChannelLink::~ChannelLink() { close(); }

bool ChannelLink::connect(unsigned short port) {
  // WSAStartup runs once per process, on the first connect, and its result serves every later
  // call.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started || !port) return false;
  socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return socket_ != INVALID_SOCKET && ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool ChannelLink::write(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the buffer, so the rest is sent again. An error or a zero return
    // stops the loop with false.
    const int sent = ::send(socket_, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
    if (sent <= 0) return false;
    done += static_cast<std::size_t>(sent);
  }
  return true;
}

bool ChannelLink::send(const std::vector<std::string>& events) {
  std::string bytes;
  // seq_ counts across calls on this link: events "a" then "b", sent in two calls, go out as "1 a"
  // and "2 b".
  for (const std::string& e : events) bytes += std::to_string(++seq_) + " " + e + "\n";
  return write(bytes);
}

bool ChannelLink::readLine(std::string* line, DWORD ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    // Bytes after the first newline stay in in_, so one recv holding several lines yields them
    // over several calls.
    const std::size_t end = in_.find('\n');
    if (end != std::string::npos) {
      *line = in_.substr(0, end);
      in_.erase(0, end + 1);
      return true;
    }
    // A buffered line is still returned after the peer has ended, and false comes only once none
    // is left.
    if (ended_ || socket_ == INVALID_SOCKET) return false;
    const DWORD spent = GetTickCount() - start;
    if (spent >= testScaledMs(ms)) return false;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_, &readable);
    const DWORD left = testScaledMs(ms) - spent;
    // A remaining wait of 2500 ms becomes 2 s and 500000 µs. A timed-out select loops back, and
    // the spent check then ends the loop.
    timeval wait = {static_cast<long>(left / 1000), static_cast<long>(left % 1000 * 1000)};
    if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
    char buffer[4096];
    const int got = recv(socket_, buffer, sizeof buffer, 0);
    if (got <= 0)
      ended_ = true;
    else
      in_.append(buffer, static_cast<std::size_t>(got));
  }
}

bool ChannelLink::next(Json* report, DWORD ms) {
  std::string line;
  if (!readLine(&line, ms)) return false;
  // lines keeps every line read, malformed ones too, while seen keeps only JSON objects.
  lines.push_back(line);
  Json value;
  if (!jsonParse(line, &value) || value.kind != Json::object) return false;
  seen.push_back(value);
  if (report) *report = value;
  return true;
}

bool ChannelLink::waitFor(const char* ev, Json* report, DWORD ms) {
  const DWORD start = GetTickCount();
  Json value;
  while (GetTickCount() - start < testScaledMs(ms)) {
    // Each next is given the full ms rather than what is left of it.
    if (!next(&value, ms)) return false;
    if (value.is("ev", ev)) {
      if (report) *report = value;
      return true;
    }
  }
  return false;
}

bool ChannelLink::ends(DWORD ms) {
  const DWORD start = GetTickCount();
  while (!ended_ && GetTickCount() - start < testScaledMs(ms)) next(nullptr, 200);
  // true needs the peer's end and no bytes left in in_, so a trailing partial line without a
  // newline gives false.
  return ended_ && in_.empty();
}

void ChannelLink::close() {
  if (socket_ != INVALID_SOCKET) closesocket(socket_);
  socket_ = INVALID_SOCKET;
}

std::vector<Json> reportsOf(const std::vector<Json>& reports, const char* ev) {
  std::vector<Json> found;
  for (const Json& r : reports)
    if (r.is("ev", ev)) found.push_back(r);
  return found;
}

int indexOf(const std::vector<Json>& reports, const char* ev, int from) {
  // A from at or past the end gives -1.
  for (int k = from; k < static_cast<int>(reports.size()); ++k)
    if (reports[k].is("ev", ev)) return k;
  return -1;
}
