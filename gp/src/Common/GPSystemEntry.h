// Functions the system calls: window, dialog and hook procedures, timer, thread and driver callbacks,
// enumeration callbacks, the C runtime's (a qsort comparison, an atexit or signal handler) and the
// program's entry. The 32-bit build is compiled on the rule that the stack is 16-byte aligned at every
// call (-mincoming-stack-boundary=4, cmake/Morvane.cmake), so that no function of the program spends a
// register (%ebp) and instructions realigning it; 32-bit Windows promises only 4 bytes at a call from
// the system, so each of these functions realigns its stack once, on entry, for all the code it runs.
// Every function the program hands the system carries it (one that reaches no code relying on the
// alignment needs none); scripts/check-stack.py finds them in the 32-bit programs and holds them to it.
#pragma once

#if defined(__i386__)
#define GP_SYSTEM_ENTRY __attribute__((force_align_arg_pointer))
// The destructor of a static object whose destruction calls on through a pointer (a virtual function):
// the C runtime runs it at exit from a function of the compiler's (__tcf_N) on the system's stack, so it
// realigns, and is never inlined into that function (whose inlined copy would not).
#define GP_EXIT_ENTRY __attribute__((force_align_arg_pointer, noinline))
#else
#define GP_SYSTEM_ENTRY
#define GP_EXIT_ENTRY
#endif
