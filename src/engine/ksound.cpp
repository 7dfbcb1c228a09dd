// KSound: samples, streams, the stream thread, the volume table and the global pause.
#include "engine/ksound.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/ksystem.h"
#include "engine/wav_reader.h"

namespace {

// The two ends of an intrusive doubly linked list, threaded through KSound's next_ and previous_
// fields. Both ends are null when the list is empty.
struct SoundList {
    KSound* first = nullptr;
    KSound* last = nullptr;
};

// Attenuation per volume percent: 0 is silence, then 100·ln(i/100)/(−ln 0.92)
// hundredths of a decibel, cut toward zero (-5523 at 1 %, -12 at 99 %).
std::array<int32_t, KSound::kMaxVolume> makeVolumeTable() {
    // The table has one entry per percent from 0 to 99, so 100 has no entry of its own and
    // attenuation() clamps it to index 99.
    std::array<int32_t, KSound::kMaxVolume> table{};
    table[0] = platform::kAudioSilence;
    for (int i = 1; i < KSound::kMaxVolume; ++i) {
        // Worked value at 50 %: ln(0.5) = −0.6931 and −ln 0.92 = 0.08338, so 100 · −0.6931 /
        // 0.08338 ≈ −831.3, which the cast cuts to −831.
        const double value = 100.0 * std::log(i / 100.0) / -std::log(0.92);
        // No entry may fall below the silence level. Index 0 holds that level exactly, and every
        // other index holds the computed value or the floor, whichever is higher.
        table[size_t(i)] = std::max(int32_t(value), platform::kAudioSilence);
    }
    return table;
}

// The table is built once, during static initialization, before any KSound can ask for an
// attenuation.
const std::array<int32_t, KSound::kMaxVolume> kVolumeTable = makeVolumeTable();

// Only the characters of `text` are lowered, and only A–Z (by adding 32), so `tail` must be given
// in lower case. For example, "MUSIC.OGG" matches ".ogg", while a tail of ".OGG" matches nothing.
bool endsWithNoCase(std::string_view text, std::string_view tail) {
    if (text.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        const char c = text[text.size() - tail.size() + i];
        if (char(c >= 'A' && c <= 'Z' ? c + 32 : c) != tail[i]) return false;
    }
    return true;
}

}  // namespace

// The one sound system of the process.
struct KSoundSystem {
    std::mutex mutex;
    std::thread thread;
    // This flag is atomic because the thread reads it in run() without taking the mutex.
    std::atomic<bool> stopThread{false};
    bool initialized = false;
    bool deviceFailed = false;  // the device asked for could not be opened
    // Read and written without the mutex, so it belongs to the main thread. The stream thread
    // never looks at it.
    bool globallyPaused = false;
    SoundList idle;
    SoundList playing;
    // PCM of the sample being loaded; kept for the next one until shutdown.
    std::vector<uint8_t> scratch;

    // A program that ends without shutting the sound down still ends the thread.
    ~KSoundSystem() {
        // gSound is a static object, so this runs at process exit. It stops and joins the thread
        // even when shutdown() was never called.
        stopThread = true;
        if (thread.joinable()) thread.join();
    }

    // O(1). The sound must be on no list at this point, because its old links are overwritten
    // without being checked.
    static void append(SoundList& list, KSound* sound) {
        sound->previous_ = list.last;
        sound->next_ = nullptr;
        (list.last != nullptr ? list.last->next_ : list.first) = sound;
        list.last = sound;
    }

    // The sound must be on `list`. A null neighbour means the sound was at that end, so the list's
    // first or last pointer moves instead of a neighbour's link.
    static void unlink(SoundList& list, KSound* sound) {
        (sound->previous_ != nullptr ? sound->previous_->next_ : list.first) = sound->next_;
        (sound->next_ != nullptr ? sound->next_->previous_ : list.last) = sound->previous_;
        sound->next_ = sound->previous_ = nullptr;
    }

    void run() {
        while (!stopThread.load()) {
            // The sleep happens before the lock is taken, so the main thread can take the mutex
            // between cycles. A stop request is therefore seen within about a millisecond plus one
            // cycle.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const std::lock_guard lock(mutex);
            serviceLocked();
        }
    }

    void serviceLocked() {
        for (KSound* sound = playing.first; sound != nullptr;) {
            // stopStreamLocked rewrites this sound's next_ when it moves the sound to the idle
            // list. The successor is saved first so the walk stays on the playing list.
            KSound* const next = sound->next_;  // a stop moves the sound to the idle list
            sound->serviceLocked();
            sound = next;
        }
    }
};

