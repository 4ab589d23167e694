// The controller map: smoothed values converging to their targets, the position units, the copy
// between preset and engine, and the accessors' conversions.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/controllerMap.h"
#include "engine/engine.h"
#include "engine/engineFixture.h"
#include "engine/panLevelRuntime.h"

namespace {

// Level defaults give the pan curve that the position checks use. All controllers start at 0,
// except controller 7 at 127, for full volume, and controller 10 at 64, the centre of the pan
// curve.
struct CcFixture : EngineFixture {
  ControllerSettings* cc = nullptr;
  void SetUp() override {
    EngineFixture::SetUp();
    engineLevelDefaults(engine);
    ccMapDefaults(&engine->controllers);
    cc = &engine->controllers;
    for (auto& v : engine->midi.controllers) v = 0;
    engine->midi.controllers[7] = 127;
    engine->midi.controllers[10] = 64;
  }
  // Each block moves every running value one smoothing share toward its target.
  void blocks(int n) {
    for (int i = 0; i < n; ++i) ccMapProcessBlock(engine);
  }
};

TEST_F(CcFixture, FullBendAtRange24ConvergesToFactorFour) {
  // At range 24, 64 gives no bend, 127 gives a factor of 4 and 0 gives a quarter.
  EXPECT_FLOAT_EQ(ccMapBendFactor(cc, 64), 1.0f);
  EXPECT_FLOAT_EQ(ccMapBendFactor(cc, 0), 0.25f);
  cc->bendFactor = ccMapBendFactor(cc, 127);
  EXPECT_FLOAT_EQ(cc->bendFactor, 4.0f);
  blocks(1);
  // Worked example: with a share of 1/11, one block moves the value from 1 to 1 + (4 - 1) / 11,
  // about 1.2727.
  EXPECT_NEAR(cc->pitchFactor, 1.0 + 3.0 / 11.0, 1e-6);  // one smoothing step of 1/11
  blocks(300);
  EXPECT_NEAR(cc->pitchFactor, 4.0, 1e-4);
}

TEST_F(CcFixture, VolumeFollowsTheSquareOfController7) {
  blocks(5);
  // The value is already 1, since controller 7 starts at 127.
  EXPECT_FLOAT_EQ(cc->volume, 1.0f);  // 127 at start
  engine->midi.controllers[7] = 64;
  blocks(400);
  // (64 / 127)^2 is about 0.254.
  EXPECT_NEAR(cc->volume, (64.0 / 127.0) * (64.0 / 127.0), 1e-5);
  EXPECT_FLOAT_EQ(cc->volumeTarget, static_cast<float>((64.0 / 127.0) * (64.0 / 127.0)));
}

TEST_F(CcFixture, FilterOffsetAtBothEndsOfController1) {
  blocks(50);
  EXPECT_FLOAT_EQ(cc->filterOffset, 0.0f);  // depth 1.0 (0 %): no effect
  ccMapSetFilterDepth(engine, 100.0);
  // A depth of 100 % is stored as 0.
  EXPECT_FLOAT_EQ(cc->filterDepth, 0.0f);
  engine->midi.controllers[1] = 0;
  blocks(2000);
  EXPECT_FLOAT_EQ(cc->filterGain, 0.0f);
  // At full depth with controller 1 at 0, the gain reaches 0 and the offset reaches 480.
  EXPECT_FLOAT_EQ(cc->filterOffset, 480.0f);
  engine->midi.controllers[1] = 127;
  blocks(400);
  EXPECT_NEAR(cc->filterGain, 1.0f, 1e-5);
  EXPECT_NEAR(cc->filterOffset, 0.0f, 0.01);
  // Half depth, mid controller: gain 0.5^(1 - 64/127), offset 40 steps per octave below 1.
  ccMapSetFilterDepth(engine, 50.0);
  engine->midi.controllers[1] = 64;
  blocks(400);
  const double gain = std::pow(0.5, 1.0 - 64.0 / 127.0);
  EXPECT_NEAR(cc->filterGain, gain, 1e-5);
  // 57.707802 is 40 / ln 2. Worked example: 0.5^(63/127) is about 0.709, and the offset is 40 *
  // 63/127, about 19.84.
  EXPECT_NEAR(cc->filterOffset, 57.707802 * std::log(1.0 / gain), 0.01);
}

TEST_F(CcFixture, OscillatorLevelDrivesTheSwitchedChannelsFmFactor) {
  ccMapSetOscLevelDepth(engine, 100.0);
  engine->midi.controllers[1] = 0;
  blocks(2000);
  // At full depth with controller 1 at 0, channel 0's factor is 0.
  EXPECT_FLOAT_EQ(ccMapFmFactor(engine, 0), 0.0f);
  ccMapSetChannelFlag(engine, 1, 0);
  // With its switch off, channel 1 reads 1.
  EXPECT_FLOAT_EQ(ccMapFmFactor(engine, 1), 1.0f);  // switch off
  EXPECT_FLOAT_EQ(ccMapFmFactor(engine, 5), 1.0f);
}

TEST_F(CcFixture, PositionsStartAndStayAtTheCentreOfThePanCurve) {
  // Both positions start at 0.5, the centre of the pan curve.
  EXPECT_FLOAT_EQ(cc->positionLr, 0.5f);
  EXPECT_FLOAT_EQ(cc->positionFb, 0.5f);
  engine->midi.controllers[11] = 64;
  for (int b = 0; b < 100; ++b) {
    ccMapProcessBlock(engine);
    ASSERT_FLOAT_EQ(cc->positionLr, 0.5f);
    ASSERT_FLOAT_EQ(cc->positionFb, 0.5f);
  }
  // Pan 127 drives the left-right position toward panCurve[127].
  engine->midi.controllers[10] = 127;
  blocks(400);
  EXPECT_NEAR(cc->positionLr, engine->levels.panCurve[127], 1e-5);
  // Width 0 holds the pan index at 64, so the position returns to 0.5.
  ccMapSetPositionWidth(engine, 0.0);  // width 0: index stays 64
  blocks(400);
  EXPECT_NEAR(cc->positionLr, 0.5f, 1e-5);
}

// Every running value glides a fixed share of the way each block: toward 0 it would pass through
// the denormal range (about 900 blocks from 0.5 at 1/11 a block) and, rounding, stay there.
TEST_F(CcFixture, RunningValuesGlidingToZeroNeverStayDenormal) {
  ccMapSetOscLevelDepth(engine, 100.0);
  for (auto& v : engine->midi.controllers) v = 0;
  // Over 3000 blocks the values pass the denormal range, which the earlier note puts at about 900
  // blocks; no block may leave one there.
  for (int b = 0; b < 3000; ++b) {
    ccMapProcessBlock(engine);
    const float running[] = {cc->pitchFactor, cc->volume,     cc->filterGain, cc->oscLevel,
                             cc->effectLevel, cc->positionLr, cc->positionFb};
    for (float v : running) ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL) << "block " << b << ": " << v;
  }
  // The positions end at exactly 0, not at a tiny value.
  EXPECT_EQ(cc->positionLr, 0.0f);
  EXPECT_EQ(cc->positionFb, 0.0f);
}

