// Whether a module's per-sample loop that holds all its values at once fits the build's vector
// registers: the sixteen of x86_64 hold what the eight of the i686 build do not, where such a loop kept
// values in stack slots, stored in one pass and loaded in the next. There the loops that do not fit
// run in a second form, their parts apart (modules/filterLoops.h, modules/pipeLoop.h), each held to
// the first bit for bit by a native test.
#pragma once

#if defined(__i386__)
const bool moduleWholeLoopFits = false;
#else
const bool moduleWholeLoopFits = true;
#endif