namespace {
KSoundSystem gSound;
}

// ---- The system ----

void KSound::startSystem(const SystemOptions& options) {
    // The call is idempotent until shutdown(). If the device is already open, the short-circuit
    // keeps it and `options.backend` is not used.
    if (gSound.initialized) return;
    gSound.deviceFailed = false;
    if (!platform::audioOpen() && !platform::openAudio(options.backend)) {
        gSound.deviceFailed = true;
        KSystem::logMessage("Sound: SDL_OpenAudioDevice failed (%s), ERROR; playing silent",
                            platform::audioError());
    }
    KSystem::logMessage(platform::audioBackend() == platform::AudioBackend::kSdl
                            ? "Sound: SDL audio initialized"
                            : "Sound: silent audio initialized");
    KSystem::logMessage("Sound: primary buffer started");
    gSound.globallyPaused = false;
    // The flag is cleared because a previous shutdown() set it. Without this, a restarted thread
    // would leave its loop at once.
    gSound.stopThread = false;
    // Without the thread, nothing refills streams unless the caller invokes serviceStreams() or
    // advanceGameTime().
    if (options.streamThread) gSound.thread = std::thread([] { gSound.run(); });
    gSound.initialized = true;
}

bool KSound::systemStarted() { return gSound.initialized; }

bool KSound::deviceWorks() { return gSound.initialized && !gSound.deviceFailed; }

// Streams are refilled after every step's mix, as the stream thread would in
// real time, so that a run plays them the same however fast it goes.
void KSound::advanceGameTime(int32_t steps) {
    // Each step is a hundredth of a second of frames at the platform rate. The whole function does
    // nothing unless the silent backend is the one open.
    constexpr int32_t kFramesPerStep = platform::kAudioRate / 100;
    if (!gSound.initialized || platform::audioBackend() != platform::AudioBackend::kSilent) return;
    for (int32_t i = 0; i < steps; ++i) {
        platform::advanceSilentAudio(kFramesPerStep);
        serviceStreams();
    }
}

void KSound::shutdown() {
    if (!gSound.initialized) return;
    // The thread is joined first, so it cannot be refilling a stream while the streams below are
    // stopped.
    gSound.stopThread = true;
    if (gSound.thread.joinable()) gSound.thread.join();
    {
        const std::lock_guard lock(gSound.mutex);
        while (KSound* sound = gSound.playing.first) sound->stopStreamLocked();
    }
    gSound.globallyPaused = false;
    // By now every sound is on the idle list. release() takes the mutex itself, which is why this
    // walk runs after the locked block and not inside it; std::mutex cannot be locked twice by one
    // thread.
    for (KSound* sound = gSound.idle.first; sound != nullptr; sound = sound->next_) sound->release();
    gSound.scratch = {};
    // The backend is read before closeAudio(), so the message names the backend that was actually
    // open.
    const bool sdl = platform::audioBackend() == platform::AudioBackend::kSdl;
    platform::closeAudio();
    KSystem::logMessage("Sound: primary buffer released");
    KSystem::logMessage(sdl ? "Sound: SDL audio released" : "Sound: silent audio released");
    gSound.initialized = false;
}

bool KSound::globallyPaused() { return gSound.globallyPaused; }

void KSound::serviceStreams() {
    const std::lock_guard lock(gSound.mutex);
    gSound.serviceLocked();
}

int32_t KSound::attenuation(int32_t percent) {
    // Percents outside the range are clamped, so −5 gives silence and both 99 and 100 give index
    // 99 (−12).
    return kVolumeTable[size_t(std::clamp(percent, 0, kMaxVolume - 1))];
}

void KSound::pauseAll() {
    if (!gSound.initialized || gSound.globallyPaused) return;
    const std::lock_guard lock(gSound.mutex);
    // Playing streams are paused unless they are already paused. Samples are on the idle list and
    // are paused only when their buffer is actually playing. In both cases pausedByAll_ marks the
    // sound for resumeAll().
    for (KSound* sound = gSound.playing.first; sound != nullptr; sound = sound->next_) {
        if (!sound->paused_) sound->pauseByAll();
    }
    for (KSound* sound = gSound.idle.first; sound != nullptr; sound = sound->next_) {
        if (!sound->paused_ && sound->buffer_ != nullptr && platform::audioBufferPlaying(sound->buffer_)) {
            sound->pauseByAll();
        }
    }
    gSound.globallyPaused = true;
}

