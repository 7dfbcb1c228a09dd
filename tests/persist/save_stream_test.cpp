// HoSaveStream: scrambling, checksums, the header, values of every kind, seeking,
// damaged input, and replacing the file safely.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine/ksystem.h"
#include "engine/platform/durable_file.h"
#include "persist/save_stream.h"
#include "script/symbol.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// One folder per process: CTest runs the tests of this suite in parallel.
fs::path work() {
    return fs::path(LUMINDRA_TEST_WORK) / ("save_stream_" + std::to_string(getpid()));
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
Bytes fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
}

uint32_t wordAt(const Bytes& bytes, size_t at) {
    // Assembles a little-endian word. The top byte is widened to uint32_t before the 24-bit shift
    // so that bytes of 0x80 and above do not overflow a signed int.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
}

// A header made by hand: three words scrambled in place, then the plain checksum.
Bytes handMadeHeader(uint32_t first, uint32_t second, uint32_t version) {
    // The checksum is taken over the plain bytes, each byte is scrambled with its own index 0..11,
    // and the checksum goes into bytes 12..15 unscrambled, low byte first.
    Bytes bytes;
    uint32_t checksum = 0;
    for (uint32_t word : {first, second, version}) {
        for (int i = 0; i < 4; ++i) {
            const uint8_t plain = uint8_t(word >> (8 * i));
            checksum = HoSaveStream::addToChecksum(checksum, plain);
            // bytes.size() before the push is the index this byte will have.
            bytes.push_back(HoSaveStream::scramble(plain, uint32_t(bytes.size())));
        }
    }
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(checksum >> (8 * i)));
    return bytes;
}

// The work folder is made once per suite and removed afterwards. TearDown clears any injected
// write fault so that a test which fails midway does not leave the fault set for the next one.
class SaveStreamTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        fs::remove_all(work());
        fs::create_directories(work());
    }
    static void TearDownTestSuite() { fs::remove_all(work()); }
    void TearDown() override {
        platform::setDurableWriteFaultForTesting(platform::DurableWriteFault::kNone);
    }

    // A writer whose file is never written: only its buffer is looked at.
    static void openWriter(HoSaveStream* stream, uint32_t random = 0x12345678,
                           int32_t userVersion = 7) {
        ASSERT_TRUE(stream->openForWriting((work() / "memory.sav").string(), userVersion, random));
    }

    static void openReader(HoSaveStream* stream, const Bytes& bytes) {
        ASSERT_EQ(stream->openForReadingBytes(bytes), HoSaveStream::kOpened);
    }

    // The int32 stored in `path`'s payload, or -1 when it does not read back whole.
    static int32_t storedValue(const fs::path& path) {
        HoSaveStream reader;
        int32_t value = -1;
        // Any open result other than kOpened, and a payload whose checkpoint does not match, both
        // give -1.
        if (reader.openForReading(path.string()) != HoSaveStream::kOpened) return -1;
        if (!reader.serializeInt(&value) || !reader.checkpoint()) return -1;
        return value;
    }

    static bool writeValue(const fs::path& path, int32_t value) {
        HoSaveStream writer;
        // The chain stops at the first step that fails, and the file on disk changes only through
        // close().
        return writer.openForWriting(path.string(), 96, 99) && writer.serializeInt(&value) &&
               writer.checkpoint() && writer.close();
    }
};

// --- scrambling and the checksum ---

TEST(SaveStreamScrambling, StoredBytesOfKnownPositions) {
    struct Case {
        uint8_t plain;
        uint32_t position;
        uint8_t stored;
    };
    // Position 0: k = 0x3943, d = 0x7A, r = 5.
    const Case cases[] = {
        {0x00, 0, 0x4F},  {0x7A, 0, 0x00}, {0xFF, 0, 0xB0},
        {0x00, 1, 0xD7},  {0x00, 16, 0x94}, {0xAB, 0xFFFFFFFF, 0xA4},
    };
    // Each row is checked in both directions, at the first positions and at the last one,
    // 0xFFFFFFFF.
    for (const Case& c : cases) {
        EXPECT_EQ(HoSaveStream::scramble(c.plain, c.position), c.stored) << c.position;
        EXPECT_EQ(HoSaveStream::unscramble(c.stored, c.position), c.plain) << c.position;
    }
}

