// The "run" subcommand: plays a game folder headless, as the game runs (splash
// and loading stages included), with a fixed frame time and input read from a
// file, printing what the scripts print and report.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/audio.h"
#include "engine/platform/system.h"
#include "engine/wav_reader.h"
#include "engine/resource_archive.h"
#include "game/hogame.h"
#include "game_session.h"
#include "tool_command.h"

namespace {

const char kRunHelp[] =
    "usage: lumindra-tools run [--steps N] [--input FILE] [--seed N] [--trace]\n"
    "                          [--audio-wav FILE] [--user-dir DIR] GAME_DIR\n\n"
    "Runs the game in GAME_DIR (its data/ folder, and data.pak when present)\n"
    "without a display, as the game runs: splash screens, loading stages, then\n"
    "play, for N frames (default 1000) of exactly 10 ms each (one logic step per\n"
    "frame once playing).\n"
    LUMINDRA_INPUT_FILE_HELP
    LUMINDRA_SEED_HELP
    LUMINDRA_USER_DIR_HELP
    "The sounds play on a silent device in game time (441 frames of 44,100 Hz\n"
    "per 10 ms, the start-up stages and the frames in the background included);\n"
    "--audio-wav FILE also writes that mix to FILE as a 16-bit stereo WAV file.\n"
    "Prints every print line and script error in order; with --trace also one\n"
    "line per flow event, \"# FRAME event\": stage changes, play-scene switches,\n"
    "scenes opened and closed in slots, scene signals raised, restart and quit.\n"
    "Exit status: 0 without script errors, 1 with, 2 for a usage error, an\n"
    "unreadable or malformed input file, a WAV file that cannot be written, a\n"
    "player folder that cannot be created, or a GAME_DIR without a data/ folder.\n";

constexpr int64_t kDefaultFrames = 1000;
constexpr double kFrameMs = 10.0;

// Filled by parseRunArgs. Unlike play, the frame count here may be 0, and there are no shot
// options.
struct RunArgs {
    int64_t frames = kDefaultFrames;
    std::string inputPath;
    std::string wavPath;
    std::string userDir;
    std::optional<uint32_t> seed;
    bool trace = false;
    bool help = false;
    std::vector<std::string> positional;
    std::string error;
};

RunArgs parseRunArgs(const std::vector<std::string>& args) {
    RunArgs parsed;
    for (size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
        const std::string& word = args[i];
        if (word == "--help" || word == "-h") {
            parsed.help = true;
        } else if (word == "--trace") {
            parsed.trace = true;
        } else if (word == "--steps") {
            // Any count parseCount accepts is taken, including 0.
            if (i + 1 >= args.size() || !parseCount(args[++i], &parsed.frames)) {
                parsed.error = "--steps needs a count of 0 or more";
            }
        } else if (word == "--input") {
            if (i + 1 >= args.size()) parsed.error = "--input needs a file";
            else parsed.inputPath = args[++i];
        } else if (word == "--audio-wav") {
            if (i + 1 >= args.size()) parsed.error = "--audio-wav needs a file";
            else parsed.wavPath = args[++i];
        } else if (word == "--user-dir") {
            if (i + 1 >= args.size()) parsed.error = "--user-dir needs a folder";
            else parsed.userDir = args[++i];
        } else if (word == "--seed") {
            int64_t seed = 0;
            if (i + 1 >= args.size() || !parseCount(args[++i], &seed)) {
                parsed.error = "--seed needs a count of 0 or more";
            }
            // scriptSeedOf turns the count into the seed that the session is given.
            parsed.seed = scriptSeedOf(seed);
        } else if (word.size() > 1 && word[0] == '-') {
            parsed.error = "unknown option '" + word + "'";
        } else {
            parsed.positional.push_back(word);
        }
    }
    return parsed;
}

// ---- The captured mix ----

// Writes the device's mix to a WAV file: the header with sizes of 0 first,
// then the PCM as it is mixed, and the sizes once the run has ended.
class WavCapture {
public:
    ~WavCapture() { close(); }

    [[nodiscard]] bool open(const std::string& path) {
        file_ = std::fopen(path.c_str(), "wb");
        if (file_ == nullptr) return false;
        // If the header cannot be written, file_ stays set and the destructor closes it.
        if (!writeHeader(0)) return false;
        platform::captureAudio(file_);
        return true;
    }

