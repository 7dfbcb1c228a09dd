// File status and case-blind name lookup with POSIX calls.
#include "engine/platform/files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string_view>

namespace platform {

// Refuses an empty path before calling stat; on any failure it returns false without touching
// `status`.
bool fileStatus(const std::string& path, FileStatus* status) {
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) return false;
    status->isFolder = S_ISDIR(info.st_mode);
    status->isRegular = S_ISREG(info.st_mode);
    // A folder's size is reported as 0 whatever stat gives.
    status->size = status->isFolder ? 0 : static_cast<int64_t>(info.st_size);
    status->modificationTime = static_cast<int64_t>(info.st_mtime);
    return true;
}

namespace {

bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Folds only ASCII A-Z, so other bytes must match exactly and names of different lengths never
// match.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The smallest name in `folder` that equals `name` without regard to case, or "".
std::string matchInFolder(const std::string& folder, std::string_view name) {
    // An empty folder is the current directory, used for the first component of a relative path.
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return {};
    std::string best;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view candidate(entry->d_name);
        // Keeping the smallest match in byte order makes the result independent of readdir's
        // order.
        if (equalsIgnoringCase(candidate, name) && (best.empty() || candidate < best)) {
            best = candidate;
        }
    }
    closedir(dir);
    return best;
}

std::string join(const std::string& folder, std::string_view name) {
    // For "/" no second slash is added, so a root entry joins as "/name".
    if (folder.empty()) return std::string(name);
    std::string result = folder;
    if (result.back() != '/') result += '/';
    result += name;
    return result;
}

}  // namespace

std::string findPathIgnoringCase(const std::string& path) {
    if (path.empty()) return {};
    if (exists(path)) return path;
    // An absolute path builds from "/", a relative one from "".
    std::string found = path[0] == '/' ? "/" : "";
    size_t start = 0;
    // The `<=` lets the last component be handled. Empty components, from "//" or a trailing
    // slash, are skipped, so "a//B/" walks only "a" and "B".
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string_view component(path.data() + start, end - start);
        start = end + 1;
        if (component.empty()) continue;
        std::string next = join(found, component);
        // "." and ".." are kept as written. Other components are searched in their folder only
        // when the exact name is missing.
        if (component != "." && component != ".." && !exists(next)) {
            const std::string match = matchInFolder(found, component);
            if (match.empty()) return {};
            next = join(found, match);
        }
        found = std::move(next);
    }
    return found;
}

}  // namespace platform
