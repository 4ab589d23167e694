#!/usr/bin/env bash
# The x87 check of the render (scripts/check-x87.py) over a small i686 program built here as the build
# compiles its sound code (-O2 -msse2 -mfpmath=sse), laid out as the program's render is: a driver's
# loop, which hands each block through the device's callback pointer to the block callback, which runs
# the MIDI clock and then the host's callback, which converts the rate (an interpolator, a kernel of a
# constant table that an installer names), reads MIDI through its own object and calls the client's
# callback through the client pointer;
# an engine render that calls a routine table filled at start-up and a constant one, a kernel passed
# down, handlers installed in the engine's record from outside the render, a function of the preset's
# folder, and functions beside the render that it does not run. Its sources carry names of the tree's
# files, so that the program's symbols place them there. Absolute values and 64-bit conversions on the
# render are named, each by function and instruction, whichever way the render reaches them (from
# any entry); return values in st(0) and functions off the render pass; a call of the C library's fmodf
# (x87 code) fails, named with its caller; the count read is held; a call through a pointer, a folder's files or a line
# that the render's description gets wrong fails; a program without the callbacks is read from the
# engine's render, not held to the description; a program without symbols fails. The tree's own
# description names the sound core's folders. Writes Google Test style results to $1 when given; works
# in $2 (a build folder; build by default).
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/scripts/testLib.sh
root=$PWD
results=${1:+$(realpath -m -- "$1")}
work=$(cd "${2:-build}" && pwd)/x87check-test
rm -rf "$work"; mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"

