// The "decode" subcommand: decodes one image file with the handler its extension
// selects, prints its size and flags, and can write the pixels as a PAM file.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/image_handler.h"
#include "engine/ksystem.h"
#include "tool_command.h"

namespace {

const char kDecodeHelp[] =
    "usage: lumindra-tools decode FILE [--out OUT.pam]\n\n"
    "Decodes FILE with the image handler its extension selects (bmp, jpg, tga, png,\n"
    "gif, dds, in any case) and prints \"WIDTHxHEIGHT alpha=A compressed=C\" (A and C\n"
    "are 0 or 1; compressed images are DDS files of DXT5 blocks).\n"
    "--out writes the pixels of an uncompressed image as a PAM file (P7, TUPLTYPE\n"
    "RGB_ALPHA, 8 bits per sample, rows top to bottom).\n"
    "Exit status: 0 when decoded, 1 when decoding fails (the decoder's message on\n"
    "standard error), 2 when no handler fits the extension or FILE cannot be read.\n";

// Handed to checkToolArgs in the same way as ParsedArgs, with positional words, the help flag and
// the first parse error, plus the --out path.
struct DecodeArgs {
    std::vector<std::string> positional;
    std::string outPath;
    bool help = false;
    std::string error;
};

// Parsing stops at the first error. "--out" takes the next word, and a later "--out" replaces an
// earlier one. A lone "-" counts as positional. For example, ["a.png", "--out", "x.pam"] gives
// positional ["a.png"] and outPath "x.pam", while a trailing "--out" sets an error.
DecodeArgs parseDecodeArgs(const std::vector<std::string>& args) {
    DecodeArgs parsed;
    for (size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
        const std::string& word = args[i];
        if (word == "--help" || word == "-h") {
            parsed.help = true;
        } else if (word == "--out") {
            if (i + 1 >= args.size()) parsed.error = "--out needs a file";
            else parsed.outPath = args[++i];
        } else if (word.size() > 1 && word[0] == '-') {
            parsed.error = "unknown option '" + word + "'";
        } else {
            parsed.positional.push_back(word);
        }
    }
    return parsed;
}

// The last line the decoder logged, without its time stamp.
std::string lastLogMessage() {
    std::string capture = KSystem::logCapture();
    while (!capture.empty() && capture.back() == '\n') capture.pop_back();
    // Trailing newlines are removed first, so that the last line with text is the one found.
    const size_t start = capture.rfind('\n');
    std::string line = start == std::string::npos ? capture : capture.substr(start + 1);
    const size_t stamp = line.find(": ");
    // The prefix is cut only when the first ": " sits at index 8, as in "hh:mm:ss: bad header",
    // which gives "bad header"; any other line is kept whole.
    return stamp != std::string::npos && stamp == 8 ? line.substr(stamp + 2) : line;
}

// Each pixel word holds alpha in its top byte, then red, green and blue, and is stored as R, G, B,
// A bytes: 0x80FF0000 becomes FF 00 00 80.
bool writePam(const std::string& path, const KImageInfo& info, std::span<const uint32_t> pixels) {
    std::ofstream out(path, std::ios::binary);
    out << "P7\nWIDTH " << info.width << "\nHEIGHT " << info.height
        << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    // One row buffer, reused for every row.
    std::vector<char> row(size_t(info.width) * 4);
    for (uint32_t y = 0; y < info.height; ++y) {
        for (uint32_t x = 0; x < info.width; ++x) {
            const uint32_t word = pixels[size_t(y) * info.width + x];
            char* rgba = &row[size_t(x) * 4];
            rgba[0] = char(word >> 16);
            rgba[1] = char(word >> 8);
            rgba[2] = char(word);
            rgba[3] = char(word >> 24);
        }
        out.write(row.data(), std::streamsize(row.size()));
    }
    out.close();
    // The stream's failure state covers a file that could not be opened, a failed write and the
    // flush on close.
    return bool(out);
}

int runDecode(const std::vector<std::string>& args) {
    const DecodeArgs parsed = parseDecodeArgs(args);
    if (int status = checkToolArgs("decode", kDecodeHelp, parsed, 1); status >= 0) return status;
    const std::string& file = parsed.positional[0];
    // The handler is chosen from the file name alone, so an unknown extension fails before the
    // file is read.
    KImageHandler* handler = imageHandler(chooseImageHandler(file));
    if (handler == nullptr) {
        printToolError("decode", "no image handler for '" + file + "'");
        return 2;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    // Reading is capped at kMaxImageFileBytes; an unreadable file or one that is too large exits
    // with 2.
    if (!readFileWhole(file, kMaxImageFileBytes, "an image file", &bytes, &error)) {
        printToolError("decode", error);
        return 2;
    }

    // Cleared so that lastLogMessage sees only what this decode logs.
    KSystem::clearLogCapture();
    KImageInfo info;
    // The decoder fills this buffer, and writePam later reads the same span.
    const std::span<uint32_t> pixels = sharedPixelBuffer();
    if (!handler->decode(bytes, &info, pixels)) {
        const std::string message = lastLogMessage();
        // Used when the decoder failed without logging anything.
        printToolError("decode", message.empty() ? "'" + file + "' is not an image of its format"
                                                 : message);
        return 1;
    }
    std::printf("%ux%u alpha=%d compressed=%d\n", info.width, info.height, info.hasAlpha ? 1 : 0,
                info.uncompressed ? 0 : 1);
    // Flushed so that the size line comes out before any message written about --out.
    std::fflush(stdout);
    if (parsed.outPath.empty()) return 0;
    if (!info.uncompressed) {
        printToolError("decode", "'" + parsed.outPath + "' not written: DXT5 blocks are not pixels");
        // Decoding succeeded, so the status stays 0 even though no file was written.
        return 0;
    }
    if (!writePam(parsed.outPath, info, pixels)) {
        printToolError("decode", "cannot write '" + parsed.outPath + "'");
        return 1;
    }
    return 0;
}

}  // namespace

const ToolCommand kDecodeCommands[] = {
    {"decode", "decode one image file and print its size", kDecodeHelp, runDecode},
};
const size_t kDecodeCommandCount = sizeof(kDecodeCommands) / sizeof(kDecodeCommands[0]);
