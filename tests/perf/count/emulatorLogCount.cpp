// Counts the guest instructions a program executed between its marks, from QEMU's user-mode log
// (-d in_asm,exec,nochain): the in_asm listing of each translated block gives the block's instructions,
// every "Trace" line one execution of a block (nochain: each block's entry is logged), and the block
// that starts at the mark's address one boundary. Prints the instructions of each interval between two
// boundaries, a line each ("N"), and fails when an executed block was never listed (its size unknown)
// or fewer than two boundaries were met. The log ends at its end or at a line "#end" (a pipe that
// several processes write in turn is read to the line its reader's owner adds once they have ended).
//   emulatorLogCount MARK_ADDRESS < LOG      (the address in hex, as the program's symbols give it)
// A listing's instruction lines begin with their address; an instruction longer than the listing's
// byte columns carries on over lines that hold its further bytes alone, which are not instructions.
#include <fcntl.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// An instruction line ("0x00401000:  55   pushl %ebp"): true, and its address, unless the line holds
// only bytes after its address (the carried-on bytes of a long instruction).
bool instructionLine(const char* line, std::uint64_t* address) {
  if (line[0] != '0' || line[1] != 'x') return false;
  char* end = nullptr;
  *address = std::strtoull(line + 2, &end, 16);
  if (end == line + 2 || *end != ':') return false;
  for (const char* p = end + 1;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0' || *p == '\n') return false;  // bytes alone
    const char* t = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\n') ++p;
    if (!(p - t == 2 && isHex(t[0]) && isHex(t[1]))) return true;  // the mnemonic
  }
}

// The guest address of an execution line ("Trace 0: 0x7f.. [cs_base/PC/flags/cflags] ..."), or false.
bool traceLine(const char* line, std::uint64_t* pc) {
  if (std::strncmp(line, "Trace ", 6) != 0) return false;
  const char* open = std::strchr(line, '[');
  const char* slash = open ? std::strchr(open, '/') : nullptr;
  if (!slash) return false;
  char* end = nullptr;
  *pc = std::strtoull(slash + 1, &end, 16);
  return end != slash + 1 && *end == '/';
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const std::uint64_t mark = argc == 2 ? std::strtoull(argv[1], &end, 16) : 0;
  if (argc != 2 || end == argv[1] || *end != '\0') {
    std::fprintf(stderr, "usage: emulatorLogCount MARK_ADDRESS < QEMU_LOG\n");
    return 2;
  }
  // A pipe's buffer made large (where the log is one): the writer, whose every line is a write of its
  // own, blocks far less often, and the reads take whole runs of lines.
  (void)fcntl(0, F_SETPIPE_SZ, 1 << 20);
  static char buffer[1 << 20];
  std::setvbuf(stdin, buffer, _IOFBF, sizeof buffer);
  std::unordered_map<std::uint64_t, std::uint32_t> sizes;  // block start -> its instructions
  std::vector<std::uint64_t> intervals;
  std::uint64_t listing = 0, count = 0, unknown = 0, firstUnknown = 0;
  std::uint32_t listed = 0;
  bool inListing = false, started = false;
  static char line[1 << 16];
  while (std::fgets(line, sizeof line, stdin) && std::strcmp(line, "#end\n") != 0) {
    std::uint64_t a;
    if (inListing) {
      if (instructionLine(line, &a)) {
        if (listed++ == 0) listing = a;  // the block starts at its first instruction
        continue;
      }
      if (line[0] == '\n' || std::strncmp(line, "Trace ", 6) == 0 || std::strncmp(line, "----", 4) == 0) {
        if (listed) sizes[listing] = listed;
        inListing = false;
      } else {
        continue;  // (the listing's own notes)
      }
    }
    if (std::strncmp(line, "IN:", 3) == 0) {
      inListing = true;
      listed = 0;
      continue;
    }
    if (traceLine(line, &a)) {
      if (a == mark) {
        if (started) intervals.push_back(count);
        started = true;
        count = 0;
      }
      const auto s = sizes.find(a);
      if (s == sizes.end()) {
        if (started && unknown++ == 0) firstUnknown = a;
      } else {
        count += s->second;
      }
    }
  }
  if (unknown) {
    std::fprintf(stderr,
                 "emulatorLogCount: %" PRIu64 " executions of blocks never listed (the first at 0x%" PRIx64 ")\n",
                 unknown, firstUnknown);
    return 1;
  }
  if (intervals.empty()) {
    std::fprintf(stderr, "emulatorLogCount: fewer than two marks at 0x%" PRIx64 " in the log\n", mark);
    return 1;
  }
  for (const std::uint64_t n : intervals) std::printf("%" PRIu64 "\n", n);
  return 0;
}
