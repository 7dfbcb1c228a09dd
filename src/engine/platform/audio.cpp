// The sound device: our software mixer of the sound buffers and its two outputs,
// an SDL2 audio device and the silent device that the game advances itself.
//
// The mixer owns every buffer in its list. A buffer's PCM, play flags, position
// and gains, the list and the capture file are guarded by one mutex,
// `Mixer::lock`, which nothing outside this file ever sees: the calls below take
// it for a few copies, and the mixer takes it while it mixes one chunk (at most
// kChunkFrames frames, a fraction of a millisecond of work). A buffer leaves the
// list under the lock before it is freed, so a mix that runs at the same time
// either sees it whole or not at all. Open, close and pause are serialised by a
// second mutex, `Device::openLock`, that the mixer never takes: closing the SDL
// device waits for its callback, which may be waiting for `Mixer::lock`, never
// for `openLock`.
//
// A buffer's position counts frames of its own format in 32.32 fixed point; each
// output frame advances it by the buffer's rate / 44,100 and reads the two
// neighbouring frames, interpolated linearly. Gains are Q15 factors from the
// attenuation in hundredths of a decibel (gain = 10^(attenuation / 2000)); the
// sums are int32 and clipped to 16 bits once per output sample.
#include "engine/platform/audio.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

// The output and the captured mix are 16-bit little-endian samples, written as
// the mixer holds them.
static_assert(std::endian::native == std::endian::little, "the mixer writes native int16 samples");

