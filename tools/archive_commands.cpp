// The archive subcommands: "ls" lists a content archive, "cat" prints one of its files.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <utility>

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
    "in \"/\". Control characters and \"\\\" in names are escaped as ls -b does\n"
    "(\\n, \\t, \\033, \\\\). P defaults to this build's archive password.\n";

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
    KSystem::clearLogCapture();
    if (mountArchive(archive.c_str(), password) != K_RESOURCE_OK) {
        printToolError(name, "cannot mount '" + archive + "': " +
                                 loggedError("not a readable zip or tar archive"));
        return false;
    }
    return true;
}

// The length of the printable UTF-8 character at `text`, or 0 when its bytes are
// not one (a broken sequence, or a C1 control from U+0080 to U+009F).
size_t printableUtf8Length(const unsigned char* text) {
    const unsigned char lead = text[0];
    const size_t length = lead >= 0xF5   ? 0
                          : lead >= 0xF0 ? 4
                          : lead >= 0xE0 ? 3
                          : lead >= 0xC2 ? 2
                                         : 0;
    for (size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 0;  // the terminator stops here too
    }
    if (lead == 0xC2 && text[1] < 0xA0) return 0;
    return length;
}

// An entry name as `ls -b` shows it: the C escapes it knows, octal for other
// control bytes and for bytes that are no printable UTF-8, a doubled backslash,
// everything else as it is. Names come from the archive, and raw control bytes
// could move the terminal's cursor or colour its text.
std::string escapedName(const char* name) {
    static constexpr std::pair<char, char> kEscapes[] = {
        {'\a', 'a'}, {'\b', 'b'}, {'\t', 't'}, {'\n', 'n'},
        {'\v', 'v'}, {'\f', 'f'}, {'\r', 'r'}, {'\\', '\\'},
    };
    std::string line;
    for (const auto* c = reinterpret_cast<const unsigned char*>(name); *c;) {
        const auto* escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                          [&](const auto& e) { return e.first == char(*c); });
        const size_t printable = *c >= 0x80 ? printableUtf8Length(c) : 0;
        if (escape != std::end(kEscapes)) {
            line += '\\';
            line += escape->second;
        } else if (*c < 0x20 || *c == 0x7F || (*c >= 0x80 && printable == 0)) {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", *c);
            line += octal;
        } else {
            const size_t length = printable > 0 ? printable : 1;
            line.append(reinterpret_cast<const char*>(c), length);
            c += length;
            continue;
        }
        ++c;
    }
    return line;
}

bool printEntry(const char* entryName, bool isFolder, void*) {
    std::string line = escapedName(entryName);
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
