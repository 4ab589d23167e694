// The run's time factor: ctest hands every test the factor of its run (scripts/time-factor.sh) in
// MORVANE_TIMEOUT_SCALE. A wait for something a busy machine slows (a child process, another thread, a
// window's messages) is bounded by its quiet length times the factor, so that it fails a hang, never a
// slow machine. Waits that a test expects to run out in full are not scaled.
#pragma once

// The factor: a whole number from 1 to 99, 1 when the variable is unset or holds anything else.
int testTimeFactor();
// ms times the factor.
unsigned long testScaledMs(unsigned long ms);

// Whether the program runs under an emulator (the i686 programs under QEMU where the machine cannot run
// 32-bit programs: scripts/i686-emulated.sh sets MORVANE_EMULATED_CLOCK=1). Its clock then measures the
// emulator, no machine: every expectation on how long something takes, or on what a stream fed in real
// time holds (a tone's pitch in the sound Wine's mixer wrote), goes through MORVANE_EXPECT_TIME, which
// leaves it to the machines that run the program natively; the case's other checks stand.
bool testClockIsEmulated();
// MORVANE_EXPECT_TIME(EXPECT_LT(cpuMs, 50.0)) << "...";
#define MORVANE_EXPECT_TIME(expectation) \
  if (testClockIsEmulated()) {           \
  } else                                 \
    expectation
