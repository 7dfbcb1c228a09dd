// The archive subcommands: "ls" lists a content archive, "cat" prints one of its files.
#include <cstdio>
#include <string_view>

#include "build_settings.h"
#include "engine/ksystem.h"
#include "engine/platform/system.h"
#include "engine/resource_archive.h"
#include "game/startup.h"
#include "tool_command.h"

namespace {

const char kLsHelp[] =
    "usage: lumindra-tools ls [--password P] ARCHIVE\n\n"
    "Mounts ARCHIVE as the game mounts data.pak (as a zip archive, else as a tar\n"
    "archive) and prints every entry in archive order, one per line; folders end\n"
    "in \"/\". P defaults to this build's archive password.\n";

const char kCatHelp[] =
    "usage: lumindra-tools cat [--password P] ARCHIVE PATH\n\n"
    "Mounts ARCHIVE as the game mounts data.pak and writes the bytes the game reads\n"
    "for PATH to standard output (the archive's copy, else a loose file of the\n"
    "current directory). P defaults to this build's archive password.\n";

const char* passwordOf(const ParsedArgs& parsed) {
    if (parsed.hasPassword) return parsed.password.c_str();
    return archivePassword(lumindra::build::kCeEdition, lumindra::build::kSurveyEdition);
}

// The first error the file system logged since the capture was cleared, without
// its time stamp, module and severity; `fallback` when there is none.
std::string loggedError(const std::string& fallback) {
    const std::string capture = KSystem::logCapture();
    constexpr std::string_view kModule = "Resource: ", kError = ", ERROR";
    for (size_t start = 0; start < capture.size();) {
        size_t end = capture.find('\n', start);
        if (end == std::string::npos) end = capture.size();
        std::string_view line(capture.data() + start, end - start);
        start = end + 1;
        const size_t module = line.find(kModule);
        if (module == std::string_view::npos || !line.ends_with(kError)) continue;
        line.remove_prefix(module + kModule.size());
        line.remove_suffix(kError.size());
        return std::string(line);
    }
    return fallback;
}

bool mountForTool(const char* name, const std::string& archive, const char* password) {
    if (!platform::pathExists(archive)) {
        printToolError(name, "cannot mount '" + archive + "': no such file");
        return false;
    }
    if (mountArchive(archive.c_str(), password) != K_RESOURCE_OK) {
        printToolError(name, "cannot mount '" + archive + "': not a readable zip or tar archive");
        return false;
    }
    return true;
}

bool printEntry(const char* entryName, bool isFolder, void*) {
    std::string line(entryName);
    if (isFolder && (line.empty() || line.back() != '/')) line += '/';
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    return true;
}

int runLs(const std::vector<std::string>& args) {
    const ParsedArgs parsed = parseArchiveArgs(args);
    if (int status = checkToolArgs("ls", kLsHelp, parsed, 1); status >= 0) return status;
    if (!mountForTool("ls", parsed.positional[0], passwordOf(parsed))) return 1;
    lastMountedArchive()->visitEntries(printEntry, nullptr);
    unmountAll();
    return 0;
}

int runCat(const std::vector<std::string>& args) {
    const ParsedArgs parsed = parseArchiveArgs(args);
    if (int status = checkToolArgs("cat", kCatHelp, parsed, 2); status >= 0) return status;
    if (!mountForTool("cat", parsed.positional[0], passwordOf(parsed))) return 1;
    KResourceBuffer file;
    KSystem::clearLogCapture();
    const bool loaded = loadResource(parsed.positional[1].c_str(), &file);
    unmountAll();
    if (!loaded) {
        printToolError("cat", "cannot read '" + parsed.positional[1] + "' from '" +
                                  parsed.positional[0] +
                                  "': " + loggedError("not found, damaged or wrong password"));
        return 1;
    }
    std::fwrite(file.data.get(), 1, file.size, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

const ToolCommand kArchiveCommands[] = {
    {"ls", "list the entries of a content archive", kLsHelp, runLs},
    {"cat", "print a file as the game reads it from a content archive", kCatHelp, runCat},
};
const size_t kArchiveCommandCount = sizeof(kArchiveCommands) / sizeof(kArchiveCommands[0]);
