/*
 * Measures rendered float samples for tests. signalPeakFrequency pads the signal to a power of two
 * at least four times its length, gets magnitudes from signalSpectrum (Hann window, then an
 * in-place radix-2 fft) and refines the strongest bin. signalToneAmplitude correlates with one
 * frequency directly, with no FFT. The other functions scan the samples once each.
 */
#include "support/signal.h"

#include <cmath>
#include <complex>

namespace {
const double kPi = 3.14159265358979323846;

// In-place iterative FFT: bit-reversal reordering, then butterflies of doubling length. n must be
// a power of two, or the reordering and butterflies go wrong.
void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double ang = -2.0 * kPi / static_cast<double>(len);
    const std::complex<double> wl(std::cos(ang), std::sin(ang));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1.0);
      for (std::size_t k = 0; k < len / 2; ++k) {
        std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= wl;
      }
    }
  }
}

double hann(std::size_t i, std::size_t count) {
  // count below 2 gives 1 so that the division by count - 1 never divides by zero.
  return count < 2 ? 1.0 : 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(count - 1));
}
}  // namespace

double signalRms(const float* data, std::size_t count) {
  if (count == 0) return 0.0;
  double sum = 0.0;
  for (std::size_t i = 0; i < count; ++i) sum += static_cast<double>(data[i]) * data[i];
  return std::sqrt(sum / static_cast<double>(count));
}

double signalPeak(const float* data, std::size_t count) {
  double peak = 0.0;
  for (std::size_t i = 0; i < count; ++i) peak = std::fmax(peak, std::fabs(static_cast<double>(data[i])));
  return peak;
}

double signalDb(double gain) { return gain > 0.0 ? 20.0 * std::log10(gain) : -400.0; }

std::vector<double> signalSpectrum(const float* data, std::size_t count, std::size_t size) {
  std::vector<std::complex<double>> a(size);
  for (std::size_t i = 0; i < count && i < size; ++i) a[i] = data[i] * hann(i, count);
  fft(a);
  std::vector<double> mag(size / 2);
  for (std::size_t i = 0; i < size / 2; ++i) mag[i] = std::abs(a[i]);
  return mag;
}

double signalPeakFrequency(const float* data, std::size_t count, double rate) {
  if (count < 4) return 0.0;
  std::size_t size = 1;
  while (size < count * 4) size <<= 1;
  std::vector<double> mag = signalSpectrum(data, count, size);
  // Bin 0 (DC) and the last bin are never chosen, so the neighbours of best both exist.
  std::size_t best = 1;
  for (std::size_t i = 1; i + 1 < mag.size(); ++i)
    if (mag[i] > mag[best]) best = i;
  double shift = 0.0;
  if (best > 0 && best + 1 < mag.size()) {
    // A parabola through the log magnitudes of the three bins; 1e-300 keeps log away from zero.
    double l = std::log(mag[best - 1] + 1e-300), c = std::log(mag[best] + 1e-300), r = std::log(mag[best + 1] + 1e-300);
    double d = l - 2.0 * c + r;
    if (d != 0.0) shift = 0.5 * (l - r) / d;
  }
  return (static_cast<double>(best) + shift) * rate / static_cast<double>(size);
}

double signalToneAmplitude(const float* data, std::size_t count, double rate, double frequency) {
  double re = 0.0, im = 0.0, wsum = 0.0;
  const double w = 2.0 * kPi * frequency / rate;
  for (std::size_t i = 0; i < count; ++i) {
    const double h = hann(i, count);
    re += data[i] * h * std::cos(w * static_cast<double>(i));
    im += data[i] * h * std::sin(w * static_cast<double>(i));
    wsum += h;
  }
  // Dividing by the window's sum undoes its gain; the factor 2 restores the half of a real sine's
  // energy at the negative frequency.
  return wsum > 0.0 ? 2.0 * std::sqrt(re * re + im * im) / wsum : 0.0;
}

std::size_t signalLongestUnbroken(const float* data, std::size_t count, std::size_t* start) {
  std::size_t best = 0, bestAt = 0, from = 0, i = 0;
  while (i <= count) {
    // A single zero sample does not break a stretch; two in a row do. E.g. {1,0,0,0,2,3} gives
    // length 2 at 4.
    const bool dropout = i + 1 < count && data[i] == 0.0f && data[i + 1] == 0.0f;
    if (i == count || dropout) {
      if (i - from > best) best = i - from, bestAt = from;
      while (i < count && data[i] == 0.0f) ++i;
      from = i;
      if (i == count) break;
    } else {
      ++i;
    }
  }
  if (start) *start = bestAt;
  return best;
}

bool signalAllNormal(const float* data, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const int c = std::fpclassify(data[i]);
    if (c == FP_NAN || c == FP_INFINITE || c == FP_SUBNORMAL) return false;
  }
  return true;
}
