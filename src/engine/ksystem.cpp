// KSystem: start-up of the process-wide services, the log writer, paths and folders.
#include "engine/ksystem.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include "engine/platform/system.h"
#include "engine/resource_archive.h"

namespace {

// The log's buffers and its capture are shared by every thread that logs; one lock
// keeps lines whole.
struct LogState {
    std::mutex lock;
    // While this is null, log lines go to the capture buffer instead of a file.
    std::FILE* file = nullptr;
    // The capture has a fixed size. Once it is full, later lines are dropped, and the line that
    // crosses the limit is cut.
    char capture[KSystem::kLogCaptureSize];
    size_t captureFill = 0;
    // When set, each line is also copied to stderr, whether it went to the file or to the capture.
    bool debugOutput = false;
};

struct SystemState {
    bool started = false;
    // The start time is the monotonic clock reading taken in initialize(), and getTimeMs() counts
    // from it.
    int64_t startNanoseconds = 0;
    std::string dataPath;
    KSystem::ErrorBoxHandler errorBoxHandler = nullptr;
};

LogState& logState() {
    // This is a function-local static, built on first use. Logging therefore works before
    // initialize() and from other static constructors.
    static LogState state;
    return state;
}

SystemState& systemState() {
    static SystemState state;
    return state;
}

std::string cut(std::string text, size_t limit) {
    if (text.size() > limit) text.resize(limit);
    return text;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Only '/' counts as a separator here. Examples: "/a/b/c" gives "/a/b", "/x" gives "/", and "game"
// gives ".".
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Creates a folder and any missing parents.
bool createFolderTree(const std::string& path) {
    // Parents are created first by recursion, and their results are ignored; only the final
    // createFolder decides the outcome. An existing folder gives true, and an empty path gives
    // false.
    if (path.empty() || platform::folderExists(path)) return !path.empty();
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) createFolderTree(path.substr(0, slash));
    return platform::createFolder(path);
}

// Checks whether "/" plus the component exists on this system, for example "/usr" for the
// component "usr".
bool rootEntryExists(std::string_view firstComponent) {
    if (firstComponent.empty()) return false;
    std::string path = "/";
    path += firstComponent;
    return platform::pathExists(path);
}

void appendToCapture(LogState& log, const char* line, size_t length) {
    const size_t room = KSystem::kLogCaptureSize - log.captureFill;
    // The copy is the smaller of the line and the room left. For example, 10 bytes of room and a
    // 25-byte line keep the first 10 bytes.
    const size_t kept = length < room ? length : room;
    std::memcpy(log.capture + log.captureFill, line, kept);
    log.captureFill += kept;
}

}  // namespace

std::string KSystem::describeSystem(const std::string& kernelName, const std::string& release,
                                    const std::string& distribution) {
    int major = 0, minor = 0, build = 0;
    // Fields that sscanf cannot parse stay 0. For example, "6.1.0-x" gives 6, 1, 0, and "5.15"
    // gives 5, 15, build 0.
    std::sscanf(release.c_str(), "%d.%d.%d", &major, &minor, &build);
    // The distribution's name is preferred for the text in parentheses. The kernel name is used
    // only when no distribution is given.
    const std::string name = cut(distribution.empty() ? kernelName : distribution, kMaxPath);
    char text[256];
    std::snprintf(text, sizeof(text), "%s %d.%d build %d (%s)",
                  kernelName.empty() ? "Unknown" : kernelName.c_str(), major, minor, build,
                  name.c_str());
    return text;
}

void KSystem::initialize(const StartOptions& options) {
    SystemState& state = systemState();
    // The flag is set at once, so a second call, even one made from code that runs inside this
    // one, returns without doing anything.
    if (state.started) return;
    state.started = true;

    const platform::SystemIdentity identity = platform::systemIdentity();
    logMessage("System: running on %s",
               describeSystem(identity.kernelName, identity.kernelRelease, identity.distribution)
                   .c_str());

    // The monotonic clock is always there; the process is not bound to a processor,
    // its mask is logged for the record.
    state.startNanoseconds = platform::monotonicNanoseconds();
    logMessage("System: using high-performance counter");
    logMessage("System: cpu mask is 0x%X", platform::threadCpuMask());

    std::string dataPath = options.dataPath;
    // With no data path given, the folder holding the executable is used.
    if (dataPath.empty()) dataPath = folderOf(platform::executablePath());
    setDataPath(dataPath, options.changeDirectory);
    logMessage("System: data path is %s", state.dataPath.c_str());

    createDirectArchive();
    // Whatever the orderly shutdown left mounted is released at process exit.
    std::atexit(unmountAll);
}

