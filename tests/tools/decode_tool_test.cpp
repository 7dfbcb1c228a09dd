// lumindra-tools decode: the size line, the PAM file, and the exit statuses of a
// broken file and of a name no handler fits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

class DecodeTool : public ::testing::Test {
protected:
    // Each test starts from an empty folder, so files of an earlier test cannot change its result.
    void SetUp() override {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Writes an image with ImageMagick from its arguments.
    void magick(const std::string& args) {
        const std::string command = "cd '" + folder.string() + "' && /usr/bin/convert " + args;
        // A failure here returns only from magick; the calling test still runs its later checks.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    const fs::path folder = tooltest::processFolder("decode_tool");
};

}  // namespace

TEST_F(DecodeTool, PrintsTheSizeAndWritesThePixelsAsPam) {
    // Three pixels: red, half-transparent green, blue.
    magick("-size 3x1 xc:none -fill red -draw 'point 0,0' -fill 'rgba(0,255,0,0.5)' "
           "-draw 'point 1,0' -fill blue -draw 'point 2,0' -depth 8 RGBA.PNG");
    const tooltest::ToolResult result = tooltest::runTool(folder, "decode RGBA.PNG --out out.pam");
    ASSERT_EQ(result.status, 0) << result.err;
    // alpha=1 because the second pixel is half transparent; the JPEG in the next test has no alpha
    // and prints alpha=0.
    EXPECT_EQ(result.out, "3x1 alpha=1 compressed=0\n");
    const std::string pam = tooltest::readAll(folder / "out.pam");
    const std::string header =
        "P7\nWIDTH 3\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    // The PAM header gives 3 pixels of depth 4 at 8 bits each, so 12 bytes of RGBA follow it.
    ASSERT_EQ(pam.substr(0, header.size()), header);
    const std::string rgba = pam.substr(header.size());
    ASSERT_EQ(rgba.size(), 12u);
    EXPECT_EQ(rgba.substr(0, 4), std::string("\xff\x00\x00\xff", 4));
    EXPECT_EQ(rgba.substr(4, 3), std::string("\x00\xff\x00", 3));
    // Half of 255 is 127.5, and the tolerance of 1 lets rounding land on 127 or 128.
    EXPECT_NEAR(uint8_t(rgba[7]), 128, 1);
    EXPECT_EQ(rgba.substr(8, 4), std::string("\x00\x00\xff\xff", 4));
}

TEST_F(DecodeTool, FailsWithTheDecodersMessageOrForAnUnknownExtension) {
    tooltest::writeAll(folder / "short.tga", "TGA?");
    const tooltest::ToolResult broken = tooltest::runTool(folder, "decode short.tga");
    // A file the decoder rejects exits with status 1 and the decoder's message on standard error.
    EXPECT_EQ(broken.status, 1);
    EXPECT_TRUE(broken.out.empty());
    EXPECT_NE(broken.err.find("TGA: file is too short"), std::string::npos) << broken.err;

    magick("-size 2x2 xc:gray photo.jpg");
    fs::copy_file(folder / "photo.jpg", folder / "photo.jpeg");
    // The same bytes named .jpeg exit with status 2 while .jpg decodes, so the file name's
    // extension alone picks the handler.
    EXPECT_EQ(tooltest::runTool(folder, "decode photo.jpeg").status, 2);
    const tooltest::ToolResult jpg = tooltest::runTool(folder, "decode photo.jpg");
    EXPECT_EQ(jpg.status, 0) << jpg.err;
    EXPECT_EQ(jpg.out, "2x2 alpha=0 compressed=0\n");
}

// Under a memory limit: a text chunk claiming 2 GB must not be buffered.
TEST_F(DecodeTool, AHugeTextChunkFailsWithoutBeingBuffered) {
    fs::copy_file(fs::path(LUMINDRA_TEST_DATA) / "images/huge_text_chunk.png", folder / "t.png");
    const tooltest::ToolResult result =
        tooltest::runTool(folder, "decode t.png", tooltest::kSmallMemory);
    // Under kSmallMemory, buffering the claimed chunk would end the tool instead of letting it
    // fail with status 1 and this message.
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("PNG: library error: "), std::string::npos) << result.err;
}