void KSound::resumeAll() {
    if (!gSound.initialized || !gSound.globallyPaused) return;
    // Only sounds that pauseAll() marked are resumed. A sound the game had paused itself stays
    // paused.
    gSound.globallyPaused = false;
    const std::lock_guard lock(gSound.mutex);
    for (SoundList* list : {&gSound.playing, &gSound.idle}) {
        for (KSound* sound = list->first; sound != nullptr; sound = sound->next_) {
            if (sound->pausedByAll_) sound->resumeFromAll();
        }
    }
}

// ---- One sound ----

// Sounds made before the system was started (tools that load content without
// the game's loop) play on the silent device.
KSound::KSound() {
    // This is a lazy start. The first KSound opens the silent device unless startSystem() ran
    // before, so such a sound is never on a real device.
    if (!gSound.initialized) {
        SystemOptions silent;
        silent.backend = platform::AudioBackend::kSilent;
        startSystem(silent);
    }
    const std::lock_guard lock(gSound.mutex);
    // Every new sound starts on the idle list and moves to the playing list only in playStream().
    KSoundSystem::append(gSound.idle, this);
}

KSound::~KSound() {
    {
        const std::lock_guard lock(gSound.mutex);
        // The sound is first moved to the idle list if it was playing, then taken off that list,
        // so after this block it is on no list at all. release() runs after the block because it
        // may lock the mutex itself.
        if (inPlayingList_) stopStreamLocked();
        KSoundSystem::unlink(gSound.idle, this);
    }
    release();
}

bool KSound::createBuffer(const platform::AudioFormat& format, uint32_t bytes) {
    buffer_ = platform::createAudioBuffer(format, bytes);
    if (buffer_ == nullptr) {
        KSystem::logMessage("Sound: createAudioBuffer (secondary) failed for %s, ERROR", path_.c_str());
        return false;
    }
    format_ = format;
    // A new buffer starts centred, as each play call also sets it.
    platform::setAudioBufferPan(buffer_, 0);
    return true;
}

bool KSound::loadSample(const char* path, bool loop) {
    // release() runs first so that any failure below leaves the sound holding nothing. Loads are
    // refused while everything is globally paused.
    release();
    if (gSound.globallyPaused) return false;
    path_ = path;
    KResourceBuffer file;
    if (!loadResource(path, &file)) return false;
    const std::span<const uint8_t> bytes(file.data.get(), file.size);
    std::string error;
    platform::AudioFormat format;
    std::span<const uint8_t> pcm;
    bool decoded = false;
    if (endsWithNoCase(path_, ".wav")) {
        KWavSound wav;
        decoded = readWav(bytes, &wav, &error);
        format = wav.format;
        pcm = wav.pcm;
    } else if (endsWithNoCase(path_, ".ogg")) {
        // Ogg data is decoded into the system's shared scratch vector, which is reused from one
        // load to the next. `pcm` views that vector until the write below.
        decoded = decodeOggFile(bytes, &format, &gSound.scratch, &error);
        pcm = gSound.scratch;
    } else {
        error = "no sound decoder for this extension";
    }
    if (!decoded) {
        KSystem::logMessage("Sound: cannot load %s: %s", path, error.c_str());
        return false;
    }
    if (!createBuffer(format, uint32_t(pcm.size()))) return false;
    platform::writeAudioBuffer(buffer_, 0, pcm.data(), uint32_t(pcm.size()));
    // Each successful load resets the buffer and volume_ to full volume and forgets any earlier
    // setVolume().
    platform::setAudioBufferVolume(buffer_, attenuation(kMaxVolume));
    loaded_ = true;
    volume_ = kMaxVolume;
    loop_ = loop;
    return true;
}

bool KSound::loadStream(const char* path) {
    release();
    if (gSound.globallyPaused) return false;
    path_ = path;
    // file_ keeps the file bytes for the sound's whole life, because decoder_ reads from that
    // memory while the stream plays.
    if (!loadResource(path, &file_)) return false;
    std::string error;
    if (!decoder_.open({file_.data.get(), file_.size}, &error)) {
        KSystem::logMessage("Sound: cannot load %s: %s", path, error.c_str());
        release();
        return false;
    }
    // The decode buffer holds one half (32,768 bytes); fill() stages each half's data there before
    // writing it to the device buffer.
    decodeBuffer_.assign(kStreamHalf, 0);
    if (!createBuffer(decoder_.format(), kStreamBuffer)) {
        release();
        return false;
    }
    loaded_ = true;
    isStream_ = true;
    return true;
}

