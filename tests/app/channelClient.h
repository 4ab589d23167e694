// The tests' own end of Morvane's close channel (app/closeChannel.h), as run.sh's supervisor talks on it:
// Morvane (or the test program child) started with the channel's variables, its port file read, a
// connection with a hello, events sent as lines, and its reports read back as JSON values, each within a
// wait scaled by the run's time factor.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

#include "jsonValue.h"

// The key every test run gives its Morvane.
extern const char kChannelKey[];

// A child started with the channel's variables (the port file in the test's folder, the key above) and
// with MORVANE_TEST_RUN set, plus `extra` ("NAME=VALUE" each); its handles, the port file and its start.
struct ChannelChild {
  PROCESS_INFORMATION process = {};
  std::string portFile;
  bool started = false;
  ~ChannelChild();
  // Whether it has ended within `ms` (scaled), and its exit code.
  bool ends(DWORD ms, DWORD* code = nullptr);
};
void channelStart(ChannelChild& child, const std::string& commandLine, const std::string& name,
                  const std::vector<std::string>& extra = {});
// What the child wrote into its port file within `ms` (scaled): its port (0 on none) and the file's words.
unsigned short channelPort(const ChannelChild& child, DWORD ms, std::string* words = nullptr);

// One connection to the channel.
class ChannelLink {
 public:
  ~ChannelLink();
  bool connect(unsigned short port);
  // A raw write, as a peer may send anything.
  bool write(const std::string& bytes);
  // "hello KEY" with the run's key (or another).
  bool hello(const std::string& key = kChannelKey) { return write("hello " + key + "\n"); }
  // Events, each "SEQ EVENT" with this link's own count, in one write.
  bool send(const std::vector<std::string>& events);
  // The next report within `ms` (scaled): false on a time out, the connection's end or a malformed line.
  bool next(Json* report, DWORD ms = 30000);
  // Reads reports until one of kind `ev` (every one read stays in `seen`).
  bool waitFor(const char* ev, Json* report = nullptr, DWORD ms = 30000);
  // Whether the connection ends (EOF or reset) within `ms` (scaled), reading what comes meanwhile.
  bool ends(DWORD ms);
  void close();
  std::vector<Json> seen;  // every report read, in order
  std::vector<std::string> lines;

 private:
  SOCKET socket_ = INVALID_SOCKET;
  std::string in_;
  unsigned seq_ = 0;
  bool ended_ = false;
  bool readLine(std::string* line, DWORD ms);
};

// The reports of kind `ev` among `reports`.
std::vector<Json> reportsOf(const std::vector<Json>& reports, const char* ev);
// The index of the first report of kind `ev` from `from` on (-1 when none).
int indexOf(const std::vector<Json>& reports, const char* ev, int from = 0);
