// TEMPORARY stand-in for the sound device (engine/platform/audio.h) until the real
// device and mixer are merged: buffers keep their state and bytes, nothing mixes
// and play cursors move only when a test sets them. Drop this file and its lines
// in tests/CMakeLists.txt at that merge.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/platform/audio.h"

namespace platform {

// Holds each buffer's whole state: its format, its sample bytes, the play and loop flags, a cursor
// that only setAudioBufferCursor moves, and volume and pan, which no function in this file reads
// back.
class AudioBuffer {
public:
    AudioFormat format;
    std::vector<uint8_t> bytes;
    bool playing = false, looping = false;
    uint32_t cursor = 0;
    int32_t volume = kAudioFull, pan = 0;
};

namespace {
// gLock guards writes, the play flags and the cursor. Creation, destruction, size, volume and pan
// take no lock.
std::mutex gLock;
bool gOpen = false;
AudioBackend gBackend = AudioBackend::kSilent;
}  // namespace

bool validAudioFormat(const AudioFormat& f) {
    return (f.channels == 1 || f.channels == 2) && (f.bits == 8 || f.bits == 16) && f.rate > 0;
}
bool openAudio(AudioBackend backend) {
    // Only an open from the closed state resets the recorded backend to kSilent. The device counts
    // as open whatever backend is asked for, but openAudio returns true only for kSilent.
    if (!gOpen) gBackend = AudioBackend::kSilent;
    gOpen = true;
    return backend == AudioBackend::kSilent;
}
void closeAudio() { gOpen = false; }
bool audioOpen() { return gOpen; }
AudioBackend audioBackend() { return gBackend; }
const char* audioError() { return "fake device"; }
void advanceSilentAudio(int32_t) {}
void captureAudio(std::FILE*) {}
int64_t mixedAudioFrames() { return 0; }
void pauseAudioOutput(bool) {}

AudioBuffer* createAudioBuffer(const AudioFormat& format, uint32_t bytes) {
    // nullptr comes back for any channel count other than 1 or 2, any sample size other than 8 or
    // 16 bits, a zero rate, or a size of zero.
    if (!validAudioFormat(format) || bytes == 0) return nullptr;
    auto* buffer = new AudioBuffer;
    buffer->format = format;
    // 8-bit samples are unsigned, so 0x80 is their silent midpoint. 16-bit silence is zero.
    buffer->bytes.assign(bytes, format.bits == 8 ? 0x80 : 0);
    return buffer;
}
void destroyAudioBuffer(AudioBuffer* buffer) { delete buffer; }
uint32_t audioBufferSize(const AudioBuffer* buffer) { return uint32_t(buffer->bytes.size()); }
void writeAudioBuffer(AudioBuffer* buffer, uint32_t offset, const void* data, uint32_t bytes) {
    const std::lock_guard lock(gLock);
    // An offset at or past the end writes nothing, and longer data is cut at the end: 10 bytes at
    // offset 96 of a 100-byte buffer copy 4.
    if (offset >= buffer->bytes.size()) return;
    bytes = std::min<uint32_t>(bytes, uint32_t(buffer->bytes.size()) - offset);
    std::memcpy(buffer->bytes.data() + offset, data, bytes);
}
void playAudioBuffer(AudioBuffer* buffer, bool loop) {
    const std::lock_guard lock(gLock);
    buffer->playing = true;
    buffer->looping = loop;
}
void stopAudioBuffer(AudioBuffer* buffer) {
    const std::lock_guard lock(gLock);
    buffer->playing = buffer->looping = false;
}
bool audioBufferPlaying(const AudioBuffer* buffer) {
    const std::lock_guard lock(gLock);
    return buffer->playing;
}
bool audioBufferLooping(const AudioBuffer* buffer) {
    const std::lock_guard lock(gLock);
    return buffer->looping;
}
uint32_t audioBufferCursor(const AudioBuffer* buffer) {
    const std::lock_guard lock(gLock);
    return buffer->cursor;
}
void setAudioBufferCursor(AudioBuffer* buffer, uint32_t bytes) {
    const std::lock_guard lock(gLock);
    const uint32_t block = uint32_t(buffer->format.blockAlign());
    // The cursor is clamped to the buffer size and then rounded down to a whole block. With a
    // 4-byte block, 1023 becomes 1020.
    buffer->cursor = std::min<uint32_t>(bytes, uint32_t(buffer->bytes.size())) / block * block;
}
void setAudioBufferVolume(AudioBuffer* buffer, int32_t volume) {
    // Volume is clamped to the kAudioSilence..kAudioFull range, while pan is kept as given.
    buffer->volume = std::clamp(volume, kAudioSilence, kAudioFull);
}
void setAudioBufferPan(AudioBuffer* buffer, int32_t pan) { buffer->pan = pan; }

}  // namespace platform
