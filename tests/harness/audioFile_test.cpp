// Audio under Wine reaches the ALSA file device that the test environment points at, sample for sample.
#include <windows.h>
#include <mmsystem.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/audioFiles.h"
#include "support/signal.h"

TEST(AudioFile, WaveOutReachesTheFileDevice) {
  const int rate = 44100, frames = rate / 2;
  const std::string path = audioOutputFile(rate, 2, "S16_LE");
  ASSERT_FALSE(path.empty()) << "MORVANE_AUDIO_OUT is not set: run through the test harness";
  DeleteFileA(path.c_str());

  WAVEFORMATEX fmt = {};
  fmt.wFormatTag = WAVE_FORMAT_PCM;
  fmt.nChannels = 2;
  fmt.nSamplesPerSec = rate;
  fmt.wBitsPerSample = 16;
  fmt.nBlockAlign = 4;
  fmt.nAvgBytesPerSec = rate * 4;
  HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HWAVEOUT out = nullptr;
  ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &fmt, reinterpret_cast<DWORD_PTR>(done), 0, CALLBACK_EVENT),
            MMSYSERR_NOERROR);
  std::vector<short> pcm(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i)
    pcm[2 * i] = pcm[2 * i + 1] = static_cast<short>(16384.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * i / rate));
  WAVEHDR hdr = {};
  hdr.lpData = reinterpret_cast<LPSTR>(pcm.data());
  hdr.dwBufferLength = static_cast<DWORD>(pcm.size() * sizeof(short));
  ASSERT_EQ(waveOutPrepareHeader(out, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(out, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  for (int i = 0; i < 200 && !(hdr.dwFlags & WHDR_DONE); ++i) WaitForSingleObject(done, 50);
  EXPECT_TRUE(hdr.dwFlags & WHDR_DONE);
  waveOutUnprepareHeader(out, &hdr, sizeof hdr);
  waveOutClose(out);
  CloseHandle(done);

  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr) << path;
  std::vector<short> back(pcm.size());
  size_t got = std::fread(back.data(), sizeof(short), back.size(), f);
  std::fclose(f);
  ASSERT_EQ(got, back.size());
  EXPECT_EQ(back, pcm);  // passed through bit for bit
  std::vector<float> left(frames);
  for (int i = 0; i < frames; ++i) left[i] = back[2 * i] / 32768.0f;
  EXPECT_NEAR(signalPeakFrequency(left, rate), 440.0, 0.5);
}

// A driver plays silence where the sound came late (a busy machine): two blocks' dropouts in a second
// of 440 Hz (as a run beside 96 busy loops had them) move the spectral peak over the whole second by more
// than a hertz; the longest stretch without one measures true.
TEST(AudioFile, ADropoutIsLeftOutOfTheMeasuredStretch) {
  const int rate = 48000, block = 480;
  std::vector<float> played;
  for (int i = 0; static_cast<int>(played.size()) < rate; ++i) {
    if (i == 24000 || i == 34000) played.insert(played.end(), block, 0.0f);
    played.push_back(0.5f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 440.0 * i / rate + 0.3)));
  }
  played.resize(rate);
  EXPECT_GT(std::fabs(signalPeakFrequency(played, rate) - 440.0), 1.0) << "the dropouts no longer show";
  size_t start = 99;
  const size_t length = signalLongestUnbroken(played.data(), played.size(), &start);
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(length, 24000u);
  EXPECT_NEAR(signalPeakFrequency(played.data() + start, length, rate), 440.0, 0.5);
  // Leading silence is no part of it, nor is it a dropout.
  std::vector<float> late(1000, 0.0f);
  late.insert(late.end(), played.begin(), played.begin() + 24000);
  EXPECT_EQ(signalLongestUnbroken(late.data(), late.size(), &start), 24000u);
  EXPECT_EQ(start, 1000u);
}
