// Where the render's buffers start: each on cache lines of its own (64 bytes on the x86 processors),
// and the engine record and the voice buffer pool each on pages of their own (4 KB). The 32-bit heap
// aligns a block to 8 bytes and the 64-bit one to 16, and the records before a buffer differ in size
// with the pointers they hold; laid out from these ends instead, every build meets the same cache
// lines and page offsets.
#pragma once

const int bufferCacheLine = 64;
const int bufferPage = 4096;
