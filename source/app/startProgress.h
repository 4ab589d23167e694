// The start's progress mark: from the first moment of its start until it ends, Morvane holds a page-file
// section named after its process id, holding how many moments of its start it has passed and, once
// the start is done, startProgressDone. MorvaneClose reads it without Morvane's window, which answers
// nothing while a moment runs (a window being made, the pages being built) and does not exist before
// the tenth: a start that keeps passing moments is waited for however slow the machine is, and only
// one that passes none for a while counts as one that hangs. Morvane writes it; MorvaneClose reads it.
#pragma once
#include <windows.h>

constexpr char startProgressFormat[] = "Morvane start %lu";
constexpr unsigned startProgressDone = 0x80000000u;  // the start is done (with the count of its moments)

// One moment more of the start (the mark made at the first). Answers whether the mark exists.
bool startProgressPass();
// The start is done: the mark keeps its count with startProgressDone until the process ends.
void startProgressEnd();
// The mark of process `pid`: 0 when it holds none (its start has not begun, it does not run, or it is
// not Morvane).
unsigned startProgressRead(DWORD pid);