cat >fixture.h <<'END'
#pragma once
#include <cstdint>
struct Engine {
  double lane[8];
  int type;
  void (*handlers[2])(Engine*, int);
};
typedef void (*OscRoutine)(Engine*);
extern OscRoutine OscRenderTable[2];
void oscInstall();
void oscRenderAll(Engine*);
void oscRenderFm(Engine*);
void singleRender(Engine*);
void filterRenderAll(Engine*);
void filterRenderNone(Engine*);
void filterRunLanes(Engine*, void (*kernel)(Engine*, double*));
void ladderRender(Engine*);
void setHandlers(Engine*);
void midiDispatchDue(Engine*, int status);
void midiOnNoteOn(Engine*, int);
void midiOnNoteOff(Engine*, int);
void sampleSetPosition(Engine*, double);
double fromWhole(std::int64_t);
double halfOf(double);
double twiceHalfOf(double);
void engineRender(Engine*);
double formatValue(double);
extern const double kLevels[2];
// The audio host: its callback converts the rate and calls the client's through the client pointer.
class AudioHostClient {
 public:
  virtual void process(float** in, float** out, int nIn, int nOut, int frames) = 0;
};
typedef void (*DSPKernel)(const float*, float*, int);
DSPKernel dspKernel(int num, int den);
class SampleRateConverter {
 public:
  void setRates(int num, int den);
  void process(const float* in, float* out, int frames);
  DSPKernel kernel;
};
class AudioEngine {
 public:
  virtual bool readMidiEvent(int offset) = 0;
  void process(float** in, float** out, int nIn, int nOut, int frames);
  void convertPiece(float** in, float** out, int frames);
  AudioHostClient* clientPointer;
  SampleRateConverter converter;
  double ratio;
  float state[6];
};
struct AudioBlock {
  float** in;
  float** out;
  int frames;
};
class MidiClockTempo {
 public:
  void clock(int offset);
  double tempo;
};
class AudioManager : public AudioEngine {
 public:
  bool readMidiEvent(int offset) override;
  void runBlock(AudioBlock* block);
  long long blockTime;
  double rate;
  MidiClockTempo midiClock;
};
void dspInterpolate(const float* in, float* out, int outFrames, int inFrames, double step, float* state);
// The device layer: a driver's loop hands each block to the block callback through the device's
// callback pointer; the block callback runs the MIDI clock over the block, then the host's callback.
class MmeDevice {
 public:
  void workerRun();
  void (*callback)(AudioBlock*, void* user);
  void* user;
  AudioBlock block;
};
void abAudioCallback(AudioBlock* block, void* user);
// A driver's timer: a system callback (stdcall: its symbol carries the bytes of its arguments).
class DirectSoundDevice {
 public:
  static void __attribute__((stdcall)) timerProc(unsigned id, unsigned message, MmeDevice* device);
};
// Each function stays itself: no inlining, and no copy of a caller that calls its pointer directly.
#define ROUTINE __attribute__((noipa))
END
# The audio client's callback, and main (off the render): the start-up installs the routines, hands
# the client to the host and the block callback to the device, whose loop then runs.
cat >audioClient.cpp <<'END'
#include "fixture.h"
class AudioClient : public AudioHostClient {
 public:
  void process(float** in, float** out, int nIn, int nOut, int frames) override;
  Engine* engine;
};
ROUTINE void AudioClient::process(float**, float**, int, int, int) { engineRender(engine); }
int main(int argc, char**) {
  static Engine engine;
  oscInstall();
  setHandlers(&engine);
  AudioClient client;
  client.engine = &engine;
  static AudioManager host;
  host.clientPointer = &client;
  host.converter.setRates(argc, 1);
  static MmeDevice device;
  device.callback = abAudioCallback;
  device.user = &host;
  device.workerRun();
  return static_cast<int>(formatValue(argc) + engine.lane[0]);
}
END
# The driver's loop, the block callback and the MIDI clock it runs.
cat >ABMmeDevice.cpp <<'END'
#include "fixture.h"
ROUTINE void MmeDevice::workerRun() { callback(&block, user); }
END
cat >ABDirectSoundDevice.cpp <<'END'
#include "fixture.h"
ROUTINE void __attribute__((stdcall)) DirectSoundDevice::timerProc(unsigned, unsigned, MmeDevice* device) {
  device->callback(&device->block, device->user);
}
END
cat >ABBlockCallback.cpp <<'END'
#include "fixture.h"
ROUTINE void abAudioCallback(AudioBlock* block, void* user) { static_cast<AudioManager*>(user)->runBlock(block); }
ROUTINE void AudioManager::runBlock(AudioBlock* block) {
  midiClock.clock(block->frames);
  process(block->in, block->out, 1, 1, block->frames);
}
END
cat >ABMidiClock.cpp <<'END'
#include <cmath>
#include "fixture.h"
ROUTINE void MidiClockTempo::clock(int offset) {
#ifdef PLANT
  tempo = std::fabs(tempo - offset) < 1e-9 ? 0.0 : tempo * 0.99;
#else
  tempo = tempo - offset < 1e-9 && tempo - offset > -1e-9 ? 0.0 : tempo * 0.99;
#endif
}
END
# The host's callback: MIDI read through the host's own object, the rate converted around the client's
# callback.
cat >ABAudioEngine.cpp <<'END'
#include "fixture.h"
ROUTINE void AudioEngine::process(float** in, float** out, int, int, int frames) {
  if (readMidiEvent(frames)) convertPiece(in, out, frames);
}
END
cat >ABConvertedPath.cpp <<'END'
#include "fixture.h"
ROUTINE void AudioEngine::convertPiece(float** in, float** out, int frames) {
  dspInterpolate(in[0], out[0], frames, frames, ratio, state);
  converter.process(in[0], out[0], frames);
  clientPointer->process(in, out, 1, 1, frames);
}
END
cat >ABMidiInput.cpp <<'END'
#include "fixture.h"
ROUTINE bool AudioManager::readMidiEvent(int offset) {
#ifdef PLANT
  return rate * static_cast<double>(blockTime) > offset;
#else
  return rate * static_cast<double>(static_cast<int>(blockTime)) > offset;
#endif
}
END
cat >CubicInterpolator.cpp <<'END'
#include "fixture.h"
ROUTINE void dspInterpolate(const float* in, float* out, int outFrames, int, double step, float*) {
  double p = 0.0;
  for (int k = 0; k < outFrames; ++k) {
    p += step;
#ifdef PLANT
    const long long i = static_cast<long long>(p);
#else
    const int i = static_cast<int>(p);
#endif
    out[k] = in[i] * static_cast<float>(p - static_cast<double>(i));
  }
}
END
# The converter's kernels: a constant table that the installer (dspKernel) names, kept in the
# converter's record.
cat >DSPKernels.cpp <<'END'
#include "fixture.h"
ROUTINE static void copyKernel(const float* in, float* out, int frames) {
  for (int k = 0; k < frames; ++k) out[k] = in[k];
}
ROUTINE static void halfKernel(const float* in, float* out, int frames) {
  for (int k = 0; k < frames; ++k)
#ifdef PLANT
    out[k] = static_cast<float>(static_cast<long long>(in[2 * k]));
#else
    out[k] = static_cast<float>(static_cast<int>(in[2 * k]));
#endif
}
struct KernelEntry {
  int num, den;
  DSPKernel kernel;
};
const KernelEntry kernels[] = {{1, 1, copyKernel}, {2, 1, halfKernel}, {1, 2, copyKernel}, {3, 1, copyKernel}};
ROUTINE DSPKernel dspKernel(int num, int den) {
  const KernelEntry& e = kernels[(num + den) & 3];
  return e.num == num && e.den == den ? e.kernel : nullptr;
}
END
cat >SampleRateConverter.cpp <<'END'
#include "fixture.h"
ROUTINE void SampleRateConverter::setRates(int num, int den) { kernel = dspKernel(num, den); }
ROUTINE void SampleRateConverter::process(const float* in, float* out, int frames) { kernel(in, out, frames); }
END
# A program without the callback: its main calls the engine's render.
cat >benchMain.cpp <<'END'
#include "fixture.h"
int main(int argc, char**) {
  static Engine engine;
  engine.type = argc;
  oscInstall();
  setHandlers(&engine);
  engineRender(&engine);
  return static_cast<int>(engine.lane[0]);
}
END
cat >engineRender.cpp <<'END'
#include "fixture.h"
// Return values: loaded into st(0) on the way out, stored by the caller.
ROUTINE double halfOf(double x) { return x * 0.5; }
ROUTINE double twiceHalfOf(double x) { return halfOf(x) * 4.0; }
// A constant in read-only data, which a function off the render names too.
extern const double kLevels[2] = {0.5, 0.25};
ROUTINE void engineRender(Engine* e) {
  oscRenderAll(e);
  filterRenderAll(e);
  midiDispatchDue(e, e->type);
  sampleSetPosition(e, e->lane[1]);
  e->lane[2] = twiceHalfOf(e->lane[2]) * kLevels[e->type & 1] + fromWhole(e->type);
}
END
# A table filled at start-up, called through by the render.
cat >oscFrame.cpp <<'END'
#include "fixture.h"
OscRoutine OscRenderTable[2];
ROUTINE void oscInstall() {
  OscRenderTable[0] = oscRenderFm;
  OscRenderTable[1] = singleRender;
}
ROUTINE void oscRenderAll(Engine* e) { OscRenderTable[e->type & 1](e); }
END
cat >oscFm.cpp <<'END'
#include <cmath>
#include "fixture.h"
ROUTINE void oscRenderFm(Engine* e) {
#ifdef PLANT
  e->lane[3] = fmodf(static_cast<float>(e->lane[3]), 0.25f);
#else
  e->lane[3] = static_cast<float>(e->lane[3]) * 0.25f;
#endif
}
END
# PLANT: the x87 forms (a double to a 64-bit integer and back, an absolute value of a double in memory,
# above a call of the C library's fmodf); without it the same functions computed without them.
cat >oscSingle.cpp <<'END'
#include <cstdint>
#include "fixture.h"
ROUTINE void singleRender(Engine* e) {
#ifdef PLANT
  e->lane[4] = static_cast<double>(static_cast<std::int64_t>(e->lane[4]) & 7);
#else
  e->lane[4] = static_cast<double>(static_cast<std::int32_t>(e->lane[4]) & 7);
#endif
}
END
# A constant table in the program's data, and a kernel passed down.
cat >filterModule.cpp <<'END'
#include "fixture.h"
ROUTINE void filterRenderNone(Engine*) {}
static void (*const filterTable[2])(Engine*) = {filterRenderNone, ladderRender};
ROUTINE void filterRenderAll(Engine* e) { filterTable[(e->type >> 1) & 1](e); }
ROUTINE void filterRunLanes(Engine* e, void (*kernel)(Engine*, double*)) { kernel(e, e->lane); }
END
cat >ladder.cpp <<'END'
#include <cmath>
#include "fixture.h"
ROUTINE static void ladderKernel(Engine*, double* v) {
  double s = 0.0;
  for (int i = 0; i < 8; ++i)
#ifdef PLANT
    s += std::fabs(v[i]) < 1e-30 ? 0.0 : v[i];
#else
    s += v[i] < 1e-30 && v[i] > -1e-30 ? 0.0 : v[i];
#endif
  v[5] = s;
}
ROUTINE void ladderRender(Engine* e) { filterRunLanes(e, ladderKernel); }
END
# Handlers kept in the engine's record, installed from outside the render.
cat >midiQueue.cpp <<'END'
#include "fixture.h"
ROUTINE void setHandlers(Engine* e) {
  e->handlers[0] = midiOnNoteOff;
  e->handlers[1] = midiOnNoteOn;
}
ROUTINE void midiDispatchDue(Engine* e, int status) { e->handlers[status & 1](e, status); }
END
cat >midiHandlers.cpp <<'END'
#include <cstdint>
#include "fixture.h"
ROUTINE void midiOnNoteOff(Engine* e, int) { e->lane[6] = 0.0; }
ROUTINE void midiOnNoteOn(Engine* e, int status) {
#ifdef PLANT
  e->lane[6] = static_cast<double>(static_cast<std::int64_t>(e->lane[6] * status));
#else
  e->lane[6] = static_cast<double>(static_cast<std::int32_t>(e->lane[6] * status));
#endif
}
END
# The preset's folder: outside the sound core's folders, on the render.
cat >sample.cpp <<'END'
#include <cmath>
#include "fixture.h"
ROUTINE void sampleSetPosition(Engine* e, double position) {
#ifdef PLANT
  if (std::fabs(position) < 1e-300) position = 0.0;
#else
  if (position < 1e-300 && position > -1e-300) position = 0.0;
#endif
  e->lane[7] = position;
}
END
# A name of 15 characters, which the symbol table shows cut to 14.
cat >surroundPan.cpp <<'END'
#include <cstdint>
#include "fixture.h"
ROUTINE double fromWhole(std::int64_t v) {
#ifdef PLANT
  return static_cast<double>(v) * 0.25;
#else
  return static_cast<double>(static_cast<std::int32_t>(v)) * 0.25;
#endif
}
END
# The sound core's folder, off the render: its x87 code is not the render's.
cat >valueFormat.cpp <<'END'
#include <cstdint>
#include "fixture.h"
ROUTINE double formatValue(double x) { return static_cast<double>(static_cast<std::int64_t>(x)); }
// It names the render's constant and takes a routine's address: read-only data is no table it installs.
ROUTINE double (*levelFormat(int i))(double) { return kLevels[i & 1] > 0.3 ? formatValue : nullptr; }
END
cat >render.txt <<'END'
entry MmeDevice::workerRun
entry DirectSoundDevice::timerProc
entry abAudioCallback
entry AudioManager::runBlock
entry MidiClockTempo::clock
entry AudioClient::process
engine engineRender
calls MmeDevice::workerRun: host abAudioCallback
calls DirectSoundDevice::timerProc: host abAudioCallback
calls AudioEngine::process: host AudioManager::readMidiEvent
calls AudioEngine::convertPiece: host AudioClient::process
calls SampleRateConverter::process: dspKernel
calls oscRenderAll: table
calls filterRenderAll: table
calls filterRunLanes: passed
calls midiDispatchDue: setHandlers
file ab/src/ABAudioEngine.cpp
file ab/src/ABBlockCallback.cpp
file ab/src/ABConvertedPath.cpp
file ab/src/ABDirectSoundDevice.cpp
file ab/src/ABMidiClock.cpp
file ab/src/ABMidiInput.cpp
file ab/src/ABMmeDevice.cpp
file dsp/src/CubicInterpolator.cpp
file dsp/src/DSPKernels.cpp
file dsp/src/SampleRateConverter.cpp
file source/app/audioClient.cpp
file source/engine/engineRender.cpp
file source/engine/midiHandlers.cpp
file source/engine/midiQueue.cpp
file source/engine/surroundPan.cpp
file source/modules/filterModule.cpp
file source/modules/ladder.cpp
file source/oscillators/oscFm.cpp
file source/oscillators/oscFrame.cpp
file source/oscillators/oscSingle.cpp
file source/preset/sample.cpp
END
# described NAME SED: the description edited (a line dropped, changed or added) as NAME.txt
described() { sed "$2" render.txt >"$1.txt"; }
described undescribedCall '/^calls midiDispatchDue/d'
described noModules '/^file source\/modules\//d'
described noOscillators '/^file source\/oscillators\//d'
described offRender '$a file source/engine/valueFormat.cpp'
described wrong 's/^calls filterRunLanes: passed/calls filterRunLanes: table/; s/: setHandlers$/: setHandlersGone/
  s/AudioManager::readMidiEvent$/AudioManager::readGone/; $a calls engineRender: table\nengine engineGone\nentry AudioGone::process'

