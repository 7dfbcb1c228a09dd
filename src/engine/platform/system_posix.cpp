// POSIX implementation of the operating-system calls behind KSystem.
#include "engine/platform/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

namespace platform {

// Joins seconds and nanoseconds into one count; since the origin is arbitrary, only the difference
// between two calls has meaning.
int64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void sleepMilliseconds(int ms) {
    // A zero or negative wait gives up the processor once instead of sleeping, unlike
    // sleepNanoseconds, which does nothing then.
    if (ms <= 0) {
        sched_yield();
        return;
    }
    timespec wait{ms / 1000, long(ms % 1000) * 1000000};
    // nanosleep writes the time still left back into `wait`, so a signal that cuts the sleep short
    // resumes it with the remainder; 1500 ms becomes 1 s plus 500000000 ns.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

void sleepNanoseconds(int64_t ns) {
    if (ns <= 0) return;
    timespec wait{time_t(ns / 1000000000), long(ns % 1000000000)};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

void yieldThread() { sched_yield(); }

LocalTime localTimeNow() {
    const time_t now = time(nullptr);
    tm local{};
    // localtime_r fills this local struct rather than shared static storage.
    localtime_r(&now, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec};
}

// PRETTY_NAME of /etc/os-release, without its quotes.
static std::string distributionName() {
    std::ifstream release("/etc/os-release");
    std::string line;
    const std::string key = "PRETTY_NAME=";
    while (std::getline(release, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        // Only a value whose first character is a quote loses its first and last characters:
        // PRETTY_NAME="My OS 1" gives My OS 1. An unquoted value is kept as it stands, and a
        // missing file or key gives "".
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    return "";
}

SystemIdentity systemIdentity() {
    SystemIdentity identity;
    utsname names{};
    // When uname fails, both kernel fields stay empty while the distribution is still read.
    if (uname(&names) == 0) {
        identity.kernelName = names.sysname;
        identity.kernelRelease = names.release;
    }
    identity.distribution = distributionName();
    return identity;
}

uint32_t threadCpuMask() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return 0;
    uint32_t mask = 0;
    // Bit n is set when processor n is allowed; an affinity of processors 0 and 2 gives 0b101,
    // which is 5. Processors from 32 up are dropped.
    for (int cpu = 0; cpu < 32; ++cpu) {
        if (CPU_ISSET(cpu, &set)) mask |= 1u << cpu;
    }
    return mask;
}

std::string executablePath() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0) return "";
    return std::string(buffer, size_t(length));
}

bool changeDirectory(const std::string& path) { return chdir(path.c_str()) == 0; }

std::string currentDirectory() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string homeFolder() {
    std::string home = environment("HOME");
    // HOME wins; the password database is asked only when HOME is unset or empty.
    if (!home.empty()) return home;
    const passwd* user = getpwuid(getuid());
    return user && user->pw_dir ? std::string(user->pw_dir) : std::string();
}

bool createFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0755) == 0) return true;
    // An existing folder counts as success, but an existing file of that name fails because
    // folderExists is false for it.
    return errno == EEXIST && folderExists(path);
}

bool folderExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool pathExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

static bool entryIsFolder(const std::string& folder, const dirent* entry) {
    if (entry->d_type == DT_DIR) return true;
    // File systems that report DT_UNKNOWN, and links that may point at a folder, fall back to
    // stat, which follows links; every other type is settled without a system call.
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
    return folderExists(folder + "/" + entry->d_name);
}

bool readDirectory(const std::string& folder, std::vector<DirectoryEntry>* entries) {
    DIR* directory = opendir(folder.c_str());
    if (!directory) return false;
    while (const dirent* entry = readdir(directory)) {
        // Entries are appended, so the caller's vector is not cleared first.
        entries->push_back({entry->d_name, entryIsFolder(folder, entry)});
    }
    closedir(directory);
    return true;
}

// Runs in the forked grandchild: only async-signal-safe calls until exec.
[[noreturn]] static void execOrReport(char* const* argv, int reportFd) {
    // execvp returns only on failure, so its errno goes to the parent through the pipe before exit
    // code 127.
    execvp(argv[0], argv);
    const int error = errno;
    ssize_t ignored = write(reportFd, &error, sizeof(error));
    (void)ignored;
    _exit(127);
}

bool spawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> arguments;
    for (const std::string& word : argv) arguments.push_back(const_cast<char*>(word.c_str()));
    arguments.push_back(nullptr);

    // The grandchild reports a failed exec through a pipe that closes on exec.
    int report[2];
    // O_CLOEXEC closes the write end when exec succeeds, so the parent reads end-of-file then; a
    // failed exec writes its error first.
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        // The intermediate child exits at once so that the program is not our child
        // and leaves no zombie behind.
        setsid();
        if (fork() == 0) execOrReport(arguments.data(), report[1]);
        _exit(0);
    }
    // The parent must drop its own write end, or the read below could never see end-of-file.
    close(report[1]);
    int status = 0;
    // Waiting reaps the intermediate child, which exits at once; the grandchild is never waited
    // for.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int execError = 0;
    ssize_t got;
    while ((got = read(report[0], &execError, sizeof(execError))) < 0 && errno == EINTR) {
    }
    close(report[0]);
    // Zero bytes read means the pipe closed with nothing written, which is the sign that exec
    // succeeded.
    return got == 0;
}

// volatile sig_atomic_t is the type a signal handler may write portably.
static volatile sig_atomic_t quitRequested = 0;

static void onQuitSignal(int) { quitRequested = 1; }

void installQuitSignalHandlers() {
    struct sigaction action {};
    // sa_flags stays zero, so no SA_RESTART: blocking calls cut by these signals fail with EINTR,
    // which the sleep loops above retry.
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool quitSignalled() { return quitRequested != 0; }

bool stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

// ---- Large blocks ----

namespace {

size_t largeBlockSize(size_t bytes) {
    // Rounds up to whole large pages: 3 MiB becomes 4 MiB and 0 stays 0, which the caller rejects.
    return (bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
}

}  // namespace

// An anonymous mapping is zero-filled. It is mapped one large page bigger than
// asked and trimmed at both ends, so that what is left starts on a large-page
// boundary; the advice is only a wish, and the block works without it.
void* allocateLargeBlock(size_t bytes) {
    const size_t size = largeBlockSize(bytes);
    if (size == 0 || size > SIZE_MAX - kLargePageBytes) return nullptr;
    const size_t mapped = size + kLargePageBytes;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    // For a mapping at 1 MiB past a boundary with size 2 MiB: 4 MiB are mapped, the 1 MiB head is
    // unmapped, and after is 1 MiB, leaving exactly 2 MiB on the boundary.
    const uintptr_t aligned = (start + kLargePageBytes - 1) & ~uintptr_t{kLargePageBytes - 1};
    if (aligned > start) munmap(raw, aligned - start);
    const size_t after = start + mapped - (aligned + size);
    if (after > 0) munmap(reinterpret_cast<void*>(aligned + size), after);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

void freeLargeBlock(void* block, size_t bytes) {
    // The size is rounded the same way as at allocation, so the whole aligned range is released; a
    // null block is ignored.
    if (block != nullptr) munmap(block, largeBlockSize(bytes));
}

}  // namespace platform
