// Nothing allocates while the engine renders: a counting operator new for this test program, in its
// plain and aligned forms (the engine record and its voice buffer pool are aligned allocations).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/engine.h"
#include "engine/engineFixture.h"

#ifndef _WIN32
// Every replaced operator below that hands out memory adds one here, plain and aligned alike,
// except the array and aligned throwing forms that pass through to another form, so each request
// counts exactly once; the counter is atomic so that an allocation made on any thread is counted.
static std::atomic<long> allocations{0};

void* operator new(std::size_t size) {
  allocations.fetch_add(1);
  // A zero-byte request asks malloc for one byte, so a successful new still returns a usable
  // non-null pointer; a null from malloc becomes the bad_alloc that the throwing form must raise.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Forwards to the scalar form, which does the counting, so a new[] counts once and not twice.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  allocations.fetch_add(1);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  allocations.fetch_add(1);
  return std::malloc(size ? size : 1);
}
static void* alignedAllocate(std::size_t size, std::align_val_t align) {
  allocations.fetch_add(1);
  const std::size_t a = static_cast<std::size_t>(align);
  // aligned_alloc wants a size that is a multiple of the alignment: 100 bytes at alignment 64
  // becomes (100 + 63) / 64 × 64 = 128, and a zero size asks for one alignment's worth.
  return std::aligned_alloc(a, size ? (size + a - 1) / a * a : a);  // (a whole number of alignments)
}
void* operator new(std::size_t size, std::align_val_t align) {
  if (void* p = alignedAllocate(size, align)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return alignedAllocate(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return alignedAllocate(size, align);
}
// These pair with the malloc of the replacements above; GCC cannot see that and warns.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
// Every form releases with free because every replacement above gets its memory from malloc or
// aligned_alloc, and free releases both.
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

using EngineAllocation = EngineFixture;

TEST_F(EngineAllocation, RenderAndRampsAllocateNothing) {
  // Engine creation in the fixture already ran through these operators; a nonzero count shows that
  // the replacements are the ones linked, so the equality at the end cannot pass only because
  // nothing was counted.
  EXPECT_GT(allocations.load(), 0);  // the counter sees the engine's own allocations
  // Eight sounding voices with every channel on, so the render walks its per-voice and per-channel
  // paths and not only the idle ones.
  engineApplyPatchChange(engine, 1);
  engine->polyphony = 8;
  for (int v = 0; v < 8; ++v) {
    engine->voices[v].active = 1;
    engine->voices[v].note = 60;
  }
  for (auto* ch : engine->channels) ch->on = 1;
  engineUpdateChannelFlags(engine);
  float out1[128] = {}, out2[128] = {};
  // The snapshot is taken after all set-up, so only render, ramp and paused-render calls fall
  // between it and the final check.
  const long before = allocations.load();
  for (int b = 0; b < 200; ++b) {
    engineRender(engine, 128);
    engineOutputRamp(engine, out1, out2);
  }
  // A paused block takes a different path through the render, so it is checked as well.
  engine->paused.store(1);
  engineRender(engine, 128);
  EXPECT_EQ(allocations.load(), before);
}
#endif