TEST(SaveStreamScrambling, EveryPositionScramblesOneToOne) {
    // At every tested position, all 256 inputs give different stored bytes and unscramble back, so
    // scrambling is one-to-one at each position.
    for (uint32_t position : {0u, 1u, 15u, 16u, 255u, 65535u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        std::vector<bool> seen(256, false);
        for (int b = 0; b < 256; ++b) {
            const uint8_t stored = HoSaveStream::scramble(uint8_t(b), position);
            EXPECT_FALSE(seen[stored]) << position;
            seen[stored] = true;
            EXPECT_EQ(HoSaveStream::unscramble(stored, position), b);
        }
    }
}

TEST(SaveStreamScrambling, ChecksumSteps) {
    struct Case {
        uint32_t seed;
        uint8_t b;
        uint32_t expected;
    };
    // The rows fit the seed plus the byte times 0x01010101, wrapped at 32 bits: 16 plus 0x80808080
    // is 0x80808090, and 0xFFFFFFFF plus 0x01010101 wraps to 0x01010100.
    const Case cases[] = {
        {0, 0x00, 0x00000000},  {0, 0x01, 0x01010101},  {0, 0xFF, 0xFFFFFFFF},
        {16, 0x80, 0x80808090}, {0xFFFFFFFF, 0x01, 0x01010100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HoSaveStream::addToChecksum(c.seed, c.b), c.expected) << c.seed << " " << int(c.b);
    }
}

// --- the header ---

TEST_F(SaveStreamTest, HeaderHoldsTheRandomWordTwiceTheVersionAndItsChecksum) {
    HoSaveStream writer;
    // The version word packs the user version into the high half and the format version 96 into
    // the low half: 7 * 65536 + 96 = 458848.
    openWriter(&writer, 0x12345678, 7);
    const Bytes& image = writer.buffer();
    ASSERT_EQ(image.size(), 16u);
    EXPECT_EQ(writer.position(), 16);
    EXPECT_EQ(image, handMadeHeader(0x12345678, 0x12345678, 7 * 65536 + 96));
    EXPECT_EQ(writer.userVersion(), 7);
    EXPECT_EQ(writer.formatVersion(), 96);
    EXPECT_TRUE(writer.isWriting());
    EXPECT_FALSE(writer.isReading());

    HoSaveStream reader;
    openReader(&reader, image);
    EXPECT_EQ(reader.position(), 16);
    EXPECT_EQ(reader.userVersion(), 7);
    EXPECT_EQ(reader.formatVersion(), 96);
    EXPECT_TRUE(reader.isReading());
    EXPECT_FALSE(reader.isWriting());
}

TEST_F(SaveStreamTest, VersionWordsOldAndNew) {
    struct Case {
        uint32_t word;
        int32_t user;
        int32_t format;
    };
    // A word below 65536 is read as an old one, with both versions equal to it, so 95 gives 95 and
    // 95. From 65536 upward the halves split: 65536 gives user 1 and format 0, and 0x00600060
    // gives 96 and 96.
    const Case cases[] = {
        {95, 95, 95},           {0, 0, 0},           {65535, 65535, 65535},
        {65536, 1, 0},          {0x00600060, 96, 96}, {0xFFFF0060, 65535, 96},
    };
    for (const Case& c : cases) {
        HoSaveStream reader;
        ASSERT_EQ(reader.openForReadingBytes(handMadeHeader(5, 5, c.word)), HoSaveStream::kOpened);
        EXPECT_EQ(reader.userVersion(), c.user) << c.word;
        EXPECT_EQ(reader.formatVersion(), c.format) << c.word;
    }
}

TEST_F(SaveStreamTest, DamagedHeadersAreRejected) {
    const Bytes good = handMadeHeader(0xCAFEF00D, 0xCAFEF00D, 96 * 65536 + 96);
    // Each damaged copy toggles bit 4 of one byte: index 2 is in the first random word, 9 in the
    // version and 13 in the checksum.
    auto flipped = [&](size_t at) {
        Bytes bytes = good;
        bytes[at] ^= 0x10;
        return bytes;
    };
    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"one byte short", Bytes(good.begin(), good.end() - 1)},
        {"words differ", handMadeHeader(1, 2, 96)},
        {"random word changed", flipped(2)},
        {"version changed", flipped(9)},
        {"checksum changed", flipped(13)},
    };
    for (const auto& [name, bytes] : cases) {
        HoSaveStream reader;
        EXPECT_EQ(reader.openForReadingBytes(bytes), HoSaveStream::kDamaged) << name;
        int32_t value = 0;
        EXPECT_FALSE(reader.serializeInt(&value)) << name;  // left closed
    }
}

