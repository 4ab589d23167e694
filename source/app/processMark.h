// A process's mark: a page-file section named after a process id, holding one 32-bit value that the
// process writes and other processes read without asking it anything (its window may answer nothing,
// or be gone). Morvane holds three (startProgress.h, closeCancelMark.h, closeLeavingMark.h); each lives
// until its process ends.
#pragma once
#include <windows.h>

// Makes this process's mark of `format` (a printf format taking the process id) and maps it for
// writing into *view (null when it cannot be mapped: the mark then reads as unreadable). Answers
// whether the mark exists. The section is kept until the process ends.
bool processMarkMake(const char* format, volatile LONG** view);
// The value in the mark of `format` that process `pid` holds: false when it holds none (or pid is 0).
// A mark that exists but cannot be mapped reads as `unreadable`.
bool processMarkRead(const char* format, DWORD pid, unsigned unreadable, unsigned* value);
// The mark of `format` of process `pid`, held by the caller until it ends (made, holding 0, when the process
// has not made it yet: it then writes into this one), so that it can be read also once the process has
// ended. Null when it cannot be held.
const volatile LONG* processMarkHold(const char* format, DWORD pid);