# objects FOLDER FLAGS...: the program's objects, compiled as the build compiles the sound code (each
# file beside the others)
render=(engineRender oscFrame oscFm oscSingle filterModule ladder midiQueue midiHandlers sample surroundPan valueFormat)
host=(ABMmeDevice ABDirectSoundDevice ABBlockCallback ABMidiClock ABAudioEngine ABConvertedPath ABMidiInput CubicInterpolator DSPKernels
      SampleRateConverter)
objects() {
  local folder=$1 s jobs=() ok=1
  shift
  mkdir -p "$folder"
  for s in audioClient benchMain "${render[@]}" "${host[@]}"; do
    i686-w64-mingw32-g++-posix -O2 -msse2 -mfpmath=sse "$@" -c "$s.cpp" -o "$folder/$s.o" & jobs+=($!)
  done
  for s in "${jobs[@]}"; do wait "$s" || ok=0; done
  ((ok))
}
link() {   # link PROGRAM FOLDER MAIN [FLAG...]: the program of MAIN's object and the render's in FOLDER
  local o=("$2/$3.o") s
  for s in "${render[@]}"; do o+=("$2/$s.o"); done
  [ "$3" = benchMain ] || for s in "${host[@]}"; do o+=("$2/$s.o"); done
  i686-w64-mingw32-g++-posix -static "${@:4}" "${o[@]}" -o "$1"
}
built=1
objects planted -DPLANT && objects clean || built=0
((built)) && { link planted.exe planted audioClient && link clean.exe clean audioClient &&
  link bench.exe planted benchMain && link stripped.exe planted audioClient -s || built=0; }
