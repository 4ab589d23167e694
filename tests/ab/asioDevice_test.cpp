// The ASIO driver list, host and device against the fake driver injected into the list (no COM, no
// registry): buffers, handlers, conversions of every sample type, properties and hostile drivers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "ABAsioDevice.h"
#include "ABAsioDriverList.h"
#include "ABDeviceErrors.h"
#include "ABMmeDevice.h"  // AudioPortEntry
#include "asio/asioScenarios.h"
#include "asio/fakeAsioDriver.h"
#include "support/timeFactor.h"

namespace {

// Entry factory for the driver list. The context is the FakeAsioState the new driver reports to.
HRESULT makeFake(void* context, IAsioDriver** out) {
  *out = fakeAsioCreate(static_cast<FakeAsioState*>(context), kFakeAsioClsid);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT failToMake(void*, IAsioDriver** out) {
  *out = nullptr;
  // Always fails, so loading this entry goes down the list's failure path.
  return E_ACCESSDENIED;  // what a missing server file gives under Wine
}

// Atomics, because the device may call these from the driver's thread.
class CountingClient : public AudioDeviceClient {
 public:
  void sampleRateDidChange(int rate) override { lastRate.store(rate); }
  void requestReset() override { resets.fetch_add(1); }
  std::atomic<int> lastRate{0};
  std::atomic<int> resets{0};
};

class AsioInjected : public testing::Test {
 protected:
  // Each test gets a fresh state, a list holding only the fake, and a device that names that
  // entry.
  void SetUp() override {
    fake.reset(new FakeAsioState());
    fakeAsioReset(fake.get());
    list.reset(new AsioDriverList);
    list->addEntry("Fake ASIO", &makeFake, fake.get());
    device.reset(new AsioDevice(list.get(), "Fake ASIO", nullptr));
  }
  void TearDown() override {
    // The device goes before the list; only after both are gone must every driver object have been
    // released.
    device.reset();
    list.reset();
    EXPECT_EQ(fake->record.liveObjects.load(), 0) << "every driver object released";
  }

  std::unique_ptr<FakeAsioState> fake;
  std::unique_ptr<AsioDriverList> list;
  std::unique_ptr<AsioDevice> device;
};

}  // namespace

// The 32-byte buffer holds 31 characters: the first 28 of a long name plus "..." make exactly 31.
// A 200-byte buffer still gets at most 127 characters.
TEST(AsioDriverList, NamesAreCutToTheBufferWithDots) {
  AsioDriverList list;
  list.addEntry("Short", &failToMake, nullptr);
  list.addEntry("A driver name that is longer than thirty-one characters", &failToMake, nullptr);
  list.addEntry(std::string(300, 'x').c_str(), &failToMake, nullptr);
  char name[32];
  EXPECT_EQ(list.name(0, name, 32), ASIO_LIST_OK);
  EXPECT_STREQ(name, "Short");
  EXPECT_EQ(list.name(1, name, 32), ASIO_LIST_OK);
  EXPECT_STREQ(name, "A driver name that is longer...");
  EXPECT_EQ(std::strlen(name), 31u);
  char big[200];
  EXPECT_EQ(list.name(2, big, sizeof big), ASIO_LIST_OK);
  EXPECT_EQ(std::strlen(big), 127u) << "display names hold 127 characters";
  EXPECT_EQ(list.name(3, name, 32), ASIO_LIST_NO_DRIVER);
  EXPECT_EQ(list.name(-1, name, 32), ASIO_LIST_NO_DRIVER);
  EXPECT_EQ(list.name(0, nullptr, 32), ASIO_LIST_BAD_PARAMETER);
  // The failing factory's error comes back as ASIO_ERR_NOT_PRESENT; an index past the end is
  // NO_DRIVER instead.
  EXPECT_EQ(list.openEntry(0), ASIO_ERR_NOT_PRESENT);
  EXPECT_EQ(list.openEntry(9), ASIO_LIST_NO_DRIVER);
}

TEST(AsioDriverList, AFailingLoadBringsThePreviousDriverBack) {
  // The state is on the heap, so it outlives the list and its liveObjects can be read after the
  // list is destroyed.
  FakeAsioState* fake = new FakeAsioState();
  fakeAsioReset(fake);
  {
    AsioDriverList list;
    list.addEntry("Good", &makeFake, fake);
    list.addEntry("Broken", &failToMake, nullptr);
    ASSERT_TRUE(list.loadDriver("Good"));
    EXPECT_EQ(list.currentIndex(), 0);
    // Opening the entry already loaded is refused rather than reloaded.
    EXPECT_EQ(list.openEntry(0), ASIO_LIST_ALREADY_OPEN);
    // The broken load fails, and the earlier driver is current again, with exactly one live
    // object.
    EXPECT_FALSE(list.loadDriver("Broken"));
    EXPECT_EQ(list.currentIndex(), 0);
    EXPECT_NE(AsioDriverList::driver(), nullptr);
    EXPECT_EQ(fake->record.liveObjects.load(), 1);
    EXPECT_FALSE(list.loadDriver("Nobody"));
    EXPECT_EQ(list.currentIndex(), 0) << "an unknown name changes nothing";
  }
  // Destroying the list unloads the driver and releases its object.
  EXPECT_EQ(AsioDriverList::driver(), nullptr);
  EXPECT_EQ(fake->record.liveObjects.load(), 0);
  delete fake;
}

TEST_F(AsioInjected, EverySampleTypeReachesTheDriverSampleExact) {
  for (int32_t type : {ASIO_INT16_LE, ASIO_INT24_LE, ASIO_INT32_LE, ASIO_FLOAT32_LE, ASIO_FLOAT64_LE, ASIO_INT16_BE,
                       ASIO_INT24_BE, ASIO_INT32_BE, ASIO_FLOAT32_BE, ASIO_FLOAT64_BE}) {
    // Reset per type, so no type inherits another's configuration.
    fakeAsioReset(fake.get());
    checkSineReachesDriver(device.get(), fake.get(), type);
  }
}

TEST_F(AsioInjected, StereoPairRule) { checkStereoPair(device.get(), fake.get()); }

TEST_F(AsioInjected, EnableAudioPortActsAtTheNextSwitch) { checkEnableAtNextSwitch(device.get(), fake.get()); }

TEST_F(AsioInjected, ControlPanelOfARunningDeviceLeavesItRunning) {
  checkControlPanelKeepsRunning(device.get(), fake.get());
}

TEST_F(AsioInjected, StartStopCyclesNeverDisposeBuffersUnderACallback) {
  // 300 start/stop cycles.
  checkStartStopCycles(device.get(), fake.get(), 300);
}

TEST_F(AsioInjected, ResetRequestFromTheDriverThreadReachesTheClient) {
  CountingClient client;
  device->setClient(&client);
  // The fake asks for a reset on the fifth switch of a run, so exactly one request is expected.
  fake->config.resetAfterBuffers = 5;
  ASSERT_EQ(device->open(true), AB_OK);
  ASSERT_EQ(device->start(true), AB_OK);
  EXPECT_TRUE(waitFor([&] { return client.resets.load() == 1; }));
  device->start(false);
  EXPECT_EQ(fake->record.resetRequests.load(), 1);
}

TEST_F(AsioInjected, InputMonitorAndTimeInformation) {
  // With these flags the fake sends the input-monitor message at createBuffers and calls the
  // time-info form of the switch.
  fake->config.askInputMonitor = 1;
  fake->config.useTimeInfo = 1;
  AsioSineClient client;
  client.attach(device.get());
  ASSERT_EQ(device->open(true), AB_OK);
  ASSERT_EQ(device->start(true), AB_OK);  // learns about monitoring at createBuffers
  device->start(false);
  ASSERT_EQ(device->start(true), AB_OK);
  EXPECT_TRUE(waitFor([&] { return client.blocks.load() >= 3; }));
  device->start(false);
  // The device answers through future with input −1 and state 0, as the fake records.
  EXPECT_EQ(fake->record.lastFutureSelector, ASIO_FUTURE_SET_INPUT_MONITOR);
  EXPECT_EQ(fake->record.monitor.input, -1);
  EXPECT_EQ(fake->record.monitor.state, 0);
}

// A driver that cannot list its clock sources: the clock properties say so by the failure's name.
TEST_F(AsioInjected, AFailingClockQueryIsNamedAsSuch) {
  // With the clock query failing, the clock properties report that failure and closing still
  // succeeds.
  fake->config.failClockSources = 1;
  ASSERT_EQ(device->open(true), AB_OK);
  uint32_t size = 0, changeable = 0;
  EXPECT_EQ(device->getPropertyInfo("ClockList", &size, &changeable), AB_ERR_CLOCK_QUERY);
  // 4 bytes of count plus one 132-byte clock entry.
  uint8_t buffer[4 + 132] = {};
  size = sizeof buffer;
  EXPECT_EQ(device->getProperty("ClockList", buffer, &size), AB_ERR_CLOCK_QUERY);
  size = 40;
  EXPECT_EQ(device->getProperty("Clock", buffer, &size), AB_ERR_CLOCK_QUERY);
  EXPECT_EQ(device->open(false), AB_OK);
}

TEST_F(AsioInjected, PropertiesOfAnOpenDevice) {
  // 1 input and 3 outputs give 4 ports of 80 bytes each after a 4-byte count: 4 + 320 = 324.
  fake->config.inputs = 1;
  fake->config.outputs = 3;
  fake->config.clockCount = 3;
  fake->config.currentClock = 2;
  fake->config.outputLatency = 441;
  ASSERT_EQ(device->open(true), AB_OK);
  uint32_t size = 0, changeable = 9;

  // "PortDescription": inputs first, flags and the driver's channel names.
  ASSERT_EQ(device->getPropertyInfo("PortDescription", &size, &changeable), AB_OK);
  EXPECT_EQ(size, 4u + 80u * 4u);
  std::vector<uint8_t> ports(size, 0);
  ASSERT_EQ(device->getProperty("PortDescription", ports.data(), &size), AB_OK);
  uint32_t count;
  std::memcpy(&count, ports.data(), 4);
  EXPECT_EQ(count, 4u);
  const AudioPortEntry* e = reinterpret_cast<const AudioPortEntry*>(ports.data() + 4);
  EXPECT_EQ(e[0].isOutput, 0);
  EXPECT_STREQ(e[0].name, "Fake In 1");
  EXPECT_EQ(e[1].isOutput, 1);
  EXPECT_EQ(e[1].index, 0);
  EXPECT_EQ(e[1].active, 1);
  EXPECT_EQ(e[3].index, 2);
  EXPECT_EQ(e[3].active, 0) << "only the first two outputs start active";
  EXPECT_STREQ(e[3].name, "Fake Out 3");

  // "StreamDescription": the active and enabled channels.
  std::vector<uint8_t> on = portRecords(true, {1}, true, true);
  ASSERT_EQ(device->setProperty("EnableAudioPort", on.data(), static_cast<uint32_t>(on.size())), AB_OK);
  ASSERT_EQ(device->getPropertyInfo("StreamDescription", &size, &changeable), AB_OK);
  // A 28-byte header plus one 16-byte channel record. The checks below show the channel count (1),
  // the frame size (64) and the rate (44100) at the start of the header.
  EXPECT_EQ(size, 28u + 16u);
  std::vector<uint8_t> stream(size, 0xFF);
  ASSERT_EQ(device->getProperty("StreamDescription", stream.data(), &size), AB_OK);
  uint32_t w[6];
  std::memcpy(w, stream.data(), 24);
  EXPECT_EQ(w[0], 1u);
  EXPECT_EQ(w[1], 64u);
  EXPECT_EQ(w[2], 44100u);
  EXPECT_EQ(stream[12], 1);  // output
  EXPECT_EQ(w[4], 0u);       // first listed output
  EXPECT_EQ(w[5], 1u);       // port index

  // Rates, clocks, latency, description.
  ASSERT_EQ(device->getPropertyInfo("SampleRateList", &size, &changeable), AB_OK);
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(changeable, 1u);
  // The first word is the count of rates, followed by the rates themselves.
  int32_t rates[4] = {0};
  ASSERT_EQ(device->getProperty("SampleRateList", rates, &size), AB_OK);
  EXPECT_EQ(rates[0], 2);
  EXPECT_EQ(rates[1], 44100);
  EXPECT_EQ(rates[2], 48000);
  int32_t rate = 48000;
  EXPECT_EQ(device->setProperty("SampleRate", &rate, 4), AB_OK);
  rate = 0;
  size = 4;
  EXPECT_EQ(device->getProperty("SampleRate", &rate, &size), AB_OK);
  EXPECT_EQ(rate, 48000);
  rate = 12345;
  // 12345 is not among the fake's rates, so canSampleRate refuses it.
  EXPECT_NE(device->setProperty("SampleRate", &rate, 4), AB_OK) << "a rate the driver refuses";

  ASSERT_EQ(device->getPropertyInfo("ClockList", &size, &changeable), AB_OK);
  // Each clock entry is 132 bytes, with its index in the first 4 bytes and its name from byte 4.
  // Hence the name of entry i sits at 4 + 132 × i + 4.
  EXPECT_EQ(size, 4u + 3u * 132u);
  EXPECT_EQ(changeable, 1u);
  std::vector<uint8_t> clocks(size, 0xEE);
  ASSERT_EQ(device->getProperty("ClockList", clocks.data(), &size), AB_OK);
  for (uint32_t i = 0; i < 3; ++i) {
    uint32_t n;
    std::memcpy(&n, clocks.data() + 4 + 132 * i, 4);
    EXPECT_EQ(n, i);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(clocks.data() + 8 + 132 * i)), "Clock " + std::to_string(i));
  }
  uint8_t clock[40] = {0};
  size = sizeof clock;
  ASSERT_EQ(device->getProperty("Clock", clock, &size), AB_OK);
  // The current clock's index (2) comes first, and its name starts at byte 4.
  EXPECT_EQ(clock[0], 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(clock + 4), "Clock 2");
  int32_t which = 1;
  EXPECT_EQ(device->setProperty("Clock", &which, 4), AB_OK);
  EXPECT_EQ(fake->record.clockSet, 1);

  int32_t ms = 0;
  size = 4;
  EXPECT_EQ(device->setProperty("SampleRate", &(rate = 44100), 4), AB_OK);
  ASSERT_EQ(device->getProperty("Latency", &ms, &size), AB_OK);
  // 441 frames of output latency at 44100 Hz is 10 ms.
  EXPECT_EQ(ms, 10);
  fake->config.outputLatency = 0;
  ms = 0;
  ASSERT_EQ(device->getProperty("Latency", &ms, &size), AB_OK);
  // A latency of 0 is not taken; the last positive value stays.
  EXPECT_EQ(ms, 10) << "the last positive latency";

  uint32_t description[2] = {9, 9};
  size = 8;
  ASSERT_EQ(device->getProperty("DeviceDescription", description, &size), AB_OK);
  EXPECT_EQ(description[0], 0u);
  EXPECT_EQ(description[1], 1u);
}

