// The save-stream subcommands: "savepack" wraps bytes in a save stream,
// "saveunpack" checks one and takes its payload out again.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <random>

#include "engine/ksystem.h"
#include "engine/platform/durable_file.h"
#include "engine/platform/system.h"
#include "persist/save_stream.h"
#include "tool_command.h"

namespace {

const char kSavepackHelp[] =
    "usage: lumindra-tools savepack --user-version N PAYLOAD OUT\n\n"
    "Writes OUT as a save stream with user version N (1..65535): the header with a\n"
    "random word, the version word N*65536+96 and the header's checkpoint, then the\n"
    "bytes of PAYLOAD and one checkpoint over them. OUT is replaced only once it is\n"
    "completely written.\n";

const char kSaveunpackHelp[] =
    "usage: lumindra-tools saveunpack IN [--out FILE]\n\n"
    "Checks the save stream IN (header and the final checkpoint over everything\n"
    "between the header's checkpoint and the last four bytes) and prints\n"
    "\"user U format F payload L\", L being the number of those bytes. With --out\n"
    "they are written, unscrambled, to FILE. Exit status: 0 when the file is whole,\n"
    "1 when it cannot be read (or FILE cannot be written), 2 when it is damaged.\n";

// The header's checkpoint and the final one.
constexpr int32_t kHeaderAndTrailer = HoSaveStream::kHeaderSize + 4;

struct SaveArgs {
    std::vector<std::string> positional;
    // Holds the value that followed the option; it stays empty when the option is absent.
    std::string value;  // of the command's one option
    bool hasValue = false;
    // When set, checkToolArgs is given the chance to print the help and end the command.
    bool help = false;
    // Empty while the arguments parse; the first problem found stops the loop and is reported.
    std::string error;
};

// Positional words, "--help" and the one option `option` with its value.
SaveArgs parseSaveArgs(const std::vector<std::string>& args, const std::string& option) {
    SaveArgs parsed;
    for (size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
        const std::string& word = args[i];
        if (word == "--help" || word == "-h") {
            parsed.help = true;
        } else if (word == option) {
            // An option given as the last word has no value to take. Otherwise the next word is
            // consumed as the value even if it starts with '-', so "--out -x" stores "-x".
            if (i + 1 >= args.size()) parsed.error = option + " needs a value";
            else parsed.value = args[++i];
            parsed.hasValue = true;
        } else if (word.size() > 1 && word[0] == '-') {
            parsed.error = "unknown option '" + word + "'";
        } else {
            // Positional words are kept in order; checkToolArgs compares their count with the
            // number the command needs.
            parsed.positional.push_back(word);
        }
    }
    return parsed;
}

// A decimal user version in 1..65535, or 0.
int32_t parseUserVersion(const std::string& text) {
    // More than five digits cannot be at most 65535, and the limit also keeps the sum below the
    // int32_t range (99999 at most).
    if (text.empty() || text.size() > 5) return 0;
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        // Leading zeros are accepted: "096" builds 0, 9, 96.
        value = value * 10 + (c - '0');
    }
    // Too large gives 0, as does "0" itself, and the caller rejects anything below
    // kMinUserVersion. So "70000" and "0" fail alike.
    return value <= HoSaveStream::kMaxUserVersion ? value : 0;
}

// Any uniform 32-bit value will do for the header's random word.
uint32_t randomWord() {
    // The clock reading is mixed with a stack address, so two runs started in the same nanosecond
    // still tend to get different seeds.
    std::seed_seq seed{uint64_t(platform::monotonicNanoseconds()), uint64_t(reinterpret_cast<uintptr_t>(&seed))};
    std::mt19937 generator(seed);
    // mt19937 yields 32-bit values, so the cast keeps every bit.
    return static_cast<uint32_t>(generator());
}

