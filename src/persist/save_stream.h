// HoSaveStream: the binary format of the player's files (saved games, profiles,
// game properties): a header, a payload of little-endian values scrambled by
// position, and checkpoints of a running checksum. One object reads or writes,
// so every file format is a single routine that serves both directions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HoSymbol;

class HoSaveStream {
public:
    static constexpr int32_t kFormatVersion = 96;
    static constexpr int32_t kHeaderSize = 16;
    // Symbols of this length or more are damage.
    static constexpr int32_t kMaxSymbolLength = 65536;
    // User versions a writer may choose. 0 is refused: its version word (96) would
    // read back as the old single-number form, user version 96.
    static constexpr int32_t kMinUserVersion = 1;
    static constexpr int32_t kMaxUserVersion = 65535;

    enum OpenResult : int32_t {
        kOpened = 0,
        kCannotOpen = -1,
        kDamaged = -2,
    };

    HoSaveStream() = default;
    // An open writer that was never closed is abandoned: its file is not touched.
    ~HoSaveStream();
    HoSaveStream(const HoSaveStream&) = delete;
    HoSaveStream& operator=(const HoSaveStream&) = delete;

    // Starts a file to be written at `path` (resolved like every player path):
    // the header and its checkpoint go into the buffer. `randomWord` is the
    // header's random word (the game passes its generator). Nothing is written to
    // disk before `close`. False, with the stream closed, when the user version is
    // outside kMinUserVersion..kMaxUserVersion, the resolved path is too long, its
    // folder is missing or it names a folder. Any stream still open is abandoned.
    bool openForWriting(const std::string& path, int32_t userVersion, uint32_t randomWord);
    // Reads the whole file at `path` and checks its header: kOpened, kCannotOpen
    // when it cannot be opened (missing, a folder, a path too long), kDamaged when
    // it is short or its header is wrong. On success the position is just past the
    // header's checkpoint; on failure the stream is closed.
    OpenResult openForReading(const std::string& path);
    // The same over bytes already in memory (tests, fuzzing, tools).
    OpenResult openForReadingBytes(std::vector<uint8_t> bytes);

    // Write mode stores the value at the position (appending at the end of the
    // buffer, overwriting after a seek back); read mode fills it and returns false
    // when the buffer ends before the value (or a symbol's length is not -1 and not
    // 0..kMaxSymbolLength-1). A failed call leaves the position, the checksum and
    // the value as they were. Every call fails on a closed stream.
    bool serializeByte(uint8_t* value);
    bool serializeInt(int32_t* value);
    bool serializeFloat(float* value);
    // int32 length and the name bytes; -1 stands for null. Read names are interned.
    bool serializeSymbol(HoSymbol** symbol);
    bool serializeBytes(void* bytes, int32_t length);

    // Writing: appends the running checksum as a plain word and restarts the
    // checksum at the new position. Reading: reads the plain word and fails when it
    // differs from the running checksum, then restarts the same way.
    bool checkpoint();

    // Writing: finishes the file safely (written to a temporary file beside the
    // target, flushed to disk, then renamed over it), so a crash or a full disk
    // leaves the previous file whole. Returns false when the file could not be
    // written (the old file is then unchanged). Reading: releases the buffer and
    // returns true. Either way the stream is closed; closing a closed stream
    // returns false. The versions stay readable after closing.
    bool close();
    // Closes without writing anything: a writer's target keeps its old contents.
    void abandon();

    // Moves to an absolute position 0..buffer size (a writer's placeholder, a
    // reader's jump) and restarts the checksum with that position as its seed, so
    // the next checkpoint covers the bytes from there. False (nothing changed) for
    // a position outside the buffer or a closed stream.
    bool seek(int32_t position);
    int32_t position() const { return position_; }
    // The bytes between the position and the end of the buffer: all that is left
    // to describe whatever a reader has still to read.
    int32_t remaining() const { return int32_t(buffer_.size()) - position_; }

    bool isWriting() const { return writing_; }
    bool isReading() const { return reading_; }
    // Reading without applying: values are read and dropped by the records. The
    // direction stays the one the stream was opened in; this flag only tells the
    // records whether to store what they read.
    void setReading(bool reading) { reading_ = reading; }
    // Left as the owner sets it; opening and closing do not change it.
    bool noResolve() const { return noResolve_; }
    void setNoResolve(bool noResolve) { noResolve_ = noResolve; }
    int32_t formatVersion() const { return formatVersion_; }
    int32_t userVersion() const { return userVersion_; }
    const std::vector<uint8_t>& buffer() const { return buffer_; }

    // The scrambled form of plain byte `b` at file position `p`, and back.
    static uint8_t scramble(uint8_t b, uint32_t p);
    static uint8_t unscramble(uint8_t stored, uint32_t p);
    // The checksum after plain byte `b`.
    static uint32_t addToChecksum(uint32_t checksum, uint8_t b);

private:
    void reset();
    bool transfer(uint8_t* plain, int32_t length);
    bool put(const uint8_t* plain, int32_t length);
    bool take(uint8_t* plain, int32_t length);
    bool putPlainWord(uint32_t word);
    bool readSymbol(HoSymbol** symbol);
    bool readHeader();

    std::string path_;
    std::vector<uint8_t> buffer_;
    int32_t position_ = 0;
    bool open_ = false;
    bool writing_ = false;
    bool reading_ = false;
    bool noResolve_ = false;
    uint32_t checksum_ = 0;
    int32_t formatVersion_ = kFormatVersion;
    int32_t userVersion_ = 0;
};