TEST_F(AsioInjected, BadPropertyCallsAnswerCodesNotCrashes) {
  uint8_t buffer[512] = {0};
  uint32_t size = 0, changeable = 0;
  // Closed: only the name answers.
  ASSERT_EQ(device->getPropertyInfo("DeviceName", &size, &changeable), AB_OK);
  // "Fake ASIO" is 9 characters plus the terminator.
  EXPECT_EQ(size, 10u);
  size = sizeof buffer;
  EXPECT_EQ(device->getProperty("DeviceName", buffer, &size), AB_OK);
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), "Fake ASIO");
  EXPECT_EQ(size, 10u);
  size = 4;
  // Zeroed first, because with size 4 only the 4 characters are written and the terminator comes
  // from this fill.
  std::memset(buffer, 0, sizeof buffer);
  EXPECT_EQ(device->getProperty("DeviceName", buffer, &size), AB_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), "Fake");
  for (const char* name : {"PortDescription", "StreamDescription", "SampleRateList", "SampleRate", "ClockList", "Clock",
                           "BufferSize", "ControlPanel", "DeviceDescription", "Latency", "EnableAudioPort"}) {
    size = 4;
    EXPECT_EQ(device->getProperty(name, buffer, &size), AB_ERR_NOT_OPEN) << name;
    const int info = device->getPropertyInfo(name, &size, &changeable);
    // Some properties have no info or set form and answer NO_PROPERTY; those that do must say
    // NOT_OPEN.
    if (info != AB_ERR_NO_PROPERTY) {
      EXPECT_EQ(info, AB_ERR_NOT_OPEN) << name;
    }
    const int set = device->setProperty(name, buffer, 4);
    if (set != AB_ERR_NO_PROPERTY) {
      EXPECT_EQ(set, AB_ERR_NOT_OPEN) << name;
    }
  }
  size = 4;
  EXPECT_EQ(device->getProperty("Nonsense", buffer, &size), AB_ERR_NO_PROPERTY);
  EXPECT_EQ(device->setProperty("DeviceName", buffer, 4), AB_ERR_NO_PROPERTY);
  EXPECT_EQ(device->open(false), AB_ERR_NOT_OPEN);
  EXPECT_EQ(device->start(true), AB_ERR_NOT_OPEN);

  // Open, with sizes that do not fit.
  ASSERT_EQ(device->open(true), AB_OK);
  struct Case {
    const char* name;
    uint32_t size;
  } gets[] = {{"StreamDescription", 27},
              {"StreamDescription", 100},
              {"SampleRateList", 4},
              {"SampleRate", 2},
              {"SampleRate", 8},
              {"BufferSize", 3},
              {"Latency", 5},
              {"DeviceDescription", 7},
              {"ClockList", 3},
              {"Clock", 2},
              {"ControlPanel", 0},
              {"PortDescription", 3}};
  for (const Case& c : gets) {
    size = c.size;
    EXPECT_EQ(device->getProperty(c.name, buffer, &size), AB_ERR_NOT_OPEN) << c.name << " " << c.size;
  }
  Case sets[] = {{"SampleRate", 2},       {"SampleRate", 8},       {"Clock", 3},
                 {"PortDescription", 79}, {"PortDescription", 81}, {"EnableAudioPort", 4},
                 {"ActiveAudioPort", 160}};
  for (const Case& c : sets)
    EXPECT_EQ(device->setProperty(c.name, buffer, c.size), AB_ERR_NOT_OPEN) << c.name << " " << c.size;
  // A null value and a negative rate are refused with the same code.
  EXPECT_EQ(device->setProperty("SampleRate", nullptr, 4), AB_ERR_NOT_OPEN);
  int32_t bad = -1;
  EXPECT_EQ(device->setProperty("SampleRate", &bad, 4), AB_ERR_NOT_OPEN);
  // A record list naming channels that do not exist changes nothing.
  std::vector<uint8_t> outside = portRecords(true, {2, 99, -7, 1 << 30}, true, true);
  // Unknown channels, among them negative and huge ones, are ignored and the call still succeeds.
  EXPECT_EQ(device->setProperty("EnableAudioPort", outside.data(), static_cast<uint32_t>(outside.size())), AB_OK);
  EXPECT_EQ(device->setProperty("ActiveAudioPort", outside.data(), static_cast<uint32_t>(outside.size())), AB_OK);
  // The single-entry form asking about a channel that does not exist.
  std::vector<uint8_t> one = portRecords(true, {5}, false, false);
  // The single-entry form reads the channel from the record passed in. The defaults give 2
  // outputs, so output 5 is refused and output 1 is answered.
  size = 80;
  EXPECT_EQ(device->getProperty("PortDescription", one.data(), &size), AB_ERR_NOT_OPEN);
  one = portRecords(true, {1}, false, false);
  EXPECT_EQ(device->getProperty("PortDescription", one.data(), &size), AB_OK);
  EXPECT_EQ(one[4 + 5], 1) << "output 1 is active";
}