TEST_F(SaveStreamTest, WritersRefuseUserVersionsWithoutAWordOfTheirOwn) {
    // User versions outside 1..65535 are refused. With 0, the word would be 96, which a reader
    // takes as an old word with user version 96; 65536 does not fit in the high half.
    for (int32_t version : {INT32_MIN, -1, 0, 65536}) {
        HoSaveStream writer;
        EXPECT_FALSE(writer.openForWriting((work() / "v.sav").string(), version, 1)) << version;
        EXPECT_FALSE(writer.isWriting());
    }
    for (int32_t version : {1, 96, 65535}) {
        HoSaveStream writer;
        EXPECT_TRUE(writer.openForWriting((work() / "v.sav").string(), version, 1)) << version;
    }
}

// --- values ---

TEST_F(SaveStreamTest, EveryKindOfValueReadsBackAsWritten) {
    const int32_t ints[] = {0, 1, -1, INT32_MIN, INT32_MAX};
    const float floats[] = {0.0f, -0.0f, 1.5f, -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::quiet_NaN()};
    // The cases are null, the empty name, an ordinary name and the longest name allowed,
    // kMaxSymbolLength - 1 characters.
    HoSymbol* symbols[] = {nullptr, intern(""), intern("hall"),
                           intern(std::string(HoSaveStream::kMaxSymbolLength - 1, 's'))};
    uint8_t raw[5] = {0, 1, 0x7A, 0x80, 0xFF};

    HoSaveStream writer;
    openWriter(&writer);
    for (uint8_t b : raw) ASSERT_TRUE(writer.serializeByte(&b));
    for (int32_t i : ints) ASSERT_TRUE(writer.serializeInt(&i));
    ASSERT_TRUE(writer.checkpoint());
    for (float f : floats) ASSERT_TRUE(writer.serializeFloat(&f));
    for (HoSymbol* s : symbols) ASSERT_TRUE(writer.serializeSymbol(&s));
    ASSERT_TRUE(writer.serializeBytes(raw, 5));
    // Zero bytes from a null pointer is accepted.
    ASSERT_TRUE(writer.serializeBytes(nullptr, 0));
    ASSERT_TRUE(writer.checkpoint());

    HoSaveStream reader;
    openReader(&reader, writer.buffer());
    for (uint8_t b : raw) {
        uint8_t got = 0;
        ASSERT_TRUE(reader.serializeByte(&got));
        EXPECT_EQ(got, b);
    }
    for (int32_t i : ints) {
        int32_t got = 0;
        ASSERT_TRUE(reader.serializeInt(&got));
        EXPECT_EQ(got, i);
    }
    // The reader checks a checkpoint at the same point in the data where the writer put one.
    ASSERT_TRUE(reader.checkpoint());
    for (float f : floats) {
        float got = 0;
        ASSERT_TRUE(reader.serializeFloat(&got));
        // Comparing bit patterns checks -0.0 and NaN exactly, which float equality cannot do.
        EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(f));
    }
    for (HoSymbol* s : symbols) {
        // The target starts out non-null, so reading back the null symbol must overwrite it.
        HoSymbol* got = intern("placeholder");
        ASSERT_TRUE(reader.serializeSymbol(&got));
        EXPECT_EQ(got, s);
    }
    uint8_t gotRaw[5] = {};
    ASSERT_TRUE(reader.serializeBytes(gotRaw, 5));
    EXPECT_EQ(std::memcmp(gotRaw, raw, 5), 0);
    EXPECT_TRUE(reader.checkpoint());
    EXPECT_EQ(size_t(reader.position()), writer.buffer().size());
    uint8_t more = 0;
    // The reader has reached the end of the buffer, so one more byte cannot be read.
    EXPECT_FALSE(reader.serializeByte(&more));
}

