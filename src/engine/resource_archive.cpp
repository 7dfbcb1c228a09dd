// The virtual file system: the list of sources, the path forms and search orders,
// mounting, and the helpers the tar and zip readers share.
//
// All game content is read through this layer. It knows two kinds of source:
//
//   - the plain-directory archive, one object that reads the real file system.
//     It exists from start-up (createDirectArchive) until unmountAll and is never
//     in the mounted list;
//   - the mounted archives, normally just data.pak, kept in mount order. Mounting
//     tries the file as a zip archive (entries may be encrypted with the edition's
//     password) and then as a tar archive; a file that is neither is reported
//     missing, and the game runs from the loose data/ tree instead. A zip archive
//     whose central directory breaks off is logged as damaged and is neither.
//
// A caller's path reaches the two kinds of source in different forms. The mounted
// archives hold paths relative to the game folder ("data/scenes.cfg"), so for them
// a leading data path (compared without regard to case, ending at a separator) is
// removed together with one following "/", "\" or ":"; the rest is cut to 259
// bytes and every "\" becomes "/". The plain-directory archive gets the path as it
// came, cut to 259 bytes, with every "\" turned into "/" for this system; relative
// paths then resolve against the current directory, which the game makes its data
// path. Loose files whose names differ from the path only in letter case are found
// as well (content is written on case-blind systems). Either way "data\scenes.cfg"
// and "data/scenes.cfg" name the same file.
//
// The search order depends on the operation, and the difference is deliberate:
//
//   getResourceInfo, loadResource:  mounted archives in mount order, then the
//                                   plain-directory archive;
//   openResource:                   the plain-directory archive first, then the
//                                   mounted archives in mount order.
//
// Whole-file reads (images, sounds, fonts) thus come from the archive when it has
// the file, while streamed files (texts, scripts, configuration) can be overridden
// by a loose copy beside the program. A source that has a file but cannot deliver
// it (a damaged or wrongly decrypted zip entry, a cut tar entry) does not end the
// search: the next source is asked.
//
// Within an archive the first matching entry in archive order wins. Tar names
// match without regard to case over at most 256 bytes; zip names match without
// regard to case and only at equal length; folders are never opened or loaded.
//
// With the verbose flag set, every open by loadResource and openResource is logged
// with the caller's path and where it came from, and so is every failure.
//
// Nothing here is synchronised: the file system belongs to the main thread.
#include <climits>

#include "engine/ksystem.h"
#include "engine/resource_archive.h"
#include "engine/resource_archive_internal.h"

namespace {

KResourceArchive* gDirectArchive = nullptr;
KObjectListable* gMountedHead = nullptr;
KObjectListable* gMountedTail = nullptr;
int32_t gMountedCount = 0;
bool gVerbose = false;

KResourceArchive* asArchive(KObjectListable* link) { return static_cast<KResourceArchive*>(link); }

void appendMounted(KResourceArchive* archive) {
    archive->previousListable = gMountedTail;
    archive->nextListable = nullptr;
    if (gMountedTail) {
        gMountedTail->nextListable = archive;
    } else {
        gMountedHead = archive;
    }
    gMountedTail = archive;
    ++gMountedCount;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The part of `path` after a leading data path and one "/", "\" or ":" after it.
std::string_view withoutDataPath(std::string_view path) {
    const std::string& dataPath = KSystem::dataPath();
    if (dataPath.empty() || !archive::startsWithIgnoringCase(path, dataPath)) return path;
    std::string_view rest = path.substr(dataPath.size());
    if (rest.empty() || isSeparator(dataPath.back())) return rest;
    if (isSeparator(rest[0]) || rest[0] == ':') return rest.substr(1);
    return path;  // "/game2/..." does not begin with the data path "/game"
}

std::string withForwardSlashes(std::string_view path) {
    std::string result(path.substr(0, archive::kMaxName));
    for (char& c : result) {
        if (c == '\\') c = '/';
    }
    return result;
}

std::string archivePathForm(const char* path) {
    return withForwardSlashes(withoutDataPath(path ? path : ""));
}

std::string directPathForm(const char* path) { return withForwardSlashes(path ? path : ""); }

void reportOpened(const char* path, bool fromArchive) {
    if (!gVerbose) return;
    if (fromArchive) {
        KSystem::logMessage("Resource: opened '%s' (archive)", path ? path : "");
    } else {
        KSystem::logMessage("Resource: opened '%s' (filesystem)", path ? path : "");
    }
}

void reportFailed(const char* path) {
    if (gVerbose) KSystem::logMessage("Resource: failed to open '%s'", path ? path : "");
}

}  // namespace

// ---- Helpers shared by the archive readers ----

namespace archive {

std::string foldedCopy(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) c = foldCase(c);
    return folded;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (foldCase(text[i]) != foldCase(prefix[i])) return false;
    }
    return true;
}

void EntryIndex::add(std::string key, uint32_t entry, bool isFolder) {
    Slot& slot = slots_[std::move(key)];
    if (slot.first < 0) slot.first = entry;
    if (!isFolder && slot.firstFile < 0) slot.firstFile = entry;
}