namespace {
struct HostileCase {
  const char* what;
  void (*configure)(FakeAsioConfig&);
  // Compared exactly with what open returns, including driver error codes passed through.
  int openResult;   // expected from open
  int startResult;  // expected from start when open succeeds (1: any failure)
};
}  // namespace

TEST_F(AsioInjected, HostileDriversGiveCodesOrSilenceNeverACrash) {
  // Each case bends one answer of the driver. Buffer sizes of 0, −64 and 1,000,000 are refused at
  // open. A failing init becomes NOT_PRESENT. A failing getChannels passes the driver's code on. A
  // failing createBuffers surfaces only at start.
  const HostileCase cases[] = {
      {"no channels",
       [](FakeAsioConfig& c) {
         c.inputs = 0;
         c.outputs = 0;
       },
       AB_OK, AB_OK},
      {"64 channels each way",
       [](FakeAsioConfig& c) {
         c.inputs = 64;
         c.outputs = 64;
       },
       AB_OK, AB_OK},
      {"negative channel counts",
       [](FakeAsioConfig& c) {
         c.inputs = -5;
         c.outputs = -1;
       },
       AB_OK, AB_OK},
      {"buffer size 0", [](FakeAsioConfig& c) { c.bufferSize = 0; }, AB_ERR_NOT_OPEN, 0},
      {"buffer size -64", [](FakeAsioConfig& c) { c.bufferSize = -64; }, AB_ERR_NOT_OPEN, 0},
      {"buffer size 1,000,000", [](FakeAsioConfig& c) { c.bufferSize = 1000000; }, AB_ERR_NOT_OPEN, 0},
      {"unknown sample type",
       [](FakeAsioConfig& c) {
         c.inputType = 99;
         c.outputType = 99;
       },
       AB_OK, AB_OK},
      {"failing init", [](FakeAsioConfig& c) { c.failInit = 1; }, ASIO_ERR_NOT_PRESENT, 0},
      {"failing getChannels", [](FakeAsioConfig& c) { c.failGetChannels = 1; }, ASIO_ERR_HARDWARE, 0},
      {"failing createBuffers", [](FakeAsioConfig& c) { c.failCreateBuffers = 1; }, AB_OK, 1},
      {"failing clock query", [](FakeAsioConfig& c) { c.failClockSources = 1; }, AB_OK, AB_OK},
      {"no rate supported",
       [](FakeAsioConfig& c) {
         c.rateCount = 0;
         c.currentRate = -1.0;
       },
       AB_OK, AB_OK},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset before configuring, so each case starts from the defaults plus its own change.
    fakeAsioReset(fake.get());
    c.configure(fake->config);
    AsioSineClient client;
    client.attach(device.get());
    ASSERT_EQ(device->open(true), c.openResult);
    if (c.openResult != AB_OK) {
      EXPECT_FALSE(device->isOpen());
      // A failed open must leave no driver object alive.
      EXPECT_EQ(fake->record.liveObjects.load(), 0) << "the driver was released";
      continue;
    }
    // Every property answers without crashing.
    uint8_t buffer[16384];
    for (const char* name : {"PortDescription", "StreamDescription", "SampleRateList", "ClockList", "Clock", "Latency",
                             "BufferSize", "SampleRate"}) {
      uint32_t size = 0, changeable = 0;
      // Only properties whose reported size fits the 16384-byte buffer are read.
      if (device->getPropertyInfo(name, &size, &changeable) == AB_OK && size > 0 && size <= sizeof buffer) {
        std::memset(buffer, 0, sizeof buffer);
        device->getProperty(name, buffer, &size);
      }
    }
    // Channel 63 and others may lie past what the case's driver has; enabling them must not fail
    // hard.
    std::vector<uint8_t> all = portRecords(true, {0, 1, 2, 63}, true, true);
    device->setProperty("EnableAudioPort", all.data(), static_cast<uint32_t>(all.size()));
    const int r = device->start(true);
    if (c.startResult == 1) {
      EXPECT_NE(r, AB_OK);
      EXPECT_FALSE(device->isRunning());
      // A start whose createBuffers failed disposes the buffers once and leaves the device
      // stopped.
      EXPECT_EQ(fake->record.disposes.load(), 1);
    } else {
      EXPECT_EQ(r, c.startResult);
      // The wait's result is not checked; its 500 limit only gives the driver time to run before
      // the stop.
      waitFor([&] { return client.blocks.load() >= 3; }, 500);
      EXPECT_EQ(device->start(false), AB_OK);
    }
    EXPECT_EQ(device->open(false), AB_OK);
    // No write into disposed buffers and no outputReady after disposal.
    EXPECT_EQ(fake->record.violations.load(), 0);
  }
}