TEST_F(SaveStreamTest, EmptyNameIsNotNull) {
    HoSaveStream writer;
    openWriter(&writer);
    HoSymbol* empty = intern("");
    HoSymbol* none = nullptr;
    ASSERT_NE(empty, nullptr);
    ASSERT_TRUE(writer.serializeSymbol(&empty));
    ASSERT_TRUE(writer.serializeSymbol(&none));

    HoSaveStream reader;
    openReader(&reader, writer.buffer());
    // Symbols are stored as an int length followed by their bytes: the empty name has length 0 and
    // null has -1, which lets the two be told apart.
    int32_t emptyLength = 99, noneLength = 99;
    ASSERT_TRUE(reader.serializeInt(&emptyLength));
    ASSERT_TRUE(reader.serializeInt(&noneLength));
    EXPECT_EQ(emptyLength, 0);
    EXPECT_EQ(noneLength, -1);
}

TEST_F(SaveStreamTest, SymbolLengthsOutsideTheLimitsFailWithoutMoving) {
    struct Case {
        int32_t length;
        int32_t bytesPresent;
        bool reads;
    };
    // A length of 65535 reads, but 65536 fails even with every byte present. Negative lengths
    // other than -1 fail, as do lengths longer than the bytes left. On failure the symbol is
    // unchanged and the reader stays at 16, so the length word is not consumed.
    const Case cases[] = {
        {65535, 65535, true}, {65536, 65536, false}, {-2, 0, false},
        {INT32_MIN, 0, false}, {100, 3, false},      {INT32_MAX, 8, false},
    };
    for (const Case& c : cases) {
        HoSaveStream writer;
        openWriter(&writer);
        int32_t length = c.length;
        ASSERT_TRUE(writer.serializeInt(&length));
        std::string name(size_t(c.bytesPresent), 'n');
        ASSERT_TRUE(writer.serializeBytes(name.data(), c.bytesPresent));

        HoSaveStream reader;
        openReader(&reader, writer.buffer());
        HoSymbol* got = intern("untouched");
        EXPECT_EQ(reader.serializeSymbol(&got), c.reads) << c.length;
        if (c.reads) {
            EXPECT_EQ(got, intern(name));
        } else {
            EXPECT_EQ(got, intern("untouched")) << c.length;
            EXPECT_EQ(reader.position(), 16) << c.length;
        }
    }
}

TEST_F(SaveStreamTest, TwoFilesOfTheSameDataDifferOnlyInTheirHeader) {
    HoSaveStream first, second;
    openWriter(&first, 0x11111111);
    openWriter(&second, 0x22222222);
    for (HoSaveStream* writer : {&first, &second}) {
        int32_t value = 4242;
        HoSymbol* name = intern("kitchen");
        ASSERT_TRUE(writer->serializeInt(&value) && writer->serializeSymbol(&name));
        ASSERT_TRUE(writer->checkpoint());
    }
    const Bytes& a = first.buffer();
    const Bytes& b = second.buffer();
    ASSERT_EQ(a.size(), b.size());
    // Only the random words and the checksum differ. The version bytes at 8..11 and the whole
    // payload match, so scrambling depends on position alone, not on the random word.
    EXPECT_NE(Bytes(a.begin(), a.begin() + 8), Bytes(b.begin(), b.begin() + 8));
    EXPECT_NE(wordAt(a, 12), wordAt(b, 12));
    EXPECT_EQ(Bytes(a.begin() + 8, a.begin() + 12), Bytes(b.begin() + 8, b.begin() + 12));
    EXPECT_EQ(Bytes(a.begin() + 16, a.end()), Bytes(b.begin() + 16, b.end()));
    for (const Bytes* image : {&a, &b}) {
        HoSaveStream reader;
        openReader(&reader, *image);
        int32_t value = 0;
        HoSymbol* name = nullptr;
        EXPECT_TRUE(reader.serializeInt(&value) && reader.serializeSymbol(&name));
        EXPECT_TRUE(reader.checkpoint());
        EXPECT_EQ(value, 4242);
        EXPECT_EQ(name, intern("kitchen"));
    }
}

// --- checkpoints and damage ---

