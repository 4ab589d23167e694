// Functions the system calls: window, dialog and hook procedures, timer, thread and driver callbacks,
// enumeration callbacks and the program's entry. The 32-bit build is compiled on the rule that the stack
// is 16-byte aligned at every call (-mincoming-stack-boundary=4, cmake/Morvane.cmake), so that no function
// of the program spends a register (%ebp) and instructions realigning it; 32-bit Windows promises only 4
// bytes at a call from the system, so each of these functions realigns its stack once, on entry, for all
// the code it runs. Every definition with the system's calling convention (CALLBACK, WINAPI, __stdcall)
// and every callback a driver calls carries it; scripts/check-stack.py reads the 32-bit programs for it.
#pragma once

#if defined(__i386__)
#define GP_SYSTEM_ENTRY __attribute__((force_align_arg_pointer))
#else
#define GP_SYSTEM_ENTRY
#endif