TEST_F(AsioInjected, SixtyFourChannelsCreateBuffersForTheActiveOnes) {
  fake->config.inputs = 64;
  fake->config.outputs = 64;
  ASSERT_EQ(device->open(true), AB_OK);
  uint32_t size = 0, changeable = 0;
  ASSERT_EQ(device->getPropertyInfo("PortDescription", &size, &changeable), AB_OK);
  // 128 ports at 80 bytes, after the 4-byte count.
  EXPECT_EQ(size, 4u + 80u * 128u);
  ASSERT_EQ(device->start(true), AB_OK);
  // Only four buffers are created, though 128 channels exist.
  EXPECT_EQ(fake->record.createdCount, 4);
  device->start(false);
}

namespace {
// The listener is a plain function, so its calls are counted in a global.
std::atomic<int> g_rateListenerCalls{0};
void rateListener(const char* name, uint32_t, void*, void*) {
  if (std::strcmp(name, "SampleRate") == 0) g_rateListenerCalls.fetch_add(1);
}
}  // namespace

TEST_F(AsioInjected, ControlPanelThatChangesTheRateTellsTheSampleRateListener) {
  PropertyTable table(32);
  table.insert("SampleRate", new DeviceListener(&rateListener, nullptr, nullptr));
  // The table is local, so the device's pointer to it is cleared before the test ends.
  device->listeners = &table;
  g_rateListenerCalls.store(0);
  ASSERT_EQ(device->open(true), AB_OK);
  int32_t value = 0;
  uint32_t size = 4;
  ASSERT_EQ(device->getProperty("ControlPanel", &value, &size), AB_OK);
  // The panel leaves the rate unchanged, so the listener is not called.
  EXPECT_EQ(g_rateListenerCalls.load(), 0) << "same rate, no call";
  // The reopen sets the requested rate again: a rate changed in the panel stays only when the
  // driver no longer takes the requested one.
  fake->config.panelRate = 48000;
  ASSERT_EQ(device->getProperty("ControlPanel", &value, &size), AB_OK);
  EXPECT_EQ(g_rateListenerCalls.load(), 0);
  // Now the driver takes only 48000, so the rate changed in the panel stays and the listener is
  // called once.
  fake->config.rateCount = 1;
  fake->config.rates[0] = 48000;
  fake->config.controlPanelResult = -3;
  ASSERT_EQ(device->getProperty("ControlPanel", &value, &size), AB_OK);
  EXPECT_EQ(value, -3) << "the panel call's result";
  EXPECT_EQ(g_rateListenerCalls.load(), 1);
  int32_t rate = 0;
  EXPECT_EQ(device->getProperty("SampleRate", &rate, &size), AB_OK);
  EXPECT_EQ(rate, 48000);
  EXPECT_TRUE(device->isOpen());
  EXPECT_FALSE(device->isRunning()) << "a stopped device stays stopped";
  device->open(false);
  // Cleared before the table goes out of scope; the fixture's device outlives it.
  device->listeners = nullptr;
}

