/*
 * Drives an engine from a private thread by repeating the runSubBlock sequence, and records output
 * 1 once a nonzero request word appears. start calls engineAudioThreadBegin before spawning the
 * thread, and stop joins it before engineAudioThreadEnd, so those two calls bracket every block
 * the thread renders. armCapture resets the count and raises the flag that run checks at each
 * block start. run fills capture_ and bumps captured_, which captureComplete and waitCapture poll
 * from other threads. The two static helpers render one sub-block on the caller's thread without
 * the worker.
 */
#include "testAudioThread.h"

#include <chrono>
#include <cstring>

#include "audioPath/clientSubBlock.h"
#include "engine/engine.h"
#include "engine/midiQueue.h"
#include "engine/surround.h"
#include "os/osFile.h"
#include "preset/editBlock.h"
#include "support/timeFactor.h"

// Slot 0 holds the block before the trigger and slots 1 to captureBlocks hold the captured blocks,
// so 32 blocks need 33 zeroed slots.
TestAudioThread::TestAudioThread(Engine* engine, float signalLevel, int captureBlocks)
    : engine_(engine),
      level_(signalLevel),
      captureBlocks_(captureBlocks),
      capture_(static_cast<std::size_t>(captureBlocks + 1) * engineBlockMax, 0.0f) {}

// A std::thread still joinable at destruction terminates the program, so the worker is joined
// here.
TestAudioThread::~TestAudioThread() { stop(); }

void TestAudioThread::start() {
  if (thread_.joinable()) return;
  // Cleared so that a thread restarted after stop does not exit on its first check.
  quit_.store(false);
  engineAudioThreadBegin(engine_);
  thread_ = std::thread([this] { run(); });
}

void TestAudioThread::stop() {
  // Stop without start, or a second stop, returns here, so the destructor may follow an explicit
  // stop.
  if (!thread_.joinable()) return;
  quit_.store(true);
  thread_.join();
  engineAudioThreadEnd(engine_);
}

void TestAudioThread::armCapture() {
  // The count is reset before arming, so a waitCapture right after armCapture cannot report the
  // previous capture as complete.
  captured_.store(0);
  armed_.store(true);
}

bool TestAudioThread::waitCapture(int timeoutMs) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testScaledMs(timeoutMs));
  while (!captureComplete() && std::chrono::steady_clock::now() < end) osSleepMs(1);
  // Rechecked after the loop, so a capture that finishes right at the deadline still counts as
  // complete.
  return captureComplete();
}

void TestAudioThread::runSubBlock(Engine* engine, float* out1, float* out2, float signalLevel) {
  engine->blockLength = 128;
  // The dispatch decision is taken before rendering, so midiProcessBlock runs only for a block
  // whose events were due, and never while paused.
  const bool dispatched = !engine->paused.load() && midiDispatchDue(engine, 128);
  for (auto& input : engine->inputs) input.filled = 0;
  editCommitPending(engine);
  engineRender(engine, 128);
  if (dispatched) midiProcessBlock(engine);
  const bool silent = engine->renderedPaused != 0;  // what this block rendered
  for (int n = 0; n < engineBlockMax; ++n) {
    // With level 1.0 and a bus sample of 0.2, the output is 1.2; a block rendered paused gives
    // 0.2.
    out1[n] = engine->buses[0][n] + (silent ? 0.0f : signalLevel);
    out2[n] = engine->buses[1][n] + (silent ? 0.0f : signalLevel);
  }
  // The ramp comes after the level is added, so it shapes the final device samples.
  engineOutputRamp(engine, out1, out2);
  if (engine->midi.sustain == 0) engine->midi.sustain = -1;
}

void TestAudioThread::runClientSubBlock(Engine* engine, float* const* outputs, int outputCount, int offset,
                                        const std::uint8_t* midi, int midiCount) {
  // Message i occupies bytes 3i to 3i+2, so a count of 2 reads 6 bytes; they are queued before the
  // commit and render so this sub-block sees them.
  for (int i = 0; i < midiCount; ++i)
    midiQueuePushShort(engineGetMidiQueue(engine), midi[3 * i], midi[3 * i + 1], midi[3 * i + 2]);
  // The client commits pending edits once per device block; here a device block is one sub-block.
  editCommitPending(engine);
  // Entries past count stay null, and outputs beyond surroundMaxOutputs are ignored.
  float* at[surroundMaxOutputs] = {};
  const int count = outputCount < surroundMaxOutputs ? outputCount : surroundMaxOutputs;
  // The offset lets a caller render into a later 128-frame section of a longer buffer.
  for (int o = 0; o < count; ++o) at[o] = outputs[o] + offset;
  clientRenderSubBlock(engine, nullptr, 0, at, count, 128);
}

void TestAudioThread::run() {
  float out1[engineBlockMax];
  float out2[engineBlockMax];
  // Zeroed so that a trigger on the very first block stores silence as its preceding block.
  float previous[engineBlockMax] = {};
  bool capturing = false;
  while (!quit_.load()) {
    engineAudioBlockBegin(engine_);
    // The interface may set the request at any moment of a block, so the block before the one that
    // first sees it is kept as well (the capture starts with it).
    if (armed_.load() && !capturing && engine_->request.load() != 0) {
      capturing = true;
      std::memcpy(capture_.data(), previous, sizeof previous);
    }
    runSubBlock(engine_, out1, out2, level_);
    engineAudioBlockEnd(engine_);
    // Updated on every block, capturing or not, so slot 0 always receives the block just before
    // the trigger.
    std::memcpy(previous, out1, sizeof out1);
    if (capturing) {
      const int k = captured_.load();
      // Block k goes to slot k+1, starting at float (k+1) times engineBlockMax.
      std::memcpy(&capture_[static_cast<std::size_t>(k + 1) * engineBlockMax], out1, sizeof out1);
      // Stored after the copy, so a reader that sees the new count also sees its data.
      captured_.store(k + 1);
      // Disarming here keeps later requests from overwriting the capture until armCapture is
      // called again.
      if (k + 1 >= captureBlocks_) {
        capturing = false;
        armed_.store(false);
      }
    }
    blocks_.fetch_add(1);
    // A device calls back about every 2.9 ms; yielding keeps this thread from starving the others.
    std::this_thread::yield();
  }
}