int64_t EntryIndex::find(const std::string& key, bool filesOnly) const {
    const auto found = slots_.find(key);
    if (found == slots_.end()) return -1;
    return filesOnly ? found->second.firstFile : found->second.first;
}

int32_t movePosition(int32_t* position, KSeekOrigin origin, int32_t offset, int64_t size) {
    int64_t base = 0;
    if (origin == K_SEEK_CUR) {
        base = *position;
    } else if (origin == K_SEEK_END) {
        base = size;
    } else if (origin != K_SEEK_SET) {
        return K_RESOURCE_READ_ERROR;
    }
    const int64_t target = base + offset;
    if (target < INT32_MIN || target > INT32_MAX) return K_RESOURCE_READ_ERROR;
    *position = static_cast<int32_t>(target);
    return K_RESOURCE_OK;
}

int32_t advancePosition(int32_t position, int64_t length) {
    const int64_t moved = static_cast<int64_t>(position) + length;
    return moved > INT32_MAX ? INT32_MAX : static_cast<int32_t>(moved);
}

bool childName(std::string_view name, std::string_view folder, std::string_view* rest) {
    if (!startsWithIgnoringCase(name, folder)) return false;
    std::string_view tail = name.substr(folder.size());
    const bool folderIsOpen = folder.empty() || folder.back() == '/';
    if (!folderIsOpen && (tail.empty() || tail[0] != '/')) return false;
    while (!tail.empty() && tail[0] == '/') tail.remove_prefix(1);
    if (tail.empty()) return false;
    const size_t slash = tail.find('/');
    if (slash != std::string_view::npos && slash + 1 != tail.size()) return false;
    *rest = tail;
    return true;
}

}  // namespace archive

// ---- The four operations ----

int32_t mountArchive(const char* path, const char* password) {
    if (!path) path = "";
    auto zip = std::make_unique<KResourceArchiveZip>();
    if (zip->open(path, 0, password) == K_RESOURCE_OK) {
        appendMounted(zip.release());
        return K_RESOURCE_OK;
    }
    zip.reset();
    auto tar = std::make_unique<KResourceArchiveTar>();
    if (tar->open(path, 0, password) == K_RESOURCE_OK) {
        appendMounted(tar.release());
        return K_RESOURCE_OK;
    }
    tar.reset();
    KSystem::logMessage("Resource: missing archive '%s'", path);
    return K_RESOURCE_ARCHIVE_MISSING;
}

KResourceArchive* lastMountedArchive() { return gMountedTail ? asArchive(gMountedTail) : nullptr; }

bool isContentPath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.front() == '\\' || path.front() == ':') {
        return false;
    }
    if (path.size() >= 2 && path[1] == ':') return false;  // a drive
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

bool getResourceInfo(const char* path, KResourceInfo* info) {
    const std::string inArchive = archivePathForm(path);
    for (KObjectListable* link = gMountedHead; link; link = link->nextListable) {
        if (asArchive(link)->getInfo(inArchive.c_str(), info)) return true;
    }
    return gDirectArchive && gDirectArchive->getInfo(directPathForm(path).c_str(), info);
}

bool resourceFileExists(const char* path) {
    KResourceInfo info;
    return getResourceInfo(path, &info) && !info.isFolder;
}

bool loadResource(const char* path, KResourceBuffer* out) {
    const std::string inArchive = archivePathForm(path);
    for (KObjectListable* link = gMountedHead; link; link = link->nextListable) {
        if (asArchive(link)->loadFile(inArchive.c_str(), out)) {
            reportOpened(path, true);
            return true;
        }
    }
    if (gDirectArchive && gDirectArchive->loadFile(directPathForm(path).c_str(), out)) {
        reportOpened(path, false);
        return true;
    }
    reportFailed(path);
    return false;
}

int32_t openResource(std::unique_ptr<KResourceFile>* file, const char* path) {
    file->reset();
    if (gDirectArchive) *file = gDirectArchive->openFile(directPathForm(path).c_str());
    if (*file) {
        reportOpened(path, false);
        return K_RESOURCE_OK;
    }
    const std::string inArchive = archivePathForm(path);
    for (KObjectListable* link = gMountedHead; link; link = link->nextListable) {
        *file = asArchive(link)->openFile(inArchive.c_str());
        if (*file) {
            reportOpened(path, true);
            return K_RESOURCE_OK;
        }
    }
    reportFailed(path);
    return K_RESOURCE_NOT_FOUND;
}

void createDirectArchive() {
    if (!gDirectArchive) gDirectArchive = new KResourceArchiveDirect();
}

void unmountAll() {
    while (gMountedHead) {
        KObjectListable* link = gMountedHead;
        gMountedHead = link->nextListable;
        delete link;
    }
    gMountedTail = nullptr;
    gMountedCount = 0;
    delete gDirectArchive;
    gDirectArchive = nullptr;
}

void setResourceVerbose(bool verbose) { gVerbose = verbose; }
