// The render's buffers sit where every build puts them: the engine record and its voice buffer pool
// each start a page, and the block buffers (buses, mix scratch, audio inputs, the master effect's
// blocks) and every voice's runs of the pool start cache lines, so the 32-bit and 64-bit builds meet
// the same cache lines and pages (engine.cpp checks the record's offsets as each build compiles it).
#include <cstdint>
#include <string>
#include <vector>

#include "voiceRig.h"

namespace {

using EngineLayout = VoiceRig;

std::uintptr_t past(const void* p, int unit) { return reinterpret_cast<std::uintptr_t>(p) % unit; }

TEST_F(EngineLayout, TheRecordAndItsPoolStartPages) {
  EXPECT_EQ(past(engine, bufferPage), 0u);
  EXPECT_EQ(past(engine->pool, bufferPage), 0u);
}

TEST_F(EngineLayout, TheBlockBuffersStartCacheLines) {
  struct Buffer {
    std::string name;
    const float* at;
  };
  std::vector<Buffer> buffers = {{"mix scratch", engine->mixScratch},
                                 {"effect block 1", engine->effectMemory.block1},
                                 {"effect block 2", engine->effectMemory.block2},
                                 {"effect block 3", engine->effectMemory.block3},
                                 {"effect block 4", engine->effectMemory.block4}};
  for (int k = 0; k < 3; ++k) {
    buffers.push_back({"bus " + std::to_string(k), engine->buses[k]});
    buffers.push_back({"effect tap block " + std::to_string(k), engine->effectMemory.tapBlocks[k]});
  }
  for (int k = 0; k < engineAudioInputs; ++k)
    buffers.push_back({"audio input " + std::to_string(k), engine->inputs[k].samples});
  for (const Buffer& b : buffers) EXPECT_EQ(past(b.at, bufferCacheLine), 0u) << b.name;
}

// Every voice's runs carved from the pool for a block, with all three channels on (one of them
// stereo) and the master lanes of the field path.
TEST_F(EngineLayout, EveryVoicesRunsStartCacheLines) {
  for (auto* channel : engine->channels) channel->on = 1;
  engineSetVoiceBufferCount(engine, 1, 2);
  engineSetVoiceBufferCount(engine, 3, 3);
  engineApplyPatchChange(engine, 0);
  for (int note : {48, 55, 60, 67}) noteOn(note, 100);
  block();
  int runs = 0;
  engine->voiceCursor = -1;
  for (std::int16_t v = engineNextActiveVoice(engine); v >= 0; v = engineNextActiveVoice(engine)) {
    for (int c = 0; c < engineChannels; ++c, ++runs)
      EXPECT_EQ(past(engine->voiceBuffers[c][v], bufferCacheLine), 0u) << "channel " << c << ", voice " << v;
    EXPECT_EQ(past(engine->masterBuffers[v], bufferCacheLine), 0u) << "master lanes, voice " << v;
    ++runs;
  }
  EXPECT_EQ(runs, 16);
}

}  // namespace
