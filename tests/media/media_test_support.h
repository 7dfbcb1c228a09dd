// What the media tests share: a private work folder per test that is the data path
// and the current directory (as the game runs), and helpers to write files into it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "engine/ksystem.h"
#include "engine/resource_archive.h"
#include "game_folder_test.h"

namespace media_test {

namespace fs = std::filesystem;

inline void writeBytes(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::span<const uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// UTF-16 bytes (with a byte-order mark) of ASCII or two-byte UTF-8 text.
inline std::string utf16(std::u16string_view units, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : units) {
        const char high = char(unit >> 8), low = char(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// Each test runs with only the plain-directory archive and an empty work folder of
// its own as data path and current directory; both are put back afterwards.
class MediaTest : public GameFolderTest {
protected:
    void SetUp() override {
        work_ = freshTestFolder("media");
        enterGameFolder(work_);
    }

    void write(const std::string& relative, std::string_view bytes) {
        writeBytes(work_ / relative, bytes);
    }

    fs::path work_;
};

}  // namespace media_test
