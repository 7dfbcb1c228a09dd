// KSystem: the process-wide services every subsystem may call — the log, the clock,
// the data path and path resolution, the user's folders, the shell and text conversion.
//
// The services start once, from `KSystem::initialize`, before anything else of the
// program runs; each later call of `initialize` does nothing. All text is UTF-8.
// Everything except `logMessage` belongs to the main thread; `logMessage` may be
// called from any thread and its lines never interleave.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class KSystem {
public:
    // Longest path the services hand out, in bytes.
    static constexpr size_t kMaxPath = 259;
    // Longest formatted log message and longest finished log line.
    static constexpr size_t kMaxLogMessage = 2047;
    static constexpr size_t kMaxLogLine = 2059;
    // Bytes of log lines kept while no log file is attached.
    static constexpr size_t kLogCaptureSize = 8192;

    struct StartOptions {
        // The folder that relative content paths resolve against. Empty: the folder
        // of the executable.
        std::string dataPath;
        // Make the data path the current directory (the game does; tools that take
        // paths relative to the caller's directory do not).
        bool changeDirectory = true;
    };

    // The start-up sequence: names the system in the log, starts the clock, fixes
    // the data path and creates the plain-directory archive. Runs once.
    static void initialize(const StartOptions& options);
    static void initialize() { initialize(StartOptions()); }
    static bool isStarted();

    // Milliseconds since start-up, from the monotonic clock.
    static int32_t getTimeMs();
    // Sleeps the calling thread for about `ms` milliseconds; 0 gives up the time slice.
    static void sleepMs(int ms);

    // Writes one line "HH:MM:SS: message\n" (local time) to the attached log file,
    // or into the capture while none is attached. Messages are cut to
    // kMaxLogMessage characters and lines to kMaxLogLine.
    static void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Attaches the log file at `path` (created or truncated), first writing every
    // line captured so far into it. Returns false when the file cannot be opened;
    // the capture then goes on.
    static bool attachLogFile(const char* path);
    // Closes the attached log file; later lines go to the capture again (once it
    // has room).
    static void detachLogFile();
    // Also copies every log line to standard error.
    static void setDebugOutput(bool enabled);
    // The lines kept while no log file was attached (at most kLogCaptureSize bytes).
    static std::string logCapture();
    // Forgets the captured lines (tests).
    static void clearLogCapture();

    // Folder of the executable (or the folder given at start-up), without a
    // trailing separator.
    static const std::string& dataPath();
    // Changes the data path (and, if asked, the current directory). For tools that
    // run a game folder other than their own.
    static void setDataPath(std::string_view path, bool changeDirectory);

    // Makes a path absolute with "/" separators, cut to kMaxPath bytes.
    //
    // A leading ":" is dropped. A path that starts with two separators ("/" or "\\"
    // in any mix) or with a drive ("X:") is taken as it is. A path that starts
    // with one separator is an absolute POSIX path when its first component exists
    // in the root folder ("/home/x", "/tmp/y"); otherwise it is a content path such
    // as "/data/a.png" and, like any other relative path, resolves against the data
    // path. Every "\\" becomes "/".
    static std::string resolvePath(std::string_view path);
    // The same with the root-existence test supplied by the caller (tests).
    static std::string resolvePath(std::string_view path, std::string_view dataPath,
                                   bool (*existsAtRoot)(std::string_view firstComponent));

    // Turns every "/" into "\\" in place; returns the length. Player paths on this
    // system keep "/", so the game uses `toForwardSlashes` instead.
    static size_t toBackslashes(std::string& text);
    static size_t toForwardSlashes(std::string& text);

    // The user's application-data folder ($XDG_DATA_HOME or ~/.local/share), created
    // when missing; `resolvePath(".")` when it cannot be had.
    static std::string appDataFolder();
    // The user's documents folder (XDG_DOCUMENTS_DIR or ~/Documents), created when
    // missing; `resolvePath("")` when it cannot be had.
    static std::string documentsFolder();

    // Opens a URL or document with the desktop's default handler. The text is handed
    // over as one argument, never through a shell. Returns false when it was refused
    // (empty, too long, starting with "-") or the handler could not be started.
    static bool openUrl(const char* url);

    // Shows the fatal graphics-driver error box with `caption` as its title. Without
    // a display the message goes to the log and to standard error.
    static void showErrorBox(const char* caption);
    using ErrorBoxHandler = void (*)(const char* caption, const char* text);
    // The window layer installs the real box here.
    static void setErrorBoxHandler(ErrorBoxHandler handler);

    // Calls `callback` for every entry of `folder` ("." and ".." included) in the
    // order the system returns them, until it returns false.
    using DirectoryCallback = bool (*)(const char* name, bool isFolder, void* userData);
    static void listDirectory(const char* folder, DirectoryCallback callback, void* userData);

    // Opens a file of the file system by its UTF-8 name (stdio semantics).
    static std::FILE* openLocalFile(const char* path, const char* mode);

    // Creates one folder; an existing folder is no error. Returns false otherwise.
    static bool createFolder(const char* path);

    // The system description of the first log line: "Linux 6.1 build 0 (Debian ...)"
    // from the kernel name, its release and the distribution's name.
    static std::string describeSystem(const std::string& kernelName, const std::string& release,
                                      const std::string& distribution);
    // One finished log line: "HH:MM:SS: message\n", cut to kMaxLogLine characters.
    static std::string formatLogLine(int hour, int minute, int second, const char* message);
};
