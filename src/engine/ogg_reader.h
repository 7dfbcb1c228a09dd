// The Ogg Vorbis reader: decodes a Vorbis file held in memory to 16-bit PCM.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/platform/audio.h"

// A decoder over the bytes of one Ogg Vorbis file in memory, producing 16-bit
// signed little-endian PCM of the stream's channels (1 or 2) and rate. The bytes
// are read in place: they must outlive the decoder or its next `open`. A stream
// whose later parts change the channels or the rate fails when it reaches them.
class KOggDecoder {
public:
    KOggDecoder();
    ~KOggDecoder();
    KOggDecoder(const KOggDecoder&) = delete;
    KOggDecoder& operator=(const KOggDecoder&) = delete;

    // Opens `file`, closing what was open. False, with a reason in `error` (when
    // not null), when it is not a Vorbis stream of 1 or 2 channels.
    [[nodiscard]] bool open(std::span<const uint8_t> file, std::string* error);
    void close();
    bool isOpen() const;
    // The PCM format of the open stream.
    const platform::AudioFormat& format() const { return format_; }
    // Length of the whole stream in seconds (0 when unknown).
    double duration() const;

    // Decodes up to `bytes` bytes (whole frames) into `out`: the number written,
    // 0 at the end of the stream, -1 on a decoding error (the stream stays open).
    int32_t read(uint8_t* out, int32_t bytes);
    // Moves to `seconds` from the start (clamped to the stream); false on failure.
    [[nodiscard]] bool seek(double seconds);
    [[nodiscard]] bool rewind();

private:
    struct State;
    std::unique_ptr<State> state_;
    platform::AudioFormat format_;
};

// Decodes a whole Ogg Vorbis file into `pcm` (replacing its contents, keeping its
// capacity). False, with a reason in `error`, when the file does not open or a
// decoding error comes before its end.
[[nodiscard]] bool decodeOggFile(std::span<const uint8_t> file, platform::AudioFormat* format,
                                 std::vector<uint8_t>* pcm, std::string* error);