TEST_F(SaveStreamTest, CheckpointWordsArePlainChecksumsSeededWithTheirStart) {
    HoSaveStream writer;
    openWriter(&writer);
    uint8_t b = 0x80;
    ASSERT_TRUE(writer.serializeByte(&b));
    ASSERT_TRUE(writer.checkpoint());
    ASSERT_TRUE(writer.checkpoint());  // nothing since the last one: just the seed
    // The byte sits at 16 and its checkpoint word at 17..20, equal to the plain checksum seeded
    // with 16. The empty checkpoint that follows starts at 21, so it holds just 21.
    EXPECT_EQ(wordAt(writer.buffer(), 17), HoSaveStream::addToChecksum(16, 0x80));
    EXPECT_EQ(wordAt(writer.buffer(), 21), 21u);
    EXPECT_EQ(writer.position(), 25);
}

TEST_F(SaveStreamTest, DamagedPayloadsFailTheirRead) {
    HoSaveStream writer;
    openWriter(&writer);
    for (int32_t value : {10, 20, 30}) ASSERT_TRUE(writer.serializeInt(&value));
    ASSERT_TRUE(writer.checkpoint());
    const Bytes good = writer.buffer();  // 16 header, 12 payload, 4 checkpoint

    auto flipped = [&](size_t at) {
        Bytes bytes = good;
        bytes[at] ^= 0x01;
        return bytes;
    };
    // Bytes 16..27 are the three ints and 28..31 the checkpoint, so index 21 is in the second int
    // and 30 in the checkpoint word. Each int still reads, and only the checkpoint catches the
    // damage.
    const std::pair<const char*, Bytes> cases[] = {
        {"payload byte", flipped(21)},
        {"checkpoint word", flipped(30)},
        {"checkpoint cut", Bytes(good.begin(), good.end() - 1)},
    };
    for (const auto& [name, bytes] : cases) {
        HoSaveStream reader;
        openReader(&reader, bytes);
        int32_t value = 0;
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(reader.serializeInt(&value)) << name;
        EXPECT_FALSE(reader.checkpoint()) << name;
    }

    HoSaveStream reader;
    // 26 bytes hold two whole ints and two bytes of the third. A failed read leaves both the value
    // (20) and the position (24) as they were, and serializeBytes fails for 3 bytes or a negative
    // count but succeeds for the 2 that are left.
    openReader(&reader, Bytes(good.begin(), good.begin() + 26));
    int32_t value = 7;
    ASSERT_TRUE(reader.serializeInt(&value) && reader.serializeInt(&value));
    EXPECT_FALSE(reader.serializeInt(&value));  // two bytes of it are left
    EXPECT_EQ(value, 20);
    EXPECT_EQ(reader.position(), 24);
    uint8_t raw[3];
    EXPECT_FALSE(reader.serializeBytes(raw, 3));
    EXPECT_FALSE(reader.serializeBytes(raw, -1));
    EXPECT_TRUE(reader.serializeBytes(raw, 2));
}

// --- seeking ---