// The list has one driver slot, shared by all three devices.
TEST(AsioTwoDevices, ADeviceNeverDrivesADriverAnotherDeviceLoaded) {
  std::unique_ptr<FakeAsioState> a(new FakeAsioState()), b(new FakeAsioState());
  fakeAsioReset(a.get());
  fakeAsioReset(b.get());
  {
    AsioDriverList list;
    list.addEntry("A", &makeFake, a.get());
    list.addEntry("B", &makeFake, b.get());
    list.addEntry("Broken", &failToMake, nullptr);
    AsioDevice devA(&list, "A", nullptr), devB(&list, "B", nullptr), broken(&list, "Broken", nullptr);
    ASSERT_EQ(devA.open(true), AB_OK);
    ASSERT_EQ(devA.start(true), AB_OK);
    // B takes the one driver slot: A's driver is released under it.
    ASSERT_EQ(devB.open(true), AB_OK);
    EXPECT_EQ(a->record.liveObjects.load(), 0);
    EXPECT_NE(devA.start(false), AB_OK) << "A's driver is gone";
    EXPECT_EQ(b->record.stops.load(), 0) << "A's stop does not reach B's driver";
    EXPECT_EQ(b->record.disposes.load(), 0);
    EXPECT_NE(devA.start(true), AB_OK);
    EXPECT_EQ(b->record.creates.load(), 0);
    EXPECT_EQ(devA.open(false), AB_OK);
    // Closing A must not unload B's driver.
    EXPECT_EQ(list.currentIndex(), 1) << "closing A leaves B's driver loaded";
    ASSERT_EQ(devB.start(true), AB_OK);
    EXPECT_EQ(devB.start(false), AB_OK);
    // A failing load brings B's driver back, as a new object that B did not initialise.
    EXPECT_EQ(broken.open(true), ASIO_ERR_NOT_PRESENT);
    EXPECT_EQ(list.currentIndex(), 1);
    EXPECT_EQ(b->record.liveObjects.load(), 1);
    EXPECT_NE(devB.start(true), AB_OK) << "B must be opened again first";
    EXPECT_EQ(devB.open(false), AB_OK);
    ASSERT_EQ(devB.open(true), AB_OK);
    EXPECT_EQ(devB.start(true), AB_OK);
    EXPECT_EQ(devB.start(false), AB_OK);
  }
  EXPECT_EQ(a->record.liveObjects.load(), 0);
  EXPECT_EQ(b->record.liveObjects.load(), 0);
}