verdict TheFixturesBuildWithTheI686Compiler "$built" "a compile or link failed (its output above)"
((built)) || { write_results "$results" x87Check X87Check; exit; }

python=$(python3 -c 'import sys; print(sys.executable)')
# check ARGS...: the check's output over ARGS (and its status), run once for each ARGS
check() {
  local key
  key=runs/$(printf '%s_' "$@" | tr -c 'a-zA-Z0-9_.\n' _)
  mkdir -p runs
  [ -f "$key" ] || { "$python" "$root/scripts/check-x87.py" "$@" >"$key" 2>&1; echo $? >"$key.status"; }
  cat "$key"
  return "$(cat "$key.status")"
}
# run NAME RC ARGS... -- WANT...: the check over ARGS (testLib.sh's checked_run), each WANT an extended
# pattern, case as written
want_grep=(-E)
run() { checked_run "$@"; }
planted=(--render render.txt planted.exe)
fn='[0-9a-f]+'

# The drivers' entries (a timer of the system's, stdcall, among them): the block callback they reach
# through the device's callback pointer, and the MIDI clock that runs there, above the host's callback.
run TheDriversEntriesAndTheMidiClockTheirBlockCallbackRunsAreRead 1 "${planted[@]}" -- \
  "^planted\.exe: MidiClockTempo::clock\(int\) \(ABMidiClock\.cpp\): $fn: fabs$" '!is not in the program'