// The layout of a profile: a placeholder offset filled in at the end, and a
// section read by jumping to it.
TEST_F(SaveStreamTest, WriterFillsAPlaceholderAndReaderJumps) {
    HoSaveStream writer;
    openWriter(&writer);
    int32_t placeholder = 0;
    ASSERT_TRUE(writer.serializeInt(&placeholder) && writer.checkpoint());
    // The placeholder sits at 16 and its checkpoint at 20..23, so the state section starts at 24.
    const int32_t stateOffset = writer.position();
    for (int32_t value : {1, 2}) ASSERT_TRUE(writer.serializeInt(&value));
    ASSERT_TRUE(writer.checkpoint());
    int32_t infoOffset = writer.position();
    HoSymbol* name = intern("?score");
    ASSERT_TRUE(writer.serializeSymbol(&name) && writer.checkpoint());
    const size_t finalSize = writer.buffer().size();
    ASSERT_TRUE(writer.seek(16));
    // Rewriting at 16 overwrites the int and its checkpoint in place. The buffer keeps its size
    // and the position ends at 24.
    ASSERT_TRUE(writer.serializeInt(&infoOffset) && writer.checkpoint());
    EXPECT_EQ(writer.position(), 24);
    EXPECT_EQ(writer.buffer().size(), finalSize);

    // The same bytes as a writer that knew the offset from the start.
    HoSaveStream direct;
    openWriter(&direct);
    ASSERT_TRUE(direct.serializeInt(&infoOffset) && direct.checkpoint());
    for (int32_t value : {1, 2}) ASSERT_TRUE(direct.serializeInt(&value));
    ASSERT_TRUE(direct.checkpoint() && direct.serializeSymbol(&name) && direct.checkpoint());
    // Because each checkpoint is seeded with its own start position, rewriting a section gives the
    // same bytes as writing it right the first time.
    EXPECT_EQ(writer.buffer(), direct.buffer());

    HoSaveStream reader;
    openReader(&reader, writer.buffer());
    int32_t offset = 0, value = 0;
    ASSERT_TRUE(reader.serializeInt(&offset) && reader.checkpoint());
    // After a seek, the next checkpoint covers the bytes from the new position, so each section
    // can be checked on its own.
    ASSERT_TRUE(reader.seek(offset));
    HoSymbol* read = nullptr;
    EXPECT_TRUE(reader.serializeSymbol(&read) && reader.checkpoint());
    EXPECT_EQ(read, name);
    ASSERT_TRUE(reader.seek(stateOffset));
    EXPECT_TRUE(reader.serializeInt(&value) && reader.serializeInt(&value) && reader.checkpoint());
    EXPECT_EQ(value, 2);
}

TEST_F(SaveStreamTest, SeeksStayInsideTheBuffer) {
    HoSaveStream writer;
    openWriter(&writer);
    // Only 0 through the current end, 16, are valid. A failed seek leaves the position where it
    // was, and seeking into the header is allowed.
    for (int32_t position : {-1, 17, INT32_MAX, INT32_MIN}) {
        EXPECT_FALSE(writer.seek(position)) << position;
        EXPECT_EQ(writer.position(), 16);
    }
    EXPECT_TRUE(writer.seek(16));
    EXPECT_TRUE(writer.seek(0));

    HoSaveStream closed;
    int32_t value = 0;
    HoSymbol* symbol = nullptr;
    // A stream that was never opened refuses every call, including a zero-length read and close.
    EXPECT_FALSE(closed.seek(0));
    EXPECT_FALSE(closed.serializeInt(&value));
    EXPECT_FALSE(closed.serializeSymbol(&symbol));
    EXPECT_FALSE(closed.serializeBytes(&value, 0));
    EXPECT_FALSE(closed.checkpoint());
    EXPECT_FALSE(closed.close());
}

// --- files ---

TEST_F(SaveStreamTest, FilesWrittenAtCloseReadBack) {
    const fs::path path = work() / "game.sav";
    ASSERT_TRUE(writeValue(path, 1234));
    EXPECT_EQ(storedValue(path), 1234);
    ASSERT_TRUE(writeValue(path, 5678));
    EXPECT_EQ(storedValue(path), 5678);
    // 16 header bytes, 4 for the int and 4 for its checkpoint make 24, so the second write
    // replaced the file rather than adding to it.
    EXPECT_EQ(fs::file_size(path), 24u);

    HoSaveStream reader;
    ASSERT_EQ(reader.openForReading(path.string()), HoSaveStream::kOpened);
    EXPECT_TRUE(reader.close());
    EXPECT_FALSE(reader.isReading());
    // The versions read at open are still reported after close.
    EXPECT_EQ(reader.userVersion(), 96);
}

TEST_F(SaveStreamTest, FilesThatCannotBeOpened) {
    fs::create_directories(work() / "folder.sav");
    // Ten bytes are fewer than the 16-byte header, so this file opens but is reported as kDamaged
    // rather than kCannotOpen.
    writeFile(work() / "short.sav", Bytes(10, 0));
    const std::pair<std::string, HoSaveStream::OpenResult> cases[] = {
        {(work() / "missing.sav").string(), HoSaveStream::kCannotOpen},
        {(work() / "folder.sav").string(), HoSaveStream::kCannotOpen},
        {(work() / std::string(300, 'x')).string(), HoSaveStream::kCannotOpen},
        {(work() / "short.sav").string(), HoSaveStream::kDamaged},
    };
    for (const auto& [path, expected] : cases) {
        HoSaveStream reader;
        EXPECT_EQ(reader.openForReading(path), expected) << path;
    }
    // Writers fail already at open when the target is a folder, its parent folder is missing, or
    // the name is too long.
    for (const fs::path& target : {work() / "folder.sav", work() / "no-folder" / "x.sav",
                                   work() / std::string(300, 'x')}) {
        HoSaveStream writer;
        EXPECT_FALSE(writer.openForWriting(target.string(), 96, 1)) << target;
    }
}

