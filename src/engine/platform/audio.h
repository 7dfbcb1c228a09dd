// The sound device: one output of 44,100 Hz, 16-bit stereo, and the sound
// buffers mixed into it. A buffer holds PCM of its own format (1 or 2 channels,
// 8-bit unsigned or 16-bit signed little-endian, any rate above 0), which the
// mixer converts; it plays once or looped from its play cursor, at a volume in
// hundredths of a decibel (0 full, -10000 silent), panned to the centre.
//
// Two backends: an SDL2 audio device whose callback mixes on SDL's audio
// thread, and a silent device that mixes only when the game advances it (441
// frames per 10 ms logic step), so that headless runs play in game time and can
// capture their mix. Without a device every buffer operation still works on the
// buffer's own state and nothing is heard.
//
// Thread safety: every call may come from any thread. The device keeps its own
// lock, held only for short copies of buffer state and while the mixer mixes one
// chunk of at most 512 frames; the mixer never takes any lock of its callers (the
// sound system's), so callers may hold theirs. A buffer is destroyed under that
// lock: a mix running at the same time never touches it afterwards.
#pragma once

#include <cstdint>
#include <cstdio>

namespace platform {

inline constexpr int32_t kAudioRate = 44100;
inline constexpr int32_t kAudioChannels = 2;
// Volumes in hundredths of a decibel.
inline constexpr int32_t kAudioSilence = -10000;
inline constexpr int32_t kAudioFull = 0;

struct AudioFormat {
    int32_t channels = 2;  // 1 or 2
    int32_t rate = kAudioRate;
    int32_t bits = 16;  // 8 (unsigned) or 16 (signed little-endian)
    int32_t blockAlign() const { return channels * bits / 8; }
};

// Whether the format can be played: 1-2 channels, 8 or 16 bits, rate above 0.
bool validAudioFormat(const AudioFormat& format);

enum class AudioBackend {
    kSdl,     // the system's device through SDL2; falls back to silent when it fails
    kSilent,  // no output; mixing advances with advanceSilentAudio
};

// Opens the device (once; a second open changes nothing and returns what the
// first returned). False when an SDL device was asked for and could not be opened
// (no audio driver, no device): the device is then the silent one and the reason
// is in `audioError`, for the caller to log. closeAudio waits for a mix that is
// running; the buffers stay as they are.
bool openAudio(AudioBackend backend);
void closeAudio();
bool audioOpen();
AudioBackend audioBackend();
// The reason the last open failed, "" when it did not; valid until the next open.
const char* audioError();

// The silent device: mixes `frames` output frames now (the game calls it with
// 441 per logic step). Does nothing with the SDL device, while paused or closed.
void advanceSilentAudio(int32_t frames);
// Every mixed frame is also written to `file` (16-bit stereo little-endian PCM,
// no header; the caller writes the WAV header), or to nothing for null. Once the
// call returns the previous file is no longer written to.
void captureAudio(std::FILE* file);
// Frames mixed since the device was opened.
int64_t mixedAudioFrames();
// Pauses or resumes the whole output (the SDL device stops pulling data, the
// silent one ignores advanceSilentAudio); buffers keep their state.
void pauseAudioOutput(bool paused);

class AudioBuffer;

// A buffer of `bytes` bytes of silence in `format`; null for an invalid format,
// a size of 0 or when memory runs out.
AudioBuffer* createAudioBuffer(const AudioFormat& format, uint32_t bytes);
void destroyAudioBuffer(AudioBuffer* buffer);
uint32_t audioBufferSize(const AudioBuffer* buffer);
// Copies `bytes` bytes at `offset` into the buffer (clipped to its size).
void writeAudioBuffer(AudioBuffer* buffer, uint32_t offset, const void* data, uint32_t bytes);
// Plays from the play cursor, once (stopping at the end, the cursor then at
// the end) or looped; stop keeps the cursor.
void playAudioBuffer(AudioBuffer* buffer, bool loop);
void stopAudioBuffer(AudioBuffer* buffer);
bool audioBufferPlaying(const AudioBuffer* buffer);
// Whether the buffer is playing looped (false once stopped).
bool audioBufferLooping(const AudioBuffer* buffer);
// The play cursor in bytes of the buffer's own format (a multiple of its block);
// setting it rounds down to a block and clamps to the end of the last whole frame.
uint32_t audioBufferCursor(const AudioBuffer* buffer);
void setAudioBufferCursor(AudioBuffer* buffer, uint32_t bytes);
// Volume in hundredths of a decibel, clamped to kAudioSilence..kAudioFull.
void setAudioBufferVolume(AudioBuffer* buffer, int32_t volume);
// Pan in hundredths of a decibel (-10000 left .. 10000 right); 0 is the centre.
void setAudioBufferPan(AudioBuffer* buffer, int32_t pan);

}  // namespace platform