TEST_F(CcFixture, SmoothingTimeZeroJumpsInOneBlock) {
  ccMapSetVolumeSmoothing(engine, 0.0);
  // A time of t gives a share of 1 / (t + 1), so t = 0 gives 1, a full jump each block.
  EXPECT_FLOAT_EQ(cc->volumeSmoothing, 1.0f);
  engine->midi.controllers[7] = 0;
  blocks(1);
  EXPECT_FLOAT_EQ(cc->volume, 0.0f);
}

TEST_F(CcFixture, SmoothingGetterIsTheSettersInverse) {
  // The default share of 1/11 shows as a time of 10.
  EXPECT_NEAR(ccMapGetBendSmoothing(engine), 10.0, 1e-5);  // default 1/11
  typedef void (*Set)(Engine*, double);
  typedef double (*Get)(Engine*);
  const struct {
    Set set;
    Get get;
  } pairs[] = {
      {ccMapSetBendSmoothing, ccMapGetBendSmoothing},         {ccMapSetPositionSmoothing, ccMapGetPositionSmoothing},
      {ccMapSetVolumeSmoothing, ccMapGetVolumeSmoothing},     {ccMapSetFilterSmoothing, ccMapGetFilterSmoothing},
      {ccMapSetOscLevelSmoothing, ccMapGetOscLevelSmoothing}, {ccMapSetEffectSmoothing, ccMapGetEffectSmoothing}};
  for (const auto& p : pairs)
    for (double t : {0.0, 0.5, 10.0, 25.0, 99.0}) {
      p.set(engine, t);
      const double shown = p.get(engine);
      // The tolerance grows with t, since the time is recovered from the stored share.
      EXPECT_NEAR(shown, t, 1e-4 * (t + 1));
      p.set(engine, shown);  // entering the shown value again changes nothing
      EXPECT_NEAR(p.get(engine), shown, 1e-4 * (t + 1));
    }
  ccMapSetFilterSmoothing(engine, -3.0);  // below 0 acts as 0
  EXPECT_FLOAT_EQ(cc->filterSmoothing, 1.0f);
}