namespace {
// The user pointer passed back to the callback is the watch itself.
struct InputWatch {
  std::atomic<int> blocks{0};
  std::atomic<int> bad{0};      // samples outside [-1, 1], not finite, or denormal
  std::atomic<int> clamped{0};  // samples at -1 (the -7 the driver sent)
  static void callback(AudioBlock* block, int, void* user2, void*) {
    InputWatch* self = static_cast<InputWatch*>(user2);
    for (int i = 0; i < block->input.channelCount; ++i)
      for (int f = 0; f < block->frames; ++f) {
        const float v = block->input.buffers[i][f];
        // NaN fails both range comparisons, so it counts as bad. The 1e-30 bound catches the
        // driver's 1e-40 denormal.
        if (!(v >= -1.0f && v <= 1.0f) || (v != 0.0f && std::fabs(v) < 1e-30f)) self->bad.fetch_add(1);
        // The driver's −7 should arrive clamped to −1.
        if (v == -1.0f) self->clamped.fetch_add(1);
      }
    self->blocks.fetch_add(1);
  }
};
}  // namespace

TEST_F(AsioInjected, HostileFloatInputIsCleanedAsItEnters) {
  // Float input with hostile values makes every fifth input sample a NaN, an infinity or −7, which
  // the device must clean on the way in.
  fake->config.inputType = ASIO_FLOAT32_LE;
  fake->config.outputType = ASIO_FLOAT32_LE;
  fake->config.hostileInput = 1;
  InputWatch watch;
  device->callback = &InputWatch::callback;
  device->callbackUser2 = &watch;
  ASSERT_EQ(device->open(true), AB_OK);
  // Input channels 0 and 1 are enabled, so the callback receives the hostile input.
  std::vector<uint8_t> ins = portRecords(false, {0, 1}, true, true);
  ASSERT_EQ(device->setProperty("EnableAudioPort", ins.data(), static_cast<uint32_t>(ins.size())), AB_OK);
  ASSERT_EQ(device->start(true), AB_OK);
  EXPECT_TRUE(waitFor([&] { return watch.blocks.load() >= 5; }));
  device->start(false);
  EXPECT_EQ(watch.bad.load(), 0);
  EXPECT_GT(watch.clamped.load(), 0);
}

TEST_F(AsioInjected, StoppingADriverThatNeverCallsBackIsBounded) {
  // The driver never calls back, so stop can only end by the host's own wait.
  fake->config.neverCallBack = 1;
  ASSERT_EQ(device->open(true), AB_OK);
  ASSERT_EQ(device->start(true), AB_OK);
  const DWORD t0 = GetTickCount();
  EXPECT_EQ(device->start(false), AB_OK);
  const DWORD took = GetTickCount() - t0;
  // The host waits half a second for the driver. The fault this catches is a wait that never ends;
  // the bound leaves room for a machine so loaded (many Wine programs on one Wine server) that
  // every wait stretches.
  MORVANE_EXPECT_TIME(EXPECT_LT(took, 20000u));
  EXPECT_FALSE(device->isRunning());
  // The buffers are still disposed once, though no switch ever came.
  EXPECT_EQ(fake->record.disposes.load(), 1);
  std::printf("stop without callbacks took %lu ms\n", static_cast<unsigned long>(took));
}