# A constant in read-only data that the render reads is no routine table: a function off the render
# that names it and takes a routine's address installs nothing there.
run AFunctionBesideTheRendersReadOnlyConstantIsNotRead 0 --render render.txt clean.exe -- '!formatValue' '!valueFormat\.cpp'
# The host's callback: what it reaches by calls, by a routine of its own object that the description
# names, and by a kernel of the table its installer names, none of which the client's callback reaches.
run TheHostsCallbackIsReadWhereverItLeads 1 "${planted[@]}" -- \
  "^planted\.exe: dspInterpolate\(float const\*, float\*, int, int, double, float\*\) \(CubicInterpolator\.cpp\): $fn: fistpll " \
  "^planted\.exe: dspInterpolate\(.*\) \(CubicInterpolator\.cpp\): $fn: fildll " \
  "^planted\.exe: AudioManager::readMidiEvent\(int\) \(ABMidiInput\.cpp\): $fn: fildll " \
  "^planted\.exe: halfKernel\(float const\*, float\*, int\) \(DSPKernels\.cpp\): $fn: fistpll " '!copyKernel'
run ARoutineOfATableFilledAtStartUpIsRead 1 "${planted[@]}" -- \
  "^planted\.exe: singleRender\(Engine\*\) \(oscSingle\.cpp\): $fn: fnstcw " \
  "^planted\.exe: singleRender\(Engine\*\) \(oscSingle\.cpp\): $fn: fistpll "