namespace platform {

namespace {

constexpr uint64_t kOne = uint64_t(1) << 32;    // one frame in 32.32 fixed point
constexpr int32_t kUnityGain = 1 << 15;         // Q15
constexpr int32_t kChunkFrames = 512;           // frames mixed under one hold of the lock
constexpr int32_t kFrameBytes = kAudioChannels * 2;
constexpr int32_t kPanLimit = 10000;

// Reads one frame of a buffer's format as two 16-bit-range samples.
using FrameReader = void (*)(const uint8_t* frame, int32_t& left, int32_t& right);

int32_t unsigned8(uint8_t byte) { return (int32_t(byte) - 128) * 256; }
int32_t signed16(const uint8_t* bytes) { return int16_t(uint16_t(bytes[0] | bytes[1] << 8)); }

void readMono8(const uint8_t* frame, int32_t& left, int32_t& right) { left = right = unsigned8(frame[0]); }
void readStereo8(const uint8_t* frame, int32_t& left, int32_t& right) {
    left = unsigned8(frame[0]);
    right = unsigned8(frame[1]);
}
void readMono16(const uint8_t* frame, int32_t& left, int32_t& right) { left = right = signed16(frame); }
void readStereo16(const uint8_t* frame, int32_t& left, int32_t& right) {
    left = signed16(frame);
    right = signed16(frame + 2);
}

struct ReaderEntry {
    int32_t bits;
    int32_t channels;
    FrameReader read;
};

constexpr ReaderEntry kReaders[] = {
    {8, 1, readMono8},
    {8, 2, readStereo8},
    {16, 1, readMono16},
    {16, 2, readStereo16},
};

FrameReader readerOf(const AudioFormat& format) {
    for (const ReaderEntry& entry : kReaders) {
        if (entry.bits == format.bits && entry.channels == format.channels) return entry.read;
    }
    return nullptr;
}

}  // namespace

struct AudioBuffer {
    // Fixed at creation; read without the lock.
    AudioFormat format;
    uint32_t size = 0;
    uint32_t frames = 0;  // whole frames in `size` bytes
    uint64_t step = 0;    // frames of this buffer per output frame, 32.32
    FrameReader read = nullptr;
    // Guarded by the mixer's lock.
    std::unique_ptr<uint8_t[]> data;
    bool playing = false;
    bool looping = false;
    uint64_t position = 0;  // 32.32 frames; at most frames << 32
    int32_t volume = kAudioFull;
    int32_t pan = 0;
    int32_t leftGain = kUnityGain;
    int32_t rightGain = kUnityGain;
};

namespace {

struct Mixer {
    std::mutex lock;
    std::vector<AudioBuffer*> buffers;
    std::FILE* capture = nullptr;
    // Set under the lock, so that no mix starts after pauseAudioOutput returned:
    // SDL may still call back once after its own pause.
    bool paused = false;
    std::atomic<int64_t> mixedFrames{0};
};

Mixer& mixer() {
    static Mixer instance;
    return instance;
}

// ---- Gains ----

int32_t gainOf(int32_t attenuation) {
    if (attenuation <= kAudioSilence) return 0;
    return int32_t(std::lround(std::pow(10.0, attenuation / 2000.0) * kUnityGain));
}

// A pan to the right attenuates the left channel by as much, and the reverse.
void updateGains(AudioBuffer& buffer) {
    buffer.leftGain = gainOf(buffer.volume - std::max(buffer.pan, 0));
    buffer.rightGain = gainOf(buffer.volume + std::min(buffer.pan, 0));
}

// ---- Mixing ----

// Stops a buffer played once when its position reached the end, and brings a
// looped one back into its frames. False when the buffer no longer plays.
bool keepInRange(AudioBuffer& buffer) {
    const uint64_t end = uint64_t(buffer.frames) * kOne;
    if (buffer.position < end) return true;
    if (buffer.looping && end > 0) {
        buffer.position %= end;
        return true;
    }
    buffer.playing = false;
    buffer.position = end;
    return false;
}

// Adds `frames` output frames of a playing buffer to `sums` (left, right pairs).
void mixBuffer(AudioBuffer& buffer, int32_t* sums, int32_t frames) {
    const int32_t block = buffer.format.blockAlign();
    const uint8_t* data = buffer.data.get();
    for (int32_t i = 0; i < frames && keepInRange(buffer); ++i) {
        const uint32_t index = uint32_t(buffer.position >> 32);
        const int64_t fraction = int64_t((buffer.position & (kOne - 1)) >> 16);  // Q16
        uint32_t next = index + 1;
        // Past the last frame a loop continues at its first; a single play holds its last.
        if (next == buffer.frames) next = buffer.looping ? 0 : index;
        int32_t left0, right0, left1, right1;
        buffer.read(data + size_t(index) * block, left0, right0);
        buffer.read(data + size_t(next) * block, left1, right1);
        const int32_t left = left0 + int32_t(((left1 - left0) * fraction) >> 16);
        const int32_t right = right0 + int32_t(((right1 - right0) * fraction) >> 16);
        sums[2 * i] += (left * buffer.leftGain) >> 15;
        sums[2 * i + 1] += (right * buffer.rightGain) >> 15;
        buffer.position += buffer.step;
    }
    keepInRange(buffer);  // the last frame played: a single play ends now
}

// Mixes at most kChunkFrames frames into `out` and the capture file.
void mixChunk(Mixer& mix, int16_t* out, int32_t frames) {
    int32_t sums[kChunkFrames * kAudioChannels] = {};
    std::lock_guard hold(mix.lock);
    if (mix.paused) {
        std::fill_n(out, frames * kAudioChannels, int16_t(0));
        return;
    }
    for (AudioBuffer* buffer : mix.buffers) {
        if (buffer->playing) mixBuffer(*buffer, sums, frames);
    }
    for (int32_t i = 0; i < frames * kAudioChannels; ++i) {
        out[i] = int16_t(std::clamp(sums[i], -32768, 32767));
    }
    if (mix.capture) std::fwrite(out, kFrameBytes, size_t(frames), mix.capture);
    mix.mixedFrames += frames;
}

void mixFrames(Mixer& mix, int16_t* out, int32_t frames) {
    while (frames > 0) {
        const int32_t count = std::min(frames, kChunkFrames);
        mixChunk(mix, out, count);
        out += count * kAudioChannels;
        frames -= count;
    }
}

// ---- Outputs ----

struct Device {
    std::mutex openLock;  // open, close and pause; never taken by the mixer
    std::atomic<bool> open{false};
    std::atomic<AudioBackend> backend{AudioBackend::kSilent};
    // Guarded by openLock.
    bool paused = false;
    bool opened = false;  // what the open returned
    std::string error;
    SDL_AudioDeviceID sdlDevice = 0;
};

Device& device() {
    static Device instance;
    return instance;
}

// One output: starts (paused or not, as the device is), stops, pauses.
struct Output {
    bool (*open)(Device& device, std::string& error);
    void (*close)(Device& device);
    void (*pause)(Device& device, bool paused);
};

// SDL's audio thread asks for the next period here.
void SDLCALL fillSdlPeriod(void* userdata, Uint8* stream, int bytes) {
    mixFrames(*static_cast<Mixer*>(userdata), reinterpret_cast<int16_t*>(stream), bytes / kFrameBytes);
}

bool openSdl(Device& device, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("SDL_InitSubSystem (audio): ") + SDL_GetError();
        return false;
    }
    SDL_AudioSpec wanted = {};
    wanted.freq = kAudioRate;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = kAudioChannels;
    wanted.samples = 1024;
    wanted.callback = fillSdlPeriod;
    wanted.userdata = &mixer();
    // No changes allowed: SDL converts to whatever the hardware wants.
    device.sdlDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device.sdlDevice == 0) {
        error = std::string("SDL_OpenAudioDevice: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(device.sdlDevice, device.paused ? 1 : 0);
    return true;
}

void closeSdl(Device& device) {
    SDL_CloseAudioDevice(device.sdlDevice);  // waits for a callback that is running
    device.sdlDevice = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void pauseSdl(Device& device, bool paused) { SDL_PauseAudioDevice(device.sdlDevice, paused ? 1 : 0); }

bool openSilent(Device&, std::string&) { return true; }
void closeSilent(Device&) {}
void pauseSilent(Device&, bool) {}

constexpr Output kSdlOutput = {openSdl, closeSdl, pauseSdl};
constexpr Output kSilentOutput = {openSilent, closeSilent, pauseSilent};

const Output& outputOf(AudioBackend backend) {
    return backend == AudioBackend::kSdl ? kSdlOutput : kSilentOutput;
}

}  // namespace

bool validAudioFormat(const AudioFormat& format) {
    return readerOf(format) != nullptr && format.rate > 0;
}

// ---- Device ----

bool openAudio(AudioBackend backend) {
    Device& dev = device();
    std::lock_guard hold(dev.openLock);
    if (dev.open) return dev.opened;
    mixer().mixedFrames = 0;
    dev.error.clear();
    dev.opened = outputOf(backend).open(dev, dev.error);
    dev.backend = dev.opened ? backend : AudioBackend::kSilent;
    dev.open = true;
    return dev.opened;
}

void closeAudio() {
    Device& dev = device();
    std::lock_guard hold(dev.openLock);
    if (!dev.open) return;
    outputOf(dev.backend).close(dev);
    dev.open = false;
    dev.backend = AudioBackend::kSilent;
}

bool audioOpen() { return device().open; }

AudioBackend audioBackend() { return device().backend; }

const char* audioError() {
    Device& dev = device();
    std::lock_guard hold(dev.openLock);
    return dev.error.c_str();
}

void advanceSilentAudio(int32_t frames) {
    const Device& dev = device();
    if (frames <= 0 || !dev.open || dev.backend != AudioBackend::kSilent) return;
    int16_t out[kChunkFrames * kAudioChannels];
    while (frames > 0) {
        const int32_t count = std::min(frames, kChunkFrames);
        mixChunk(mixer(), out, count);
        frames -= count;
    }
}

void captureAudio(std::FILE* file) {
    Mixer& mix = mixer();
    std::lock_guard hold(mix.lock);
    mix.capture = file;
}

int64_t mixedAudioFrames() { return mixer().mixedFrames; }

void pauseAudioOutput(bool paused) {
    Device& dev = device();
    std::lock_guard hold(dev.openLock);
    dev.paused = paused;
    {
        Mixer& mix = mixer();
        std::lock_guard mixing(mix.lock);
        mix.paused = paused;
    }
    if (dev.open) outputOf(dev.backend).pause(dev, paused);
}

// ---- Buffers ----

AudioBuffer* createAudioBuffer(const AudioFormat& format, uint32_t bytes) {
    if (!validAudioFormat(format) || bytes == 0) return nullptr;
    std::unique_ptr<AudioBuffer> buffer(new (std::nothrow) AudioBuffer);
    if (!buffer) return nullptr;
    buffer->data.reset(new (std::nothrow) uint8_t[bytes]);
    if (!buffer->data) return nullptr;
    std::memset(buffer->data.get(), format.bits == 8 ? 0x80 : 0, bytes);  // silence
    buffer->format = format;
    buffer->size = bytes;
    buffer->frames = bytes / uint32_t(format.blockAlign());
    buffer->step = (uint64_t(format.rate) << 32) / kAudioRate;
    buffer->read = readerOf(format);
    Mixer& mix = mixer();
    std::lock_guard hold(mix.lock);
    mix.buffers.push_back(buffer.get());
    return buffer.release();
}

void destroyAudioBuffer(AudioBuffer* buffer) {
    if (!buffer) return;
    {
        Mixer& mix = mixer();
        std::lock_guard hold(mix.lock);
        std::erase(mix.buffers, buffer);
    }
    delete buffer;  // out of the list: no mix can reach it any more
}

uint32_t audioBufferSize(const AudioBuffer* buffer) { return buffer ? buffer->size : 0; }

void writeAudioBuffer(AudioBuffer* buffer, uint32_t offset, const void* data, uint32_t bytes) {
    if (!buffer || !data || offset >= buffer->size) return;
    const uint32_t count = std::min(bytes, buffer->size - offset);
    std::lock_guard hold(mixer().lock);
    std::memcpy(buffer->data.get() + offset, data, count);
}

void playAudioBuffer(AudioBuffer* buffer, bool loop) {
    if (!buffer) return;
    std::lock_guard hold(mixer().lock);
    buffer->playing = true;
    buffer->looping = loop;
}

void stopAudioBuffer(AudioBuffer* buffer) {
    if (!buffer) return;
    std::lock_guard hold(mixer().lock);
    buffer->playing = false;
}

bool audioBufferPlaying(const AudioBuffer* buffer) {
    if (!buffer) return false;
    std::lock_guard hold(mixer().lock);
    return buffer->playing;
}

bool audioBufferLooping(const AudioBuffer* buffer) {
    if (!buffer) return false;
    std::lock_guard hold(mixer().lock);
    return buffer->playing && buffer->looping;
}

uint32_t audioBufferCursor(const AudioBuffer* buffer) {
    if (!buffer) return 0;
    std::lock_guard hold(mixer().lock);
    return uint32_t(buffer->position >> 32) * uint32_t(buffer->format.blockAlign());
}

void setAudioBufferCursor(AudioBuffer* buffer, uint32_t bytes) {
    if (!buffer) return;
    const uint32_t frame = std::min(bytes / uint32_t(buffer->format.blockAlign()), buffer->frames);
    std::lock_guard hold(mixer().lock);
    buffer->position = uint64_t(frame) << 32;
}

void setAudioBufferVolume(AudioBuffer* buffer, int32_t volume) {
    if (!buffer) return;
    std::lock_guard hold(mixer().lock);
    buffer->volume = std::clamp(volume, kAudioSilence, kAudioFull);
    updateGains(*buffer);
}

void setAudioBufferPan(AudioBuffer* buffer, int32_t pan) {
    if (!buffer) return;
    std::lock_guard hold(mixer().lock);
    buffer->pan = std::clamp(pan, -kPanLimit, kPanLimit);
    updateGains(*buffer);
}

}  // namespace platform