void KSound::release() {
    if (isStream_ || inPlayingList_) {
        const std::lock_guard lock(gSound.mutex);
        stopStreamLocked();
    }
    decoder_.close();
    if (buffer_ != nullptr) {
        platform::stopAudioBuffer(buffer_);
        platform::destroyAudioBuffer(buffer_);
        buffer_ = nullptr;
    }
    decodeBuffer_ = {};
    file_ = KResourceBuffer{};
    loaded_ = isStream_ = false;
    paused_ = pausedByAll_ = false;
    savedCursor_ = -1;
}

void KSound::playSample() {
    if (!loaded_ || isStream_ || paused_ || gSound.globallyPaused) return;
    platform::setAudioBufferVolume(buffer_, attenuation(volume_));
    platform::setAudioBufferPan(buffer_, 0);
    platform::setAudioBufferCursor(buffer_, 0);
    platform::playAudioBuffer(buffer_, loop_);
}

void KSound::playStream(bool loop, bool randomStart, double random01) {
    if (gSound.globallyPaused || !loaded_ || !isStream_) return;
    {
        // The stream thread may be stopping this stream now: read and reset its
        // state under the mutex.
        const std::lock_guard lock(gSound.mutex);
        if (paused_) return;
        // This call resets the flags and rewinds the decoder. After it the sound is on the idle
        // list, so the decoding below can run without the mutex; the thread only services playing
        // sounds.
        stopStreamLocked();
    }
    nextHalf_ = 0;
    drained_ = false;
    // `random01` is clamped to 0..1 and scaled by duration(). For example, 0.25 seeks to a quarter
    // of the stream's duration.
    if (randomStart && !decoder_.seek(std::clamp(random01, 0.0, 1.0) * decoder_.duration())) {
        KSystem::logMessage("Sound: random start failed for %s, playing from the start", path_.c_str());
        if (!decoder_.rewind()) return;
    }
    if (fill(0, loop) <= 0) {
        KSystem::logMessage("Sound: stream %s decodes nothing, not started", path_.c_str());
        return;
    }
    // A stream shorter than one half has nothing for the second: it plays the
    // first and stops when the cursor reaches the second.
    const int32_t second = fill(1, loop);
    // The stream does not start on a decode error, or when a looping stream decoded nothing into
    // the second half even after rewinding. A non-looping stream with an empty second half still
    // plays, as `drained_`.
    if (second < 0 || (second == 0 && loop)) return;
    drained_ = second == 0;
    platform::setAudioBufferVolume(buffer_, attenuation(volume_));
    platform::setAudioBufferPan(buffer_, 0);
    platform::setAudioBufferCursor(buffer_, 0);
    // The device buffer always loops, because it is a ring. The end of a non-looping stream is
    // handled by `drained_` in serviceLocked().
    platform::playAudioBuffer(buffer_, true);
    const std::lock_guard lock(gSound.mutex);
    // The stream is registered last, under the mutex. The thread first sees it with both halves
    // filled and nextHalf_ at 0, which means half 0 is refilled when the cursor enters half 1.
    KSoundSystem::unlink(gSound.idle, this);
    KSoundSystem::append(gSound.playing, this);
    inPlayingList_ = true;
    streamLoop_ = loop;
}

int32_t KSound::fill(uint32_t half, bool loop) {
    uint32_t filled = 0;
    // A loop rewinds again only after it decoded something since the last
    // rewind, so a stream that decodes nothing cannot spin here.
    bool rewound = false;
    // Worked case: the decoder gives 10,000 bytes and then 0, and the stream does not loop. filled
    // becomes 10,000, the remaining 22,768 bytes are zeroed, and the function returns 10,000. When
    // looping, the zero read leads to a rewind and the half keeps filling from the start.
    while (filled < kStreamHalf) {
        const int32_t got = decoder_.read(decodeBuffer_.data() + filled, int32_t(kStreamHalf - filled));
        if (got < 0) return -1;
        if (got > 0) {
            filled += uint32_t(got);
            rewound = false;
            continue;
        }
        if (!loop || rewound) break;
        if (!decoder_.rewind()) return -1;
        rewound = true;
    }
    std::memset(decodeBuffer_.data() + filled, 0, kStreamHalf - filled);
    // The whole half is always written, at byte offset half · 32,768, so any data from the
    // previous pass cannot remain in it.
    platform::writeAudioBuffer(buffer_, half * kStreamHalf, decodeBuffer_.data(), kStreamHalf);
    platform::setAudioBufferPan(buffer_, 0);
    return int32_t(filled);
}

