// Zip archives: passwords, damaged entries and directories, sizes an entry claims,
// the equal-length name rule and DOS times.
#include <zlib.h>

#include <ctime>

#include "engine/archive_test_support.h"
#include "engine/resource_archive_internal.h"

namespace archive_test {
namespace {

using ZipArchive = ArchiveTest;

// Writes the low `bytes` bytes of `value` least significant first, as zip headers store numbers;
// for example le(0x0102, 2) gives the bytes 0x02 0x01, and any higher bytes are dropped.
std::string le(uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += char(value >> (8 * i));
    return out;
}

// What the central directory says of the one entry of a hand-made zip.
struct ZipClaim {
    // Written into the general-purpose flag of both headers; the data is never actually encrypted,
    // so a claim of 1 only changes which size check applies.
    uint16_t flag = 0;  // 1: encrypted
    // Zip's method number: 0 means stored and 8 means deflated. The data written is always the raw
    // bytes, whatever is claimed here.
    uint16_t method = 0;
    uint32_t compressedSize = 0;
    uint32_t size = 0;
};

// A zip of one entry "a" holding `data`, whose headers claim what `claim` says.
std::string oneEntryZip(const std::string& data, const ZipClaim& claim) {
    const std::string name = "a";
    // The CRC-32 of the real data, so the headers differ from an honest entry only in what `claim`
    // sets.
    const auto crc = uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(data.data()),
                                    uInt(data.size())));
    // The 26 bytes the local and central headers share: version 20, flag, method, the DOS time
    // that the first case of DosTimesAreLocalTimes reads as 2021-03-04 05:06:08, CRC, both sizes,
    // name length 1 and an empty extra field.
    const std::string fields = le(20, 2) + le(claim.flag, 2) + le(claim.method, 2) +
                               le(0x526428C4, 4) + le(crc, 4) + le(claim.compressedSize, 4) +
                               le(claim.size, 4) + le(name.size(), 2) + le(0, 2);
    // A 4-byte signature, 26 bytes of fields, the name and the data. With twelve bytes of data
    // this is 43 bytes, and the data starts at offset 31.
    const std::string local = "PK\3\4" + fields + name + data;
    // The signature, "version made by", the shared fields, then comment length, disk, internal and
    // external attributes and a local-header offset of 0, then the name: 47 bytes in all.
    const std::string central =
        "PK\1\2" + le(20, 2) + fields + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(0, 4) + name;
    // The end record gives one entry on this disk and in total, the central directory's size, and
    // its offset, which equals local.size() because it follows the one local entry. The archive
    // totals 43 + 47 + 22 = 112 bytes, the figure in the size messages below.
    return local + central + "PK\5\6" + le(0, 2) + le(0, 2) + le(1, 2) + le(1, 2) +
           le(central.size(), 4) + le(local.size(), 4) + le(0, 2);
}

TEST_F(ZipArchive, PasswordsDecryptOnlyEncryptedEntries) {
    struct Case {
        const char* archive;
        const char* password;
        bool readable;
    };
    // A password one character off, an empty password, and an archive without encryption, whose
    // entries must read whatever password is given.
    const Case cases[] = {
        {"content_secret.zip", kPassword, true},
        {"content_secret.zip", "Tr4ceOfVeilspirf", false},
        {"content_secret.zip", "", false},
        {"content.zip", kPassword, true},  // entries without encryption read as they are
        {"content.zip", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " with '" + c.password + "'");
        KResourceArchiveZip zip;
        // Opening succeeds even with a wrong password; the failure only shows when an entry is
        // read.
        ASSERT_EQ(zip.open(archivePath(c.archive).c_str(), 0, c.password), K_RESOURCE_OK);
        // One stored and one deflated entry, so the password is checked on both read paths.
        for (const char* name : {"data/twelve.bin", "data/big.txt"}) {  // stored, deflated
            KResourceBuffer buffer;
            EXPECT_EQ(zip.loadFile(name, &buffer), c.readable) << name;
            if (c.readable) {
                EXPECT_EQ(text(buffer), readBytes(tree() / name));
            }
            // openFile must agree with loadFile and give nullptr for an entry it cannot read.
            EXPECT_EQ(zip.openFile(name) != nullptr, c.readable) << name;
        }
    }
}

