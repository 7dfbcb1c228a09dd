// What the image decoder tests share: a work folder for generated images, running
// ImageMagick to write fixtures and to decode them for comparison, and decoding a
// file with our handler chosen by its extension.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/image_handler.h"
#include "engine/ksystem.h"
#include "test_files.h"

namespace imagetest {

namespace fs = std::filesystem;

// ImageMagick's own program, not a wrapper that may stand before it on PATH.
inline constexpr const char* kConvert = "/usr/bin/convert";

// This process's folder for generated images (CTest runs suites in parallel).
inline fs::path workFolder() {
    const fs::path folder =
        fs::path(LUMINDRA_TEST_WORK) / ("images_" + std::to_string(getpid()));
    fs::create_directories(folder);
    return folder;
}

// A file of the work folder, and the same path quoted for the shell.
inline fs::path workPath(const std::string& name) { return workFolder() / name; }
inline std::string quotedPath(const std::string& name) {
    return "'" + workPath(name).string() + "'";
}

using testfiles::readBytes;
using testfiles::writeBytes;

// Runs `convert ARGS` (arguments already quoted as the shell needs); true when it
// succeeded.
inline bool magick(const std::string& args) {
    const std::string command = std::string(kConvert) + " " + args + " 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// The pictures the BMP and TGA writers convert: "source.png", a 37x23 plasma,
// and "alpha.png", the same with alpha rising from left to right.
inline bool makePlasmaSources() {
    return magick("-size 37x23 -seed 5 plasma:fractal " + quotedPath("source.png")) &&
           magick(quotedPath("source.png") + " -alpha set -channel A -fx i/w +channel " +
                  quotedPath("alpha.png"));
}

// Reads a command's whole standard output.
inline std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// An image as 0xAARRGGBB words, rows top to bottom.
struct Pixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> words;
};

// ImageMagick's decoding of the first frame of `path`, as 8-bit RGBA.
inline Pixels magickPixels(const fs::path& path) {
    Pixels image;
    const std::string quoted = "'" + path.string() + "[0]'";
    const std::string size =
        commandOutput(std::string(kConvert) + " " + quoted + " -format '%w %h' info: 2>/dev/null");
    if (std::sscanf(size.c_str(), "%u %u", &image.width, &image.height) != 2) return image;
    const std::string rgba =
        commandOutput(std::string(kConvert) + " " + quoted + " -depth 8 rgba:- 2>/dev/null");
    const size_t count = size_t(image.width) * image.height;
    if (rgba.size() != count * 4) return Pixels{};
    image.words.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const auto* p = reinterpret_cast<const uint8_t*>(rgba.data()) + i * 4;
        image.words[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    return image;
}

// Our decoding of `bytes` with the handler of `fileName`'s extension.
struct Decoded {
    bool ok = false;
    KImageInfo info;
    std::vector<uint32_t> words;  // width·height pixels when uncompressed
    std::string log;              // what the decoder logged
};

inline Decoded decodeBytes(std::string_view fileName, std::string_view bytes) {
    Decoded result;
    KImageHandler* handler = imageHandler(chooseImageHandler(fileName));
    if (handler == nullptr) return result;
    KSystem::clearLogCapture();
    const std::span<uint32_t> buffer = sharedPixelBuffer();
    result.ok = handler->decode(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), &result.info,
        buffer);
    result.log = KSystem::logCapture();
    if (result.ok && result.info.uncompressed) {
        const size_t count = size_t(result.info.width) * result.info.height;
        result.words.assign(buffer.begin(), buffer.begin() + ptrdiff_t(count));
    }
    return result;
}

inline Decoded decodeFile(const fs::path& path) {
    return decodeBytes(path.filename().string(), readBytes(path));
}

// The first pixel that differs under `mask`, or "" when there is none.
inline std::string firstDifference(const std::vector<uint32_t>& ours,
                                   const std::vector<uint32_t>& theirs, uint32_t mask = 0xFFFFFFFF) {
    if (ours.size() != theirs.size()) return "sizes differ";
    for (size_t i = 0; i < ours.size(); ++i) {
        if ((ours[i] & mask) != (theirs[i] & mask)) {
            char text[96];
            std::snprintf(text, sizeof text, "pixel %zu: ours %08X, expected %08X", i, ours[i],
                          theirs[i]);
            return text;
        }
    }
    return "";
}

// Compares our decoding of the file at `path` with `theirs` (ImageMagick's
// decoding of it): the size, the flags, and every pixel under `mask`.
inline void expectSameImage(const fs::path& path, const Pixels& theirs, bool hasAlpha,
                            uint32_t mask = 0xFFFFFFFF) {
    const Decoded ours = decodeFile(path);
    ASSERT_TRUE(ours.ok) << ours.log;
    EXPECT_EQ(ours.log, "");
    EXPECT_EQ(ours.info.width, theirs.width);
    EXPECT_EQ(ours.info.height, theirs.height);
    EXPECT_EQ(ours.info.hasAlpha, hasAlpha);
    EXPECT_TRUE(ours.info.uncompressed);
    EXPECT_EQ(firstDifference(ours.words, theirs.words, mask), "");
}

}  // namespace imagetest
