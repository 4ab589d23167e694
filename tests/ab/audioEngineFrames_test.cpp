// The host's conversion of a device frame offset to the client's rate (AudioEngine::deviceToClientFrames):
// the nearest frame, halves away from zero as lround gives them, by an integer ratio and by the block
// ratio alike.
#include <gtest/gtest.h>

#include "ABAudioManager.h"

TEST(AudioEngineFrames, DeviceFramesRoundToTheNearestClientFrameHalvesUp) {
  AudioManager host(nullptr);
  host.deviceRate = 88200;
  host.clientRate = 44100;
  host.integerRatio = true;
  host.ratioP = 1;
  host.ratioQ = 2;
  const int halves[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {5, 3}, {127, 64}, {255, 128}};
  for (const auto& c : halves) EXPECT_EQ(host.deviceToClientFrames(c[0]), c[1]) << c[0] << " frames at 1/2";
  host.integerRatio = false;
  host.blockRatio = 0.75;  // 2 -> 1.5, 6 -> 4.5, 10 -> 7.5: up; 1 -> 0.75, 3 -> 2.25
  const int blocks[][2] = {{1, 1}, {2, 2}, {3, 2}, {6, 5}, {10, 8}, {100, 75}};
  for (const auto& c : blocks) EXPECT_EQ(host.deviceToClientFrames(c[0]), c[1]) << c[0] << " frames at 0.75";
}
