// KSound: one sound of the game, either a sample decoded whole into one device
// buffer or a stream decoded into a small ring buffer while it plays.
//
// The sound system (the device, the stream thread and the lists) starts with the
// first KSound and ends with `shutdown`. Every KSound is on exactly one of two
// lists: the playing streams, which the stream thread refills, or the idle list
// that holds everything else. A stream's device buffer is 65,536 bytes in two
// halves of 32,768; the thread wakes every millisecond and, when the play cursor
// has moved into one half, refills the other half from the decoder, so that the
// data stays a half ahead of the cursor.
//
// One mutex (the sound system's) guards both lists, the in-playing-list and
// stream-loop flags and every use of a registered stream's buffer and decoder;
// the thread holds it for a whole refill cycle. Samples belong to the main
// thread alone. `pauseAll` (the window lost activation) pauses every playing
// sound and marks it; `resumeAll` resumes exactly the marked ones at their
// cursors. While everything is paused, loads fail, play requests and stops are
// ignored and nothing reports playing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ogg_reader.h"
#include "engine/platform/audio.h"
#include "engine/resource_archive.h"

class KSound {
public:
    static constexpr uint32_t kStreamHalf = 32768;
    static constexpr uint32_t kStreamBuffer = 2 * kStreamHalf;
    static constexpr int32_t kMaxVolume = 100;

    struct SystemOptions {
        platform::AudioBackend backend = platform::AudioBackend::kSdl;
        // Tests drive the refills themselves with `serviceStreams`.
        bool streamThread = true;
    };

    // The first KSound starts the sound system on the silent device unless
    // `startSystem` ran before.
    KSound();
    // Destroys the sound: takes it off its list and releases it.
    ~KSound();
    KSound(const KSound&) = delete;
    KSound& operator=(const KSound&) = delete;

    // Starts the sound system (once until `shutdown`): opens the device with the
    // backend asked for (a failed SDL device leaves the silent one), then starts
    // the stream thread. An already open device is kept as it is.
    static void startSystem(const SystemOptions& options);
    static bool systemStarted();
    // Started with the device asked for: false before the start and when the
    // system's device could not be opened (the game then plays silent).
    static bool deviceWorks();
    // Stops the thread, releases every sound (the objects stay valid and empty)
    // and closes the device.
    static void shutdown();
    static void pauseAll();
    static void resumeAll();
    static bool globallyPaused();
    // Game time passed: the silent device mixes 441 frames per 10 ms logic
    // step and the streams are refilled after each, so that headless runs play
    // their sounds in game time. Nothing with a real device, which plays in
    // real time.
    static void advanceGameTime(int32_t steps);
    // One cycle of the stream thread: refills every playing stream that needs it.
    static void serviceStreams();

    // Attenuation in hundredths of a decibel for a volume percent (clamped to 0..99).
    static int32_t attenuation(int32_t percent);

    // Keeps the file (read through the resource archives) in memory and opens it
    // as an Ogg Vorbis stream. False, holding nothing, on failure.
    [[nodiscard]] bool loadStream(const char* path);
    // Decodes the whole file by its extension (".wav" or ".ogg", any case) into
    // one buffer; `loop` makes playSample loop. False, holding nothing, on failure.
    [[nodiscard]] bool loadSample(const char* path, bool loop);
    void playSample();
    // Plays the stream from its start, or from `random01` (0 to 1) of its length
    // when `randomStart` is set; the caller draws the number from its generator.
    void playStream(bool loop, bool randomStart, double random01);
    void stop();
    bool isPlaying() const;
    // 0 to 100 percent, applied to the buffer at once.
    void setVolume(int32_t percent);
    // Frees the buffer, the decoder and the file data.
    void release();

    bool isLoaded() const { return loaded_; }
    bool isStream() const { return isStream_; }
    int32_t volume() const { return volume_; }
    // The device buffer (tests), or null.
    platform::AudioBuffer* buffer() const { return buffer_; }

private:
    friend struct KSoundSystem;

    // Fills one half of a stream's buffer: the decoded bytes, or 0 when the stream
    // has ended (or decodes nothing), or -1 on a decoding error.
    int32_t fill(uint32_t half, bool loop);
    // Stops a stream with the system's mutex held.
    void stopStreamLocked();
    void serviceLocked();
    void pauseByAll();
    void resumeFromAll();
    [[nodiscard]] bool createBuffer(const platform::AudioFormat& format, uint32_t bytes);

    KSound* next_ = nullptr;
    KSound* previous_ = nullptr;
    std::string path_;
    KOggDecoder decoder_;
    platform::AudioFormat format_;
    platform::AudioBuffer* buffer_ = nullptr;
    int32_t savedCursor_ = -1;
    bool loaded_ = false;
    bool paused_ = false;
    bool pausedByAll_ = false;
    bool loop_ = false;
    int32_t volume_ = kMaxVolume;
    uint32_t nextHalf_ = 0;
    bool isStream_ = false;
    bool inPlayingList_ = false;
    bool streamLoop_ = false;
    // A non-looping stream's decoder reached its end: the half filled last is
    // silence, and the stream stops when the cursor enters it.
    bool drained_ = false;
    KResourceBuffer file_;
    std::vector<uint8_t> decodeBuffer_;
};
