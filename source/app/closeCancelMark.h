// The Cancel mark: from its first Cancel on, Morvane holds a page-file section named after its process
// id until it ends, holding how many of its quit queries were refused so far (Cancel, or a save that
// failed). The close requests' answers carry the same count (closeRequest.h); the watch of run.sh's
// close steps holds the mark and reads it at each look, without asking Morvane anything. Morvane writes
// it; MorvaneClose and the tests read it.
#pragma once
#include <windows.h>

constexpr char closeCancelFormat[] = "Morvane cancels %lu";

// Writes the count of Cancels into this process's mark (made at the first call). Answers whether the
// mark exists.
bool closeCancelMarkWrite(unsigned cancels);
// The mark of process `pid`, held by the caller (processMarkHold): it reads 0 until the process makes
// it. Null when it cannot be held.
const volatile LONG* closeCancelMarkHold(DWORD pid);