bool KSystem::isStarted() { return systemState().started; }

int32_t KSystem::getTimeMs() {
    const int64_t elapsed = platform::monotonicNanoseconds() - systemState().startNanoseconds;
    return int32_t(elapsed / 1000000);
}

void KSystem::sleepMs(int ms) { platform::sleepMilliseconds(ms); }

std::string KSystem::formatLogLine(int hour, int minute, int second, const char* message) {
    char line[kMaxLogLine + 1];
    // For example, 9, 5, 3, "hi" gives "09:05:03: hi\n". A message too long for kMaxLogLine is
    // cut, and its newline is cut with it.
    std::snprintf(line, sizeof(line), "%02d:%02d:%02d: %s\n", hour, minute, second, message);
    return line;
}

void KSystem::logMessage(const char* format, ...) {
    char message[kMaxLogMessage + 1];
    va_list arguments;
    va_start(arguments, format);
    // The message is formatted before the lock is taken; only the output of the finished line is
    // serialized.
    std::vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);

    const platform::LocalTime now = platform::localTimeNow();
    const std::string line = formatLogLine(now.hour, now.minute, now.second, message);

    LogState& log = logState();
    std::lock_guard<std::mutex> guard(log.lock);
    if (log.file) {
        std::fwrite(line.data(), 1, line.size(), log.file);
        // Flushing after each line means everything logged so far is already in the file if the
        // process ends abruptly.
        std::fflush(log.file);
    } else {
        appendToCapture(log, line.data(), line.size());
    }
    if (log.debugOutput) {
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

bool KSystem::attachLogFile(const char* path) {
    // The file is opened before the lock is taken. Every line captured so far is then written at
    // the top of the file.
    std::FILE* file = openLocalFile(path, "wb");
    if (!file) return false;
    LogState& log = logState();
    std::lock_guard<std::mutex> guard(log.lock);
    // Attaching again replaces the previous file. The capture is not cleared, so the new file also
    // starts with the captured lines.
    if (log.file) std::fclose(log.file);
    std::fwrite(log.capture, 1, log.captureFill, file);
    std::fflush(file);
    log.file = file;
    return true;
}

void KSystem::detachLogFile() {
    LogState& log = logState();
    std::lock_guard<std::mutex> guard(log.lock);
    if (log.file) std::fclose(log.file);
    // Lines logged after this go to the capture again, appended after whatever it already holds.
    log.file = nullptr;
}

void KSystem::setDebugOutput(bool enabled) {
    LogState& log = logState();
    std::lock_guard<std::mutex> guard(log.lock);
    log.debugOutput = enabled;
}

std::string KSystem::logCapture() {
    LogState& log = logState();
    std::lock_guard<std::mutex> guard(log.lock);
    return std::string(log.capture, log.captureFill);
}

void KSystem::clearLogCapture() {
    LogState& log = logState();
    std::lock_guard<std::mutex> guard(log.lock);
    log.captureFill = 0;
}

const std::string& KSystem::dataPath() { return systemState().dataPath; }

void KSystem::setDataPath(std::string_view path, bool changeDirectory) {
    std::string folder(path);
    while (folder.size() > 1 && isSeparator(folder.back())) folder.pop_back();
    systemState().dataPath = cut(folder, kMaxPath);
    if (changeDirectory) platform::changeDirectory(systemState().dataPath);
}

std::string KSystem::resolvePath(std::string_view path) {
    return resolvePath(path, dataPath(), rootEntryExists);
}

std::string KSystem::resolvePath(std::string_view path, std::string_view dataPath,
                                 bool (*existsAtRoot)(std::string_view firstComponent)) {
    // A leading ':' is dropped first.
    if (!path.empty() && path.front() == ':') path.remove_prefix(1);
    bool absolute = false;
    // A second character of ':' is taken as a drive letter, so the path is kept as it is.
    if (path.size() >= 2 && path[1] == ':') {
        absolute = true;  // a drive, as content written for other systems may carry
    } else if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        absolute = true;
    } else if (!path.empty() && isSeparator(path[0])) {
        // For a single leading separator, the first component decides. If "/usr/share/x" and /usr
        // exists, the path stays absolute. Otherwise, for example with "/sounds/a.wav" and no
        // /sounds, the separator is dropped and the path joins the data path.
        const std::string_view rest = path.substr(1);
        const size_t end = rest.find_first_of("/\\");
        absolute = existsAtRoot(rest.substr(0, end));
        if (!absolute) path = rest;
    }
    std::string result;
    if (absolute) {
        result = std::string(path);
    } else {
        result.reserve(dataPath.size() + 1 + path.size());
        result.append(dataPath).append("/").append(path);
    }
    // The length is cut before the slashes are converted. For example, data path "/game" with
    // "gfx\\a.png" gives "/game/gfx/a.png".
    result = cut(result, kMaxPath);
    toForwardSlashes(result);
    return result;
}