// One stream's part of a thread cycle, with the mutex held.
void KSound::serviceLocked() {
    // A service call only runs with a device buffer present and the stream not paused.
    if (buffer_ == nullptr || paused_) return;
    const uint32_t cursor = platform::audioBufferCursor(buffer_);
    const bool cursorInSecond = cursor >= kStreamHalf;
    // The refill goes ahead only when the cursor is in the other half from the one to be filled.
    // Example: nextHalf_ 0 with the cursor at 40,000 gives true and true, so half 0 is filled.
    // With the cursor at 1,000 the call returns and waits.
    if (cursorInSecond != (nextHalf_ == 0)) return;
    if (drained_) {
        // The cursor entered the silent half: the last data has played.
        stopStreamLocked();
        return;
    }
    const int32_t produced = fill(nextHalf_, streamLoop_);
    // The target half is toggled even when nothing was decoded. After a drain, the next trigger is
    // then the cursor entering the silent half that was just filled.
    nextHalf_ ^= 1;
    if (produced > 0) return;
    if (produced == 0 && !streamLoop_) {
        drained_ = true;
        return;
    }
    // This point is reached on a decoding error (negative), or when a looping stream decoded
    // nothing even after rewinding.
    KSystem::logMessage(produced < 0 ? "Sound: decoding failed for stream %s, stopped"
                                     : "Sound: looping stream %s decodes nothing, stopped",
                        path_.c_str());
    stopStreamLocked();
}

void KSound::stop() {
    if (gSound.globallyPaused) return;
    if (isStream_) {
        // The stream path does not check loaded_ here, because stopStreamLocked() checks it.
        const std::lock_guard lock(gSound.mutex);
        stopStreamLocked();
        return;
    }
    if (!loaded_) return;
    platform::stopAudioBuffer(buffer_);
    paused_ = false;
}

void KSound::stopStreamLocked() {
    // This is safe on an idle sound: the list move only happens while the sound is registered on
    // the playing list.
    if (inPlayingList_) {
        KSoundSystem::unlink(gSound.playing, this);
        KSoundSystem::append(gSound.idle, this);
    }
    if (loaded_ && isStream_) {
        platform::stopAudioBuffer(buffer_);
        // The rewind makes the next playStream() start from the beginning, unless that call seeks
        // somewhere else.
        if (!decoder_.rewind()) KSystem::logMessage("Sound: rewind failed for stream %s", path_.c_str());
    }
    savedCursor_ = -1;
    paused_ = pausedByAll_ = false;
    inPlayingList_ = streamLoop_ = drained_ = false;
}

bool KSound::isPlaying() const {
    if (!loaded_ || gSound.globallyPaused) return false;
    if (isStream_) {
        // The lock is needed because the stream thread can stop the stream, and so clear
        // inPlayingList_, at any moment.
        const std::lock_guard lock(gSound.mutex);
        return inPlayingList_ && !paused_;
    }
    return !paused_ && platform::audioBufferPlaying(buffer_);
}

void KSound::setVolume(int32_t percent) {
    // Percents are clamped to 0..100.
    volume_ = std::clamp(percent, 0, kMaxVolume);
    if (buffer_ != nullptr) platform::setAudioBufferVolume(buffer_, attenuation(volume_));
}

void KSound::pauseByAll() {
    // The buffer must be non-null. pauseAll() only reaches this with playing streams, which have
    // buffers, or with idle sounds whose buffer it has checked.
    savedCursor_ = int32_t(platform::audioBufferCursor(buffer_));
    platform::stopAudioBuffer(buffer_);
    paused_ = pausedByAll_ = true;
}

void KSound::resumeFromAll() {
    platform::setAudioBufferVolume(buffer_, attenuation(volume_));
    platform::setAudioBufferPan(buffer_, 0);
    // The sound restarts at the saved cursor, or at 0 when none was saved (−1). It loops for
    // streams, whose buffer is a ring, and for samples loaded with `loop`.
    platform::setAudioBufferCursor(buffer_, uint32_t(std::max(savedCursor_, 0)));
    platform::playAudioBuffer(buffer_, isStream_ || loop_);
    paused_ = pausedByAll_ = false;
    savedCursor_ = -1;
}
