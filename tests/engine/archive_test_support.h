// What the file-system tests share: the built test archives, a private work folder
// per test, a fixture that leaves the file system as it found it, and tar bytes
// made by hand for the damaged and unusual cases.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "engine/ksystem.h"
#include "engine/resource_archive.h"
#include "game_folder_test.h"
#include "test_files.h"

namespace archive_test {

namespace fs = std::filesystem;

// The password of content_secret.zip (set in make_archives.sh).
inline constexpr const char* kPassword = "Tr4ceOfVeilspire";
// The modification time of everything in the test archives: 2021-03-04 05:06:08 UTC.
inline constexpr int64_t kStampUtc = 1614834368;

inline fs::path archives() { return LUMINDRA_TEST_ARCHIVES; }
// The tree that went into every archive.
inline fs::path tree() { return archives() / "tree"; }
inline std::string archivePath(const char* name) { return (archives() / name).string(); }

using testfiles::readBytes;
using testfiles::writeBytes;

// True when a line of the log capture carries exactly `message`.
inline bool logged(const std::string& message) {
    return KSystem::logCapture().find(": " + message + "\n") != std::string::npos;
}

inline std::string text(const KResourceBuffer& buffer) {
    return std::string(buffer.text(), buffer.size);
}

// The whole file `path` through loadResource, or "<none>".
inline std::string loaded(const std::string& path) {
    KResourceBuffer buffer;
    return loadResource(path.c_str(), &buffer) ? text(buffer) : "<none>";
}

// The whole file `path` through openResource and reads, or "<none>".
inline std::string streamed(const std::string& path) {
    std::unique_ptr<KResourceFile> file;
    if (openResource(&file, path.c_str()) != K_RESOURCE_OK) return "<none>";
    std::string bytes;
    char c;
    while (file->read(&c, 1) == K_RESOURCE_OK) bytes += c;
    return bytes;
}

// Every test starts with only the plain-directory archive, an empty log capture
// and an empty work folder of its own, which is the data path and the current
// directory (as the game runs). The data path, the current directory and the
// verbose flag are put back afterwards.
class ArchiveTest : public GameFolderTest {
protected:
    void SetUp() override {
        work_ = freshTestFolder("archive");
        enterGameFolder(work_);
        KSystem::clearLogCapture();
    }

    void TearDown() override {
        setResourceVerbose(false);
        GameFolderTest::TearDown();
    }

    fs::path work_;
};

// ---- Tar archives by hand ----

inline std::string octal(int64_t value, int digits) {
    char field[32];
    std::snprintf(field, sizeof field, "%0*llo", digits, static_cast<unsigned long long>(value));
    return field;
}

struct TarHeaderFields {
    std::string name;
    std::string size = "00000000000";  // octal text as written, up to 12 bytes
    char type = '0';
    std::string prefix;  // written only with `ustar`
    bool ustar = false;
    bool signedChecksum = false;  // the sum of signed bytes, as some writers did
    int checksumError = 0;        // added to the written checksum
};

inline TarHeaderFields headerFields(std::string name, char type = '0', int64_t size = 0) {
    TarHeaderFields fields;
    fields.name = std::move(name);
    fields.type = type;
    fields.size = octal(size, 11);
    return fields;
}

inline void put(std::string& block, size_t offset, std::string_view value) {
    block.replace(offset, value.size(), value);
}

// A 512-byte header block with the checksum filled in.
inline std::string tarHeader(const TarHeaderFields& fields) {
    std::string block(512, '\0');
    put(block, 0, fields.name.substr(0, 100));
    put(block, 100, "0000644");
    put(block, 108, "0000000");
    put(block, 116, "0000000");
    put(block, 124, fields.size.substr(0, 12));
    put(block, 136, octal(kStampUtc, 11));
    put(block, 148, "        ");
    block[156] = fields.type;
    if (fields.ustar) {
        put(block, 257, std::string("ustar\0" "00", 8));
        put(block, 345, fields.prefix.substr(0, 155));
    }
    int64_t sum = 0;
    for (const char c : block) {
        sum += fields.signedChecksum ? int64_t(static_cast<signed char>(c)) : int64_t(uint8_t(c));
    }
    put(block, 148, octal(sum + fields.checksumError, 6));
    block[154] = '\0';
    return block;
}

inline std::string padToBlock(std::string data) {
    data.resize((data.size() + 511) / 512 * 512, '\0');
    return data;
}

// A file entry: header and data.
inline std::string tarFile(const std::string& name, std::string_view content) {
    return tarHeader(headerFields(name, '0', int64_t(content.size()))) +
           padToBlock(std::string(content));
}

// A long name header for the entry that follows it.
inline std::string tarLongName(const std::string& name) {
    return tarHeader(headerFields("././@LongLink", 'L', int64_t(name.size() + 1))) +
           padToBlock(name + '\0');
}

inline std::string zeroBlock() { return std::string(512, '\0'); }

}  // namespace archive_test
