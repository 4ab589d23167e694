/*
 * Converts between frequencies and a pitch index of 40 steps per octave above 5 Hz, held to
 * 0..480.
 */
#include "modules/pitchIndex.h"
#include "engine/numeric.h"
#include "engine/renderMath.h"

#include <cmath>

// NaN (from ln of 0 or less) gives index 0.
static double clampPitchIndex(double x) { return numClamp(x, 0.0, 480.0); }

// 10 Hz gives 57.707802 × ln 2 = 40.
double dspFreqToIndex(double hz) { return clampPitchIndex(57.707802 * numLog(0.2 * hz)); }

double dspIndexToFreq(double index) { return 5.0 * numExp2(0.025 * clampPitchIndex(index)); }

double dspRatioToIndex(float ratio) { return clampPitchIndex(57.707802 * numLog(static_cast<double>(ratio))); }

double filterCombFreqToDelay(double hz) {
  if (!(hz >= 5.0)) hz = 5.0;  // also NaN
  const double delay = 44100.0 / hz;
  return numClampPassNaN(delay, 1.0, 2046.0);
}
