// The budget's engine set-ups rendered block by block for an instruction count taken from outside the
// program (scripts/render-count.sh counts the instructions an emulator executes between two calls of
// renderCountMark): the same rig, cases and sub-blocks as the budget benchmark, each block between
// two marks, so every build's count is that of the same blocks.
//   renderCount CASE LANES BLOCKS
//     CASE    typical/N (N voices of the typical voice), mode/M (BM_BudgetMode's mode M) or worst
//     LANES   scalar, sse2 or avx (a set the processor lacks is lowered to the widest it has: the
//             line printed says which ran)
//     BLOCKS  the sub-blocks counted, after the rig's own set-up (the notes and 65 blocks)
// Prints one line: the case, the lanes that ran and the voices still sounding, which must be all.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/engineBlocks.h"
#include "engine/lanes.h"
#include "perf/budgetRig.h"

// The counter's boundary: a call before each block and one after the last. Kept out of line and
// named in the program's symbols, where the counter finds its address.
extern "C" __attribute__((noinline, used)) void renderCountMark() { __asm__ volatile(""); }

namespace {

bool caseSetup(const char* name, BudgetSetup* setup) {
  int n = 0;
  if (std::sscanf(name, "typical/%d", &n) == 1 && n >= 1 && n <= 64) {
    *setup = budgetTypical(n);
    return true;
  }
  if (std::sscanf(name, "mode/%d", &n) == 1 && n >= 0 && n < budgetModes) {
    *setup = budgetMode(n);
    return true;
  }
  if (std::strcmp(name, "worst") == 0) {
    *setup = budgetWorstCase();
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  BudgetSetup setup;
  const int set = argc >= 4 ? lanesParse(argv[2]) : -1;
  const int blocks = argc >= 4 ? std::atoi(argv[3]) : 0;
  if (argc < 4 || argc > 5 || !caseSetup(argv[1], &setup) || set < 0 || blocks < 1) {
    std::fprintf(stderr, "usage: renderCount typical/N|mode/M|worst scalar|sse2|avx BLOCKS\n");
    return 2;
  }
  if (argc == 5) setup.settleBlocks = std::atoi(argv[4]);
  lanesForce(set);
  benchRandomAfresh();
  BudgetRig rig(setup);
  if (!rig.engine()) {
    std::fprintf(stderr, "engineCreate failed\n");
    return 1;
  }
  for (int b = 0; b < blocks; ++b) {
    renderCountMark();
    rig.subBlock();
  }
  renderCountMark();
  const int sounding = rig.soundingVoices();
  std::printf("%s: %d blocks, %s lanes, %d of %d voices sounding\n", argv[1], blocks, lanesName(lanesActive), sounding,
              setup.voices);
  return sounding == setup.voices ? 0 : 1;
}