// About one wrong password in 256 passes the check byte of the encryption header;
// the CRC check must stop those too.
TEST_F(ZipArchive, WrongPasswordsNeverGiveData) {
    // With roughly one wrong password in 256 passing the check byte, 1000 passwords should let
    // about four through to the CRC check.
    for (int n = 0; n < 1000; ++n) {
        const std::string password = "wrong" + std::to_string(n);
        KResourceArchiveZip zip;
        ASSERT_EQ(zip.open(archivePath("content_secret.zip").c_str(), 0, password.c_str()),
                  K_RESOURCE_OK);
        for (const char* name : {"data/twelve.bin", "data/big.txt"}) {
            KResourceBuffer buffer;
            ASSERT_FALSE(zip.loadFile(name, &buffer)) << name << " with " << password;
        }
    }
}

TEST_F(ZipArchive, AnEntryThatCannotBeReadLeavesItToTheNextSource) {
    writeBytes(work_ / "data/twelve.bin", "loose twelve");
    ASSERT_EQ(mountArchive(archivePath("content_secret.zip").c_str(), "wrong"), K_RESOURCE_OK);
    EXPECT_EQ(loaded("data/twelve.bin"), "loose twelve");
    EXPECT_EQ(loaded("data/scenes.cfg"), "<none>");
}

TEST_F(ZipArchive, DamagedDataFailsOnlyItsEntry) {
    std::string bytes = readBytes(archives() / "content.zip");
    // The first match is the local header's name, because local headers come before the central
    // directory.
    const size_t name = bytes.find("data/big.txt");  // the local header comes first
    ASSERT_NE(name, std::string::npos);
    // A local header has a fixed part of 30 bytes, and the name starts right after it.
    const size_t header = name - 30;
    const auto le16 = [&](size_t at) {
        return size_t(uint8_t(bytes[at])) | size_t(uint8_t(bytes[at + 1])) << 8;
    };
    // The data follows the fixed part, the name (length at offset 26) and the extra field (length
    // at offset 28).
    const size_t data = header + 30 + le16(header + 26) + le16(header + 28);
    bytes[data + 100] = char(bytes[data + 100] ^ 0x55);
    writeBytes(work_ / "damaged.zip", bytes);
    ASSERT_EQ(mountArchive((work_ / "damaged.zip").c_str(), ""), K_RESOURCE_OK);
    EXPECT_EQ(loaded("data/big.txt"), "<none>");
    std::unique_ptr<KResourceFile> file;
    // A damaged entry is reported as not found, the same as an absent one.
    EXPECT_EQ(openResource(&file, "data/big.txt"), K_RESOURCE_NOT_FOUND);
    // Other entries of the same archive still read.
    EXPECT_EQ(loaded("data/twelve.bin"), "0123456789AB");
}