run ARoutineOfAConstantTableAndTheKernelItPassesAreRead 1 "${planted[@]}" -- \
  "^planted\.exe: ladderKernel\(Engine\*, double\*\) \(ladder\.cpp\): $fn: fabs$"
run AHandlerInstalledInTheEnginesRecordIsRead 1 "${planted[@]}" -- \
  "^planted\.exe: midiOnNoteOn\(Engine\*, int\) \(midiHandlers\.cpp\): $fn: fldcw "
run ARenderFunctionOutsideTheSoundCoresFoldersIsRead 1 "${planted[@]}" -- \
  "^planted\.exe: sampleSetPosition\(Engine\*, double\) \(sample\.cpp\): $fn: fabs$"
run AFileWhoseNameIsShownCutShortIsFound 1 "${planted[@]}" -- \
  "^planted\.exe: fromWhole\(long long\) \(surroundPan\.cpp\): $fn: fildll "
run ACallOfACLibraryRoutineThatRunsX87CodeFails 1 "${planted[@]}" -- \
  "^planted\.exe: oscRenderFm\(Engine\*\) \(oscFm\.cpp\): calls the C library's fmodf, x87 code \(1 call\)$"
run ReturnValuesInSt0AndFunctionsOffTheRenderPass 1 "${planted[@]}" -- \
  '^x87 code on the sound path: planted\.exe: 26 faults in 29 functions from 21 source files' \
  '!halfOf' '!twiceHalfOf' '!formatValue' '!oscInstall' '!setHandlers' '!main'