TEST_F(SaveStreamTest, RelativePathsResolveAgainstTheDataPath) {
    const std::string saved = KSystem::dataPath();
    fs::create_directories(work() / "user");
    KSystem::setDataPath(work().string(), false);
    // The path is written with a backslash and read with a forward slash, and both resolve under
    // the data path.
    const bool written = writeValue("user\\relative.sav", 31);
    HoSaveStream reader;
    const HoSaveStream::OpenResult opened = reader.openForReading("user/relative.sav");
    // The data path is restored before any expectation is checked.
    KSystem::setDataPath(saved, false);
    EXPECT_TRUE(written);
    EXPECT_EQ(opened, HoSaveStream::kOpened);
    EXPECT_EQ(storedValue(work() / "user/relative.sav"), 31);
}

// A failure anywhere in writing leaves the old file whole and no temporary file.
TEST_F(SaveStreamTest, InterruptedWritesKeepTheOldFile) {
    using platform::DurableWriteFault;
    const fs::path folder = work() / "interrupted";
    fs::create_directories(folder);
    const fs::path path = folder / "profile.sav";
    ASSERT_TRUE(writeValue(path, 1));
    const Bytes before = fileBytes(path);
    // A fault is injected at each stage: writing the data, syncing it and renaming it over the
    // target.
    for (DurableWriteFault fault : {DurableWriteFault::kDiskFull, DurableWriteFault::kSyncFails,
                                    DurableWriteFault::kRenameFails}) {
        platform::setDurableWriteFaultForTesting(fault);
        HoSaveStream writer;
        std::string big(100000, 'b');
        ASSERT_TRUE(writer.openForWriting(path.string(), 96, 7));
        ASSERT_TRUE(writer.serializeBytes(big.data(), int32_t(big.size())));
        EXPECT_FALSE(writer.close()) << int(fault);
        EXPECT_FALSE(writer.isWriting());
        EXPECT_EQ(fileBytes(path), before) << int(fault);
        // A single entry left in the folder shows that no temporary file was left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
            << int(fault);
    }
    // The fault is cleared here, since TearDown runs only after this final read.
    platform::setDurableWriteFaultForTesting(DurableWriteFault::kNone);
    EXPECT_EQ(storedValue(path), 1);
}

TEST_F(SaveStreamTest, UnclosedWritersLeaveTheFileAlone) {
    const fs::path path = work() / "unclosed.sav";
    ASSERT_TRUE(writeValue(path, 5));
    {
        // The writer is destroyed without close, which must not touch the existing file.
        HoSaveStream writer;
        int32_t value = 6;
        ASSERT_TRUE(writer.openForWriting(path.string(), 96, 1) && writer.serializeInt(&value));
    }
    HoSaveStream abandoned;
    ASSERT_TRUE(abandoned.openForWriting(path.string(), 96, 1));
    abandoned.abandon();
    EXPECT_FALSE(abandoned.close());
    EXPECT_EQ(storedValue(path), 5);
}

TEST_F(SaveStreamTest, ATargetThatBecameAFolderFailsAtClose) {
    const fs::path path = work() / "became-folder.sav";
    HoSaveStream writer;
    ASSERT_TRUE(writer.openForWriting(path.string(), 96, 1));
    // The target path becomes a folder after open, so close has to fail at the point of replacing
    // it.
    fs::create_directories(path / "inside");
    EXPECT_FALSE(writer.close());
    EXPECT_TRUE(fs::is_directory(path / "inside"));
    for (const fs::directory_entry& entry : fs::directory_iterator(work())) {
        // No temporary ".tmp-" file may be left in the work folder.
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos);
    }
}

}  // namespace