// Sizes are checked against what the archive's bytes can hold before anything is
// allocated: a 2 GB claim in a zip of about a hundred bytes fails at once.
TEST_F(ZipArchive, EntriesClaimingMoreThanTheArchiveHoldsFailWithAReason) {
    const std::string twelve = "0123456789AB";
    // 0x7FFFFFF0 is 2147483632, the number the messages print.
    constexpr uint32_t kHuge = 0x7FFFFFF0;
    struct Case {
        ZipClaim claim;
        const char* message;  // "" when the entry reads
    };
    // The honest entry; an encrypted entry claiming more compressed bytes than the 112-byte
    // archive; a stored entry, which can hold at most its 12 compressed bytes; and a deflated
    // entry, whose limit of 12384 is 12 × 1032.
    const Case cases[] = {
        {{0, 0, 12, 12}, ""},
        {{1, 0, kHuge, 12},
         "claims 2147483632 compressed bytes, more than the archive's 112 bytes, ERROR"},
        {{0, 0, 12, kHuge},
         "claims 2147483632 bytes, more than its 12 compressed bytes can hold (at most 12), ERROR"},
        {{0, 8, 12, kHuge}, "claims 2147483632 bytes, more than its 12 compressed bytes can hold "
                            "(at most 12384), ERROR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Cleared for each case, so `logged` can only find this case's message.
        KSystem::clearLogCapture();
        writeBytes(work_ / "claims.zip", oneEntryZip(twelve, c.claim));
        KResourceArchiveZip zip;
        // The same password for every case: the archive opens each time, and the claims are judged
        // only when "a" is read.
        ASSERT_EQ(zip.open((work_ / "claims.zip").c_str(), 0, kPassword), K_RESOURCE_OK);
        KResourceBuffer buffer;
        const bool reads = *c.message == '\0';
        EXPECT_EQ(zip.loadFile("a", &buffer), reads);
        EXPECT_EQ(zip.openFile("a") != nullptr, reads);
        if (reads) {
            EXPECT_EQ(text(buffer), twelve);
        } else {
            const std::string archive = (work_ / "claims.zip").string();
            EXPECT_TRUE(logged("Resource: entry 'a' of archive '" + archive + "' " + c.message))
                << KSystem::logCapture();
        }
    }
}

// A directory that breaks off before its declared end would hide files: the
// archive is refused as damaged instead of mounting with what was read.
TEST_F(ZipArchive, ADamagedCentralDirectoryRefusesTheArchive) {
    const std::string good = readBytes(archives() / "content.zip");
    const size_t first = good.find("PK\1\2");
    const size_t second = good.find("PK\1\2", first + 4);
    ASSERT_NE(second, std::string::npos);
    for (const size_t at : {first, second}) {
        std::string bytes = good;
        // Overwriting the '\1' of the signature stops the directory at that entry, after 0 entries
        // for the first match and after 1 for the second.
        bytes[at + 2] = 'X';
        writeBytes(work_ / "damaged.zip", bytes);
        KSystem::clearLogCapture();
        KResourceArchiveZip zip;
        EXPECT_EQ(zip.open((work_ / "damaged.zip").c_str(), 0, ""), K_RESOURCE_ARCHIVE_MISSING);
        const std::string capture = KSystem::logCapture();
        EXPECT_NE(capture.find("Resource: archive '" + (work_ / "damaged.zip").string() +
                               "' is damaged: its central directory breaks off after " +
                               std::to_string(at == first ? 0 : 1) + " of "),
                  std::string::npos)
            << capture;
        // The refused archive must not be reported as added, and mounting it must fail the same
        // way.
        EXPECT_EQ(capture.find("added archive"), std::string::npos);
        EXPECT_EQ(mountArchive((work_ / "damaged.zip").c_str(), ""), K_RESOURCE_ARCHIVE_MISSING);
    }
}

TEST_F(ZipArchive, NamesMatchWithoutRegardToCaseAtEqualLength) {
    KResourceArchiveZip zip;
    ASSERT_EQ(zip.open(archivePath("content.zip").c_str(), 0, ""), K_RESOURCE_OK);
    // Case is ignored, but a shorter name, a trailing space or slash, or a leading slash never
    // matches.
    const std::pair<const char*, bool> cases[] = {
        {"data/twelve.bin", true},   {"DATA/Twelve.BIN", true},   {"data/twelve.bi", false},
        {"data/twelve.bin ", false}, {"data/twelve.bin/", false}, {"/data/twelve.bin", false},
    };
    for (const auto& [path, found] : cases) {
        KResourceInfo info;
        EXPECT_EQ(zip.getInfo(path, &info), found) << path;
    }
}

// The high 16 bits are the date and the low 16 the time. For 0x526428C4, date 0x5264 gives year 41
// + 1980 = 2021, month 3, day 4, and time 0x28C4 gives hour 5, minute 6 and 4 × 2 = 8 seconds. For
// 0x00210000 the result is 1980-01-01 00:00:00.
TEST_F(ZipArchive, DosTimesAreLocalTimes) {
    struct Case {
        uint32_t dos;
        int year, month, day, hour, minute, second;
    };
    const Case cases[] = {
        {0x526428C4, 2021, 3, 4, 5, 6, 8},
        {0x2D6EBF7D, 2002, 11, 14, 23, 59, 58},
        {0x00210000, 1980, 1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::tm when{};
        when.tm_year = c.year - 1900, when.tm_mon = c.month - 1, when.tm_mday = c.day;
        // With tm_isdst at -1, mktime decides daylight saving itself, so the expected seconds are
        // local time in any time zone.
        when.tm_hour = c.hour, when.tm_min = c.minute, when.tm_sec = c.second, when.tm_isdst = -1;
        EXPECT_EQ(KResourceArchiveZip::dosTimeToSeconds(c.dos), int64_t(std::mktime(&when)))
            << std::hex << c.dos;
    }
}

}  // namespace
}  // namespace archive_test