    // Stops the capture and completes the header; false when the file could not
    // be written whole.
    [[nodiscard]] bool finish() {
        if (file_ == nullptr) return false;
        platform::captureAudio(nullptr);
        // The file position at the end is the file's size, so the data size is end minus the
        // 44-byte header: one second of 44,100 Hz 16-bit stereo gives end 176,444 and 176,400 data
        // bytes.
        const long end = std::ftell(file_);
        // Each step runs only if the previous one succeeded; writeHeader then overwrites the
        // header written by open, which had sizes of 0.
        bool written = end >= long(kHeaderSize) && std::ferror(file_) == 0 &&
                       std::fseek(file_, 0, SEEK_SET) == 0 &&
                       writeHeader(uint32_t(end) - kHeaderSize);
        // fclose runs even when an earlier step failed, and both it and that step must succeed for
        // the file to count as written.
        written = std::fclose(file_) == 0 && written;
        file_ = nullptr;
        return written;
    }

private:
    // Size of the RIFF/WAVE header that wavHeader is taken to produce, and where the PCM data
    // starts.
    static constexpr uint32_t kHeaderSize = 44;

    [[nodiscard]] bool writeHeader(uint32_t dataBytes) {
        // The device mixes 44,100 Hz 16-bit stereo, AudioFormat's defaults.
        const std::string header = wavHeader(platform::AudioFormat{}, dataBytes);
        return std::fwrite(header.data(), 1, header.size(), file_) == header.size();
    }

    // Stops the capture before closing, so the device no longer holds a pointer to the file.
    void close() {
        if (file_ == nullptr) return;
        platform::captureAudio(nullptr);
        std::fclose(file_);
        file_ = nullptr;
    }

    std::FILE* file_ = nullptr;
};

// ---- The headless window ----

// A display that is always in front, never waits and shows nothing; the input
// comes from the run's input script.
bool openHeadless(KWindow*) { return true; }
void closeHeadless(KWindow*) {}
// Input comes from the script, so the only thing a pump does is pass a quit signal on to the game.
void pumpHeadless(KWindow* window) {
    if (platform::quitSignalled()) window->requestQuit();
}
bool headlessInFront(KWindow*) { return true; }
void presentHeadless(KWindow*) {}
void waitHeadless(KWindow*) {}

// The functions are listed in the order of KWindowBackend's members.
const KWindowBackend kHeadlessBackend = {
    "headless", openHeadless, closeHeadless, pumpHeadless, headlessInFront, presentHeadless,
    waitHeadless,
};

int runGame(const std::vector<std::string>& args) {
    const RunArgs parsed = parseRunArgs(args);
    if (int status = checkToolArgs("run", kRunHelp, parsed, 1); status >= 0) return status;
    GameSession session;
    session.trace = parsed.trace;
    session.seed = parsed.seed;
    std::string error;
    // The input is read before anything is created, so a malformed file fails without leaving a
    // WAV file or a player folder behind.
    if (!parsed.inputPath.empty() && !readInputScript(parsed.inputPath, &session.events, &error)) {
        printToolError("run", error);
        return 2;
    }
    // The files are named from where the tool was started, before it enters
    // the game folder.
    if (!parsed.userDir.empty() &&
        !preparePlayerFolder(parsed.userDir, &session.userFolder, &error)) {
        printToolError("run", error);
        return 2;
    }
    WavCapture capture;
    // errno comes from the failed fopen or header write in open.
    if (!parsed.wavPath.empty() && !capture.open(parsed.wavPath)) {
        printToolError("run", "cannot write '" + parsed.wavPath + "': " + std::strerror(errno));
        return 2;
    }
    // Entering the game folder comes last, after every path given on the command line has been
    // opened or prepared.
    if (!enterGameFolder("run", parsed.positional[0])) return 2;

    HoGame game;
    game.windowBackend = &kHeadlessBackend;
    playGameSession(session, game, parsed.frames, kFrameMs);
    unmountAll();
    // The capture is finished only after the session ends, so its sizes cover the whole run. A WAV
    // file that is not written whole gives 2 even when scripts also reported errors.
    if (!parsed.wavPath.empty() && !capture.finish()) {
        printToolError("run", "cannot write '" + parsed.wavPath + "' whole");
        return 2;
    }
    return session.errors > 0 ? 1 : 0;
}

}  // namespace

const ToolCommand kRunCommands[] = {
    {"run", "play a game folder headless with input from a file", kRunHelp, runGame},
};
const size_t kRunCommandCount = sizeof(kRunCommands) / sizeof(kRunCommands[0]);
