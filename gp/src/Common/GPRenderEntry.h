// The render's entries: its functions that code outside the render calls (the audio client, the host,
// the pages, the shell). The i686 build compiles the render alone on the rule that the stack is 16-byte
// aligned at every call (morvane_render_rule, cmake/Morvane.cmake), so that its loops keep %ebp; the rest
// of the program keeps the 32-bit convention's own rule, which promises 4 bytes at a call, and may call
// in with a stack 4 mod 16. So an entry whose code relies on the alignment realigns its stack once, on
// entry, for all the render code it runs. scripts/check-stack.py reads the program's calls into the
// render from outside it (a call, an address taken, a routine handed out) and holds each entry to
// realign or to reach nothing that needs the alignment. Shared by the sound core and the libraries;
// platform-free (it includes nothing), named beside GPClamp.h in README's layer map.
#pragma once

#if defined(__i386__)
#define GP_RENDER_ENTRY __attribute__((force_align_arg_pointer))
#else
#define GP_RENDER_ENTRY
#endif
