// The "mkfont" subcommand: makes one of the game's numbered bitmap fonts from a
// TrueType or OpenType font.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/platform/durable_file.h"
#include "font_maker.h"
#include "tool_command.h"

namespace {

const char kMkfontHelp[] =
    "usage: lumindra-tools mkfont --ttf FILE --px N --number N --out DIR [--chars FILE]\n\n"
    "Renders characters of the TrueType or OpenType font --ttf at --px pixels per\n"
    "em (1 to 512) as the game's font number --number: DIR/font_N.font and its\n"
    "pages DIR/_font_N_0.dds, DIR/_font_N_1.dds ... (the game reads its fonts from\n"
    "data/_interface/fonts). The pages are 32-bit DDS images of white glyphs whose\n"
    "alpha is their coverage, square, the smallest of 256, 512 or 1024 pixels that\n"
    "holds every glyph, else as many 1024-pixel pages as needed, at most 8.\n"
    "The characters are every distinct character of the UTF-8 text in --chars FILE\n"
    "but control characters, and always the space; without --chars, printable ASCII\n"
    "(U+0020..U+007E) and Latin-1 (U+00A0..U+00FF). A character the font has no\n"
    "glyph for is left out with a warning.\n"
    "Prints \"font N: C characters, P pages, line height H\".\n"
    "Exit status: 0 when the font is written, 1 when a file cannot be written, 2 for\n"
    "a usage error, a file that cannot be read, is not a font or not UTF-8 text, or\n"
    "glyphs that need more than 8 pages.\n";

// Upper bound of --px; takeCount rejects anything above it.
constexpr int64_t kMaxPixels = 512;
// --number is held in an int64_t like every count, but is capped to the int32 range, which
// writeFont turns into file names.
constexpr int64_t kMaxFontNumber = INT32_MAX;
// Cap of 16 MiB on the --chars file, handed to readFileWhole.
constexpr size_t kMaxCharacterFileBytes = size_t{16} << 20;

// Filled by parseMkfontArgs. A non-empty error stops parsing at the word that caused it, and
// pixels and number stay -1 until given, which is how checkRequired tells that they are missing.
struct MkfontArgs {
    std::string fontPath;
    std::string outFolder;
    std::string charactersPath;
    bool hasCharacters = false;
    int64_t pixels = -1;
    int64_t number = -1;
    bool help = false;
    std::vector<std::string> positional;  // always empty: the command takes none
    std::string error;
};

// The value of option args[*i] into `value`, or the error when it has none.
void takeValue(const std::vector<std::string>& args, size_t* i, const char* what,
               std::string* value, std::string* error) {
    // An option that is the last word has no value: "--ttf" alone gives "--ttf needs a font file",
    // and the index stays on the option.
    if (*i + 1 >= args.size()) {
        *error = args[*i] + " needs " + what;
        return;
    }
    *value = args[++*i];
}

// A count option within 1..most (or 0..most when `zero` is allowed).
void takeCount(const std::vector<std::string>& args, size_t* i, bool zero, int64_t most,
               const char* what, int64_t* value, std::string* error) {
    const std::string& option = args[*i];
    int64_t parsed = 0;
    // The index moves past the value only when one exists; a non-number, a value below the minimum
    // or above `most` all give the same message. For example, "--px 0" fails because zero is not
    // allowed for --px, while "--number 0" passes.
    if (*i + 1 >= args.size() || !parseCount(args[++*i], &parsed) || parsed < (zero ? 0 : 1) ||
        parsed > most) {
        *error = option + " needs " + what;
        return;
    }
    *value = parsed;
}

// Reports only the first missing option, checked in the order --ttf, --px, --number, --out.
void checkRequired(MkfontArgs* parsed) {
    const struct {
        bool missing;
        const char* message;
    } required[] = {
        {parsed->fontPath.empty(), "--ttf FILE is missing"},
        {parsed->pixels < 0, "--px N is missing"},
        {parsed->number < 0, "--number N is missing"},
        {parsed->outFolder.empty(), "--out DIR is missing"},
    };
    for (const auto& option : required) {
        if (option.missing) {
            parsed->error = option.message;
            return;
        }
    }
}

MkfontArgs parseMkfontArgs(const std::vector<std::string>& args) {
    MkfontArgs parsed;
    // The loop stops at the first error, so the words after it are never examined.
    for (size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
        const std::string& word = args[i];
        if (word == "--help" || word == "-h") {
            parsed.help = true;
        } else if (word == "--ttf") {
            takeValue(args, &i, "a font file", &parsed.fontPath, &parsed.error);
        } else if (word == "--out") {
            takeValue(args, &i, "a folder", &parsed.outFolder, &parsed.error);
        } else if (word == "--chars") {
            takeValue(args, &i, "a text file", &parsed.charactersPath, &parsed.error);
            // hasCharacters, not a non-empty charactersPath, is what makes characterList read the
            // file instead of the default list.
            parsed.hasCharacters = true;
        } else if (word == "--px") {
            takeCount(args, &i, false, kMaxPixels, "a size from 1 to 512 pixels", &parsed.pixels,
                      &parsed.error);
        } else if (word == "--number") {
            takeCount(args, &i, true, kMaxFontNumber, "a font number of 0 or more",
                      &parsed.number, &parsed.error);
        } else if (word.size() > 1 && word[0] == '-') {
            parsed.error = "unknown option '" + word + "'";
        } else {
            parsed.error = "unexpected argument '" + word + "'";
        }
    }
    // With --help the required options are not checked, so "mkfont --help" alone succeeds.
    if (parsed.error.empty() && !parsed.help) checkRequired(&parsed);
    return parsed;
}

// The characters to render: those of the --chars file or the default list, and the space.
bool characterList(const MkfontArgs& parsed, std::vector<uint32_t>* codes, std::string* error) {
    if (!parsed.hasCharacters) {
        *codes = defaultCharacterList();
        return true;
    }
    std::vector<uint8_t> text;
    if (!readFileWhole(parsed.charactersPath, kMaxCharacterFileBytes, "a character list", &text,
                       error)) {
        return false;
    }
    if (!decodeCharacterList(text, codes, error)) {
        *error = "'" + parsed.charactersPath + "' is not UTF-8 text: " + *error;
        return false;
    }
    // lower_bound relies on the codes being in ascending order; the space goes in at its sorted
    // place only when it is absent, so a file that already holds a space does not get a second
    // one.
    const auto space = std::lower_bound(codes->begin(), codes->end(), uint32_t{' '});
    if (space == codes->end() || *space != ' ') codes->insert(space, ' ');
    return true;
}

bool fontFileReadable(const std::string& path, std::string* error) {
    std::error_code failed;
    // Any error from is_regular_file is absorbed into `failed`, so a folder, a missing path or an
    // unreadable path all give the same "cannot read" message. This check comes before rendering,
    // so that message names the path.
    if (std::filesystem::is_regular_file(path, failed)) return true;
    *error = "cannot read '" + path + "'";
    return false;
}

// Writes the pages, then the description, so that a description never names
// pages that were not written; removes pages of an earlier, larger font of this
// number. False with `error` set when a file cannot be written.
bool writeFont(const std::string& folder, int64_t number, const RenderedFont& font,
               const FontPages& pages, std::string* error) {
    std::error_code failed;
    // A failure to create the folder is not reported here; it shows up instead when the first page
    // cannot be written.
    std::filesystem::create_directories(folder, failed);
    const std::filesystem::path base(folder);
    const std::string prefix = "_font_" + std::to_string(number) + "_";
    // Pages are numbered from 0, as _font_N_0.dds, _font_N_1.dds and so on, and each file is
    // replaced whole.
    for (int32_t page = 0; page < pages.count; ++page) {
        const std::string path = (base / (prefix + std::to_string(page) + ".dds")).string();
        const std::vector<uint8_t> bytes = fontPageDds(font.glyphs, pages, page);
        if (!platform::replaceFileDurably(path, bytes.data(), bytes.size())) {
            *error = "cannot write '" + path + "'";
            return false;
        }
    }
    // The description is written only after every page has been written.
    const std::string path = (base / ("font_" + std::to_string(number) + ".font")).string();
    const std::string description = fontDescription(font, pages);
    if (!platform::replaceFileDurably(path, description.data(), description.size())) {
        *error = "cannot write '" + path + "'";
        return false;
    }
    // Pages above the new count are removed, up to kMaxFontPages. For example, a number that had 3
    // pages and now has 1 loses _font_N_1.dds and _font_N_2.dds. Errors from the removals are
    // ignored.
    for (int32_t page = pages.count; page < kMaxFontPages; ++page) {
        std::filesystem::remove(base / (prefix + std::to_string(page) + ".dds"), failed);
    }
    return true;
}

void warnMissing(const std::string& fontPath, const std::vector<uint32_t>& missing) {
    for (const uint32_t code : missing) {
        char name[16];
        // At least four hex digits are printed: 233 prints as U+00E9 and 128512 as U+1F600.
        std::snprintf(name, sizeof name, "U+%04X", unsigned(code));
        printToolError("mkfont", "warning: '" + fontPath + "' has no glyph for " + name +
                                     ", left out");
    }
}

int runMkfont(const std::vector<std::string>& args) {
    const MkfontArgs parsed = parseMkfontArgs(args);
    // A non-negative status from checkToolArgs ends the command at once; the 0 is the number of
    // positional arguments mkfont takes.
    if (int status = checkToolArgs("mkfont", kMkfontHelp, parsed, 0); status >= 0) return status;
    std::string error;
    std::vector<uint32_t> codes;
    RenderedFont font;
    FontPages pages;
    // The four steps run in order and stop at the first that fails. Every one of these failures
    // exits with 2, as the help text lists them.
    if (!characterList(parsed, &codes, &error) || !fontFileReadable(parsed.fontPath, &error) ||
        !renderFontGlyphs(parsed.fontPath, int32_t(parsed.pixels), codes, &font, &error) ||
        !packFontGlyphs(&font.glyphs, &pages, &error)) {
        printToolError("mkfont", error);
        return 2;
    }
    // Glyphs the font lacks only cause warnings, printed before any file is written.
    warnMissing(parsed.fontPath, font.missing);
    // Only write failures exit with 1.
    if (!writeFont(parsed.outFolder, parsed.number, font, pages, &error)) {
        printToolError("mkfont", error);
        return 1;
    }
    // number is cast to long long because int64_t does not match %lld on every platform.
    std::printf("font %lld: %zu characters, %d pages, line height %d\n",
                static_cast<long long>(parsed.number), font.glyphs.size(), pages.count,
                font.lineHeight);
    return 0;
}

}  // namespace

// main reaches this table through kGroups, using the count defined below.
const ToolCommand kFontCommands[] = {
    {"mkfont", "make a bitmap font from a TrueType or OpenType font", kMkfontHelp, runMkfont},
};
const size_t kFontCommandCount = sizeof(kFontCommands) / sizeof(kFontCommands[0]);