TEST_F(CcFixture, DisplayConversionsAndLimits) {
  ccMapSetPitchBendRange(engine, 100.0);
  // 100 is held to the largest range, 72.
  EXPECT_DOUBLE_EQ(ccMapGetPitchBendRangeF(engine), 72.0);
  ccMapSetPositionWidth(engine, 150.0);
  EXPECT_DOUBLE_EQ(ccMapGetPositionWidth(engine), 100.0);
  ccMapSetEffectDepth(engine, 30.0);
  EXPECT_NEAR(ccMapGetEffectDepth(engine), 30.0, 1e-4);
  ccMapSetOscLevelDepth(engine, 25.0);
  // Worked example: a depth of 25 % is stored as 1 - 25 / 100 = 0.75.
  EXPECT_NEAR(cc->oscLevelDepth, 0.75f, 1e-7);
  EXPECT_NEAR(ccMapGetOscLevelDepth(engine), 25.0, 1e-4);
  ccMapSetCoefficientTime(engine, 0, 0.5);  // below 1: no glide
  EXPECT_FLOAT_EQ(ccMapGetCoefficient(engine, 0), 1.0f);
  EXPECT_DOUBLE_EQ(ccMapGetCoefficientTime(engine, 0), 0.0);
  ccMapSetCoefficientTime(engine, 0, 9.0);
  // A time of 9 gives a share of 1 / (9 + 1) = 0.1.
  EXPECT_FLOAT_EQ(ccMapGetCoefficient(engine, 0), 0.1f);
  EXPECT_NEAR(ccMapGetCoefficientTime(engine, 0), 9.0, 1e-5);
  // 128 is still accepted; 129 is not.
  ccMapSetControllerNumber(engine, 7, 128);
  EXPECT_EQ(ccMapGetControllerNumber(engine, 7), 128);
  ccMapSetControllerNumber(engine, 7, 129);  // ignored
  // 1 is no control number, so nothing is stored and the getter gives 0.
  ccMapSetControllerNumber(engine, 1, 5);    // no such control
  EXPECT_EQ(ccMapGetControllerNumber(engine, 7), 128);
  EXPECT_EQ(ccMapGetControllerNumber(engine, 1), 0);
  ccMapSetGlideMode(engine, 3);
  // 3 is held to 2.
  EXPECT_EQ(ccMapGetGlideMode(engine), 2);
  ccMapSetGlideMode(engine, 0);
  EXPECT_EQ(ccMapGetGlideMode(engine), 0);
  ccMapSetFilterSwitch(engine, 3, 0);
  EXPECT_EQ(ccMapGetFilterSwitch(engine, 3), 0);
  EXPECT_EQ(ccMapGetFilterSwitch(engine, 4), 0);
}

TEST(CcMapCopy, RunningValuesTakeTheirTargetsAndFrontBackTheSources) {
  ControllerSettings preset, live;
  ccMapDefaults(&preset);
  ccMapDefaults(&live);
  preset.bendRange = 12.0f;
  preset.positionFbSource = 3;
  preset.positionFbTarget = 0.25f;
  preset.glideMode = 1;
  live.volumeTarget = 0.3f;
  live.volume = 0.9f;
  live.bendFactor = 2.0f;
  live.filterGainTarget = 0.4f;
  live.sustainController = 99;
  // The preset's settings and targets are copied into live, and live's running values then start
  // from their targets: volume from volumeTarget, pitchFactor from bendFactor, filterSpare from
  // filterGainTarget, positionFb from the copied positionFbTarget. The sustain controller stays
  // live's own.
  ccMapCopy(nullptr, &preset, &live);
  EXPECT_FLOAT_EQ(live.bendRange, 12.0f);
  EXPECT_EQ(live.positionFbSource, 3);
  EXPECT_EQ(live.glideMode, 1);
  EXPECT_FLOAT_EQ(live.volume, 0.3f);
  EXPECT_FLOAT_EQ(live.pitchFactor, 2.0f);
  EXPECT_FLOAT_EQ(live.filterSpare, 0.4f);
  EXPECT_FLOAT_EQ(live.positionFb, 0.25f);
  EXPECT_EQ(live.sustainController, 99);
}

TEST(MidiSourceValue, PointersAndClampedValues) {
  engineCfgInitDefaults();
  Engine* engine = engineCreate();
  ASSERT_NE(engine, nullptr);
  engine->midi.controllers[20] = 99;
  engine->midi.channelPressure = 33;
  engine->midi.pitchBend = 128;
  // Source 20 points at controller 20 and -1 at channel pressure; 500 points at a value of 0.
  EXPECT_EQ(*midiSourceValuePtr(engine, 20), 99);
  EXPECT_EQ(*midiSourceValuePtr(engine, -1), 33);
  EXPECT_EQ(*midiSourceValuePtr(engine, 500), 0);
  // With pitch bend at 128, source 128 reads 127, and source -7 reads 0.
  EXPECT_EQ(ccMapSourceValue(engine, 128), 127);
  EXPECT_EQ(ccMapSourceValue(engine, -7), 0);
  engineDestroy(engine);
}

}  // namespace
