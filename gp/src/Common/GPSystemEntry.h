// Functions the system calls: window, dialog and hook procedures, timer, thread and driver callbacks,
// enumeration callbacks, the C runtime's (a qsort comparison, an atexit or signal handler) and the
// program's entry. 32-bit Windows promises only 4 bytes of stack alignment where the system calls in.
// The code outside the render keeps that convention's rule (cmake/Morvane.cmake) and realigns wherever
// it needs the alignment itself, and the render, compiled on the rule that the stack is 16-byte aligned
// at every call, is entered through its own entries (GP_RENDER_ENTRY, GPRenderEntry.h), which
// scripts/check-stack.py holds in the program. These functions realign once besides, on entry, so that
// all the code they run finds the stack as a call from the program's start does: the test programs call
// the render's inner functions directly, from such functions too.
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