int runSavepack(const std::vector<std::string>& args) {
    const SaveArgs parsed = parseSaveArgs(args, "--user-version");
    // A non-negative status ends the command with that status (help or a usage error). Two
    // positional words, PAYLOAD and OUT, are required.
    if (int status = checkToolArgs("savepack", kSavepackHelp, parsed, 2); status >= 0) {
        return status;
    }
    // A missing --user-version leaves the value empty, which parses to 0 and is rejected below.
    const int32_t userVersion = parseUserVersion(parsed.value);
    if (userVersion < HoSaveStream::kMinUserVersion) {
        printToolError("savepack", "--user-version needs a number from 1 to 65535");
        return 2;
    }
    const std::string& payloadPath = parsed.positional[0];
    const std::string& outPath = parsed.positional[1];
    std::vector<uint8_t> payload;
    // The cap keeps the header, the payload and the trailer within int32_t, the count
    // serializeBytes takes. It also stops the int32_t cast below from wrapping.
    if (platform::readWholeFile(KSystem::resolvePath(payloadPath), &payload) !=
            platform::ReadFileResult::kRead ||
        payload.size() > size_t(INT32_MAX - kHeaderAndTrailer)) {
        printToolError("savepack", "cannot read '" + payloadPath + "'");
        return 1;
    }
    HoSaveStream stream;
    // Open, write the bytes, write the one checkpoint over them, then close. The first step that
    // fails short-circuits the rest.
    if (!stream.openForWriting(outPath, userVersion, randomWord()) ||
        !stream.serializeBytes(payload.data(), int32_t(payload.size())) || !stream.checkpoint() ||
        !stream.close()) {
        printToolError("savepack", "cannot write '" + outPath + "'");
        return 1;
    }
    return 0;
}

// Reads the payload and checks the final checkpoint; false when the file is damaged.
bool readPayload(HoSaveStream* stream, std::vector<uint8_t>* payload) {
    // The buffer holds the whole file, header included.
    const size_t size = stream->buffer().size();
    // A file too short to hold the header's checkpoint and a final one has no room for a payload
    // or a trailer.
    if (size < size_t(kHeaderAndTrailer)) return false;
    // The payload is whatever lies between the header and the last four bytes. A file of S bytes
    // gives S - kHeaderSize - 4.
    payload->resize(size - kHeaderAndTrailer);
    // After the payload is read, the stream is left at the final word, which the checkpoint
    // compares.
    return stream->serializeBytes(payload->data(), int32_t(payload->size())) &&
           stream->checkpoint();
}

int runSaveunpack(const std::vector<std::string>& args) {
    const SaveArgs parsed = parseSaveArgs(args, "--out");
    if (int status = checkToolArgs("saveunpack", kSaveunpackHelp, parsed, 1); status >= 0) {
        return status;
    }
    const std::string& inPath = parsed.positional[0];
    HoSaveStream stream;
    const HoSaveStream::OpenResult opened = stream.openForReading(inPath);
    if (opened == HoSaveStream::kCannotOpen) {
        printToolError("saveunpack", "cannot open '" + inPath + "'");
        return 1;
    }
    std::vector<uint8_t> payload;
    // With a damaged header, readPayload is never called; the message below tells the two kinds of
    // damage apart.
    if (opened == HoSaveStream::kDamaged || !readPayload(&stream, &payload)) {
        printToolError("saveunpack", "'" + inPath + "' is damaged: " +
                                         (opened == HoSaveStream::kDamaged
                                              ? "its header does not check"
                                              : "its final checkpoint does not match"));
        return 2;
    }
    // --out is written only after the whole file has checked, so a damaged stream never produces
    // FILE.
    if (parsed.hasValue && !platform::replaceFileDurably(KSystem::resolvePath(parsed.value),
                                                         payload.data(), payload.size())) {
        printToolError("saveunpack", "cannot write '" + parsed.value + "'");
        return 1;
    }
    // The summary line is printed only for a whole file whose payload, if asked for, was written.
    std::printf("user %d format %d payload %zu\n", stream.userVersion(), stream.formatVersion(),
                payload.size());
    stream.close();
    // A failed flush of standard output turns a successful check into exit status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

// Each entry gives the command's name, its one-line summary, its help text and the function that
// runs it.
const ToolCommand kSaveCommands[] = {
    {"savepack", "wrap a file's bytes in a save stream", kSavepackHelp, runSavepack},
    {"saveunpack", "check a save stream and take out its payload", kSaveunpackHelp, runSaveunpack},
};
// The count is derived from the array, so adding an entry needs no other change.
const size_t kSaveCommandCount = sizeof(kSaveCommands) / sizeof(kSaveCommands[0]);