size_t KSystem::toBackslashes(std::string& text) {
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    return text.size();
}

size_t KSystem::toForwardSlashes(std::string& text) {
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    return text.size();
}

std::string KSystem::appDataFolder() {
    std::string folder = platform::environment("XDG_DATA_HOME");
    // XDG_DATA_HOME is used only when it is absolute; otherwise the folder falls back to home plus
    // "/.local/share". If no folder can be made, the result is the data path joined with ".".
    if (folder.empty() || folder.front() != '/') {
        const std::string home = platform::homeFolder();
        folder = home.empty() ? std::string() : home + "/.local/share";
    }
    if (folder.empty() || !createFolderTree(folder)) return resolvePath(".");
    return cut(folder, kMaxPath);
}

// XDG_DOCUMENTS_DIR of the user's user-dirs.dirs, with $HOME expanded; "" if unset.
static std::string documentsFromUserDirs(const std::string& home) {
    // XDG_CONFIG_HOME is used only when it is absolute. A missing file gives "", because the first
    // getline fails.
    std::string config = platform::environment("XDG_CONFIG_HOME");
    if (config.empty() || config.front() != '/') config = home + "/.config";
    std::ifstream dirs(config + "/user-dirs.dirs");
    const std::string key = "XDG_DOCUMENTS_DIR=";
    std::string line;
    while (std::getline(dirs, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        // An opening quote is taken to have a closing one, so both the first and the last
        // character are dropped.
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
        // The first matching line decides the result; a value that is still relative after the
        // $HOME expansion gives "".
        return value.empty() || value.front() != '/' ? std::string() : value;
    }
    return "";
}

std::string KSystem::documentsFolder() {
    const std::string home = platform::homeFolder();
    // Without a home folder, and again when the folder cannot be created, the result is the data
    // path followed by "/".
    if (home.empty()) return resolvePath("");
    std::string folder = documentsFromUserDirs(home);
    if (folder.empty()) folder = home + "/Documents";
    if (!createFolderTree(folder)) return resolvePath("");
    return cut(folder, kMaxPath);
}

bool KSystem::openUrl(const char* url) {
    // The text reaches the opener as one argument; one that starts with "-" would
    // be read as an option, and a longer one than a path holds is refused rather
    // than opened cut.
    if (!url || !*url || url[0] == '-' || std::strlen(url) > kMaxPath) return false;
    return platform::spawnDetached({"xdg-open", url});
}

void KSystem::setErrorBoxHandler(ErrorBoxHandler handler) { systemState().errorBoxHandler = handler; }

void KSystem::showErrorBox(const char* caption) {
    static const char* const kText =
        "An error occurred while initializing the game.\nPlease update your graphics driver and "
        "try again.";
    // A registered handler receives the caption and the fixed text. Otherwise both go to stderr,
    // with a null caption printed as "".
    if (ErrorBoxHandler handler = systemState().errorBoxHandler) {
        handler(caption, kText);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", kText);
}

void KSystem::listDirectory(const char* folder, DirectoryCallback callback, void* userData) {
    if (!folder || !callback) return;
    std::vector<platform::DirectoryEntry> entries;
    // The folder name is cut to four bytes less than kMaxPath. If the folder cannot be read, the
    // callback is never called.
    if (!platform::readDirectory(cut(folder, kMaxPath - 4), &entries)) return;
    for (const platform::DirectoryEntry& entry : entries) {
        const std::string name = cut(entry.name, kMaxPath);
        // A callback that returns false ends the listing early.
        if (!callback(name.c_str(), entry.isFolder, userData)) return;
    }
}

std::FILE* KSystem::openLocalFile(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    // The path is passed to fopen as it is, without going through resolvePath().
    return std::fopen(path, mode);
}

bool KSystem::createFolder(const char* path) { return path && platform::createFolder(path); }
