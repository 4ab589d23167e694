// MIDI for the client: events of the device layer's ring turned into frame offsets of the current
// block, the MIDI notification (short messages and SysEx straight to the client) and MIDI output.
#include "ABAudioManager.h"

#include "ABAudioClient.h"
#include "GPConvert.h"

#include <cstring>

// Returns true only when the next short event in the ring falls exactly at `offset` (client
// frames); otherwise it reports where that event falls through nextOffset, or -1 when the ring is
// empty or the event lies past this block. Slots longer than 4 bytes (SysEx) are skipped here.
bool AudioManager::readMidiEvent(int offset, MidiEventRecord* out, int type, int* nextOffset) {
  if (nextOffset) *nextOffset = -1;
  if (!ring || (type != 0 && type != 1) || deviceRate <= 0 || ring->capacity <= 0 || !ring->slots) return false;
  // The block's length in microseconds: 512 frames at 44100 Hz gives 512 * 1000000 / 44100 =
  // 11609, so the block started 11609 µs before ring->blockTime.
  const uint64_t d = static_cast<uint64_t>(blockFrames) * 1000000u / static_cast<uint64_t>(deviceRate);
  const int32_t write = ring->publishedWriteIndex();
  if (ringRead < 0 || ringRead >= ring->capacity) ringRead = 0;
  while (ringRead != write && ring->slot(ringRead).length > 4) ringRead = (ringRead + 1) % ring->capacity;
  if (ringRead == write) return false;
  const MidiRingSlot& slot = ring->slot(ringRead);
  // Signed: a slot stamped before the block's start lies at a negative distance and is due at once.
  const int64_t blockStart = static_cast<int64_t>(ring->blockTime - d);
  // Microseconds to whole milliseconds, then to device frames: a slot stamped 5000 µs after the
  // block's start gives ms 5 and o = 220 at 44100 Hz.
  const int64_t ms = (static_cast<int64_t>(slot.time) - blockStart) / 1000;
  int o = static_cast<int>(deviceRate * 0.001 * numI64ToDouble(ms));
  if (ms < 0 || o < 0) o = 0;
  // An event at or past the block's end stays in the ring for the next block, and nextOffset stays
  // -1.
  if (o >= blockFrames) return false;
  o = deviceToClientFrames(o);
  if (nextOffset) *nextOffset = o;
  // The read index is left on this event, so the caller can ask again at the offset it was given.
  if (o != offset) return false;
  if (out) {
    std::memset(out, 0, sizeof *out);
    out->size = static_cast<int32_t>(sizeof(MidiEventRecord));
    out->length = 4;
    out->data.bytes[0] = slot.data.bytes[0];
    out->data.bytes[1] = slot.data.bytes[1];
    out->data.bytes[2] = slot.data.bytes[2];
    out->port = slot.port;
    out->time = static_cast<uint32_t>(slot.time / 1000);
    out->type = MIDI_EVENT_SHORT;
    out->offset = o;
  }
  // The read index advances only after an event has been handed out.
  ringRead = (ringRead + 1) % ring->capacity;
  return true;
}

// Moves the read index back to where the block started, so the block's events can be read again.
void AudioManager::rewindRing() { ringRead = blockStartRead; }

// Runs only while the host runs. Slots of 1 to 4 bytes go to the client as short messages and
// longer ones as SysEx that points at the slot's data; a slot of length 0 is ignored.
void abMidiNotify(const MidiRingSlot* slot, int, void* user2, void*) {
  AudioManager* manager = static_cast<AudioManager*>(user2);
  if (!slot || !manager || !abHostRunning()) return;
  MidiEventRecord e;
  std::memset(&e, 0, sizeof e);
  e.size = static_cast<int32_t>(sizeof e);
  if (slot->length >= 1 && slot->length <= 4) {
    if (slot->data.bytes[0] == 0xFE) return;  // active sensing
    e.data.bytes[0] = slot->data.bytes[0];
    e.data.bytes[1] = slot->data.bytes[1];
    e.data.bytes[2] = slot->data.bytes[2];
    e.port = slot->port;
    e.type = MIDI_EVENT_SHORT;
    manager->forwardShortMidi(&e);
  } else if (slot->length > 4) {
    e.length = slot->length;
    e.data.sysEx = slot->data.pointer;
    e.type = MIDI_EVENT_SYSEX;
    manager->forwardSysEx(&e);
  }
}

namespace {

// Bytes of a short message by its status; 0: not sent.
int shortMessageLength(uint8_t status) {
  // Channel messages are matched on the high nibble. Any other status falls to the second switch:
  // 0xF0, 0xF4, 0xF5, 0xF7, 0xFD and data bytes below 0x80 all return 0.
  switch (status & 0xF0) {
    case 0x80:
    case 0x90:
    case 0xA0:
    case 0xB0:
    case 0xE0: return 3;
    case 0xC0:
    case 0xD0: return 2;
    default: break;
  }
  switch (status) {
    case 0xF2: return 3;
    case 0xF1:
    case 0xF3: return 2;
    case 0xF6:
    case 0xF8:
    case 0xF9:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFE:
    case 0xFF: return 1;
    default: return 0;
  }
}

}  // namespace

// The length comes from the status byte, not from event->length, and any byte past it is sent as
// 0. An unknown status, a port out of range or a port without MIDI output drops the event.
void AudioManager::sendMidiOut(const MidiEventRecord* event) {
  if (!event || event->length > 4 || event->port < 0 || event->port >= AB_MAX_CHANNELS) return;
  const int length = shortMessageLength(event->data.bytes[0]);
  if (length == 0 || !midiOutPorts[event->port]) return;
  MidiRingSlot slot;
  std::memset(&slot, 0, sizeof slot);
  slot.length = length;
  slot.port = event->port;
  for (int i = 0; i < 3; ++i) slot.data.bytes[i] = i < length ? event->data.bytes[i] : 0;
  slot.type = MIDI_SLOT_RING;
  abSendMidi(&slot);
}