run CleanCodeOnTheRenderPassesWithTheCountItRead 0 --render render.txt clean.exe -- \
  '^x87 code on the sound path: clean\.exe: none in 29 functions from 21 source files \([1-9][0-9]* loads and stores' \
  '!fmodf'
run ACallThroughAPointerThatTheDescriptionDoesNotNameFails 1 --render undescribedCall.txt clean.exe -- \
  "^clean\.exe: midiDispatchDue\(Engine\*, int\) \(midiQueue\.cpp\): $fn: a call through a pointer that the" \
  '^clean\.exe: the render no longer reaches source/engine/midiHandlers\.cpp, which the description names$'
# A folder dropped from what decides the functions: the render still reaches it.
for folder in modules oscillators; do
  [ "$folder" = modules ] && files=(filterModule ladder) || files=(oscFm oscFrame oscSingle)
  wants=()
  for f in "${files[@]}"; do
    wants+=("^clean\.exe: the render reaches source/$folder/$f\.cpp, which the description does not name$")
  done
  run "TheFilesOfSource_${folder}DroppedFromTheDescriptionFail" 1 --render "no${folder^}.txt" clean.exe -- "${wants[@]}"
done
run AFileTheRenderDoesNotReachFails 1 --render offRender.txt clean.exe -- \
  '^clean\.exe: the render no longer reaches source/engine/valueFormat\.cpp, which the description names$'
run EveryLineOfTheDescriptionIsHeld 1 --render wrong.txt clean.exe -- \
  '^clean\.exe: filterRunLanes\(.*\) \(filterModule\.cpp\): names no routine table' \
  '^clean\.exe: setHandlersGone, the installer described for midiDispatchDue, is not in the program$' \
  '^clean\.exe: the render makes no call through a pointer in engineRender, which the description names$' \
  '^clean\.exe: the audio callback does not call engineGone, which the description names$' \
  '^clean\.exe: AudioManager::readGone, the routine described for AudioEngine::process, is not in the program$' \
  '^clean\.exe: AudioGone::process, an entry the description names, is not in the program$'
run AProgramWithoutTheCallbackIsReadFromTheEngine 1 --render render.txt bench.exe -- \
  "^bench\.exe: ladderKernel\(Engine\*, double\*\) \(ladder\.cpp\): $fn: fabs$" \
  '^x87 code on the sound path: bench\.exe: 14 faults in 16 functions from 10 source files' '!the render reaches'
run AProgramWithoutTheCallbackIsNotHeldToTheDescription 1 --render wrong.txt bench.exe -- \
  '^x87 code on the sound path: bench\.exe: ' '!setHandlersGone' '!engineGone' '!the render makes no call'
run AProgramWithoutSymbolsFails 1 --render render.txt stripped.exe -- "neither the audio thread's entries"
run AMissingProgramIsAUsageError 2 --render render.txt missing.exe -- "missing.exe: no such program"

# The tree's description: every file it names is in the tree, and it names files of each folder of the
# sound core.
description=$root/tests/render/x87Render.txt
missing=$(sed -n 's/^file //p' "$description" | while read -r f; do [ -f "$root/$f" ] || echo "$f"; done)
folders=$(for folder in engine oscillators modules audioPath; do
  grep -q "^file source/$folder/" "$description" || echo "source/$folder"; done)
verdict TheTreesDescriptionNamesFilesOfEachFolderOfTheSoundCore $([ -z "$missing$folders" ] && echo 1 || echo 0) \
  "$description: files not in the tree: ${missing:-none}; folders of which it names no file: ${folders:-none}"

write_results "$results" x87Check X87Check
