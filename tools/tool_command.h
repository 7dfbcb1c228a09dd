// The subcommands of lumindra-tools: each is an entry of one table with its name,
// a one-line summary, its usage text and its function.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ToolCommand {
    const char* name;
    const char* summary;
    // Full help: the usage line first, then what the command does.
    const char* help;
    // Runs with the words after the subcommand's name; returns the exit status.
    int (*run)(const std::vector<std::string>& args);
};

// Subcommands of each group, defined beside their code.
extern const ToolCommand kArchiveCommands[];
extern const size_t kArchiveCommandCount;
extern const ToolCommand kScriptCommands[];
extern const size_t kScriptCommandCount;
extern const ToolCommand kCheckCommands[];
extern const size_t kCheckCommandCount;
extern const ToolCommand kSaveCommands[];
extern const size_t kSaveCommandCount;
extern const ToolCommand kSavedumpCommands[];
extern const size_t kSavedumpCommandCount;
extern const ToolCommand kRunCommands[];
extern const size_t kRunCommandCount;
extern const ToolCommand kDecodeCommands[];
extern const size_t kDecodeCommandCount;
extern const ToolCommand kPlayCommands[];
extern const size_t kPlayCommandCount;
extern const ToolCommand kFontCommands[];
extern const size_t kFontCommandCount;

// Options shared by the subcommands' parsers.
struct ParsedArgs {
    std::vector<std::string> positional;
    std::string password;
    bool hasPassword = false;
    bool help = false;
    std::string error;  // set when the arguments cannot be understood
};

// Parses "--password P", "--help" and positional words.
ParsedArgs parseArchiveArgs(const std::vector<std::string>& args);
// Parses "--help" and positional words; any other option is an error.
ParsedArgs parsePlainArgs(const std::vector<std::string>& args);

// A whole word of decimal digits, 0 or more, into `value`; false (value
// untouched) for anything else.
bool parseCount(const std::string& text, int64_t* value);

// The most bytes the tools read whole from one file of each kind: far more than
// any real script, input recording or image, yet small enough that a wrong
// path (a device, a huge file) fails at once instead of filling memory.
inline constexpr size_t kMaxScriptFileBytes = size_t{16} << 20;
inline constexpr size_t kMaxInputFileBytes = size_t{16} << 20;
inline constexpr size_t kMaxImageFileBytes = size_t{256} << 20;

// Reads the regular file at `path` whole into `bytes`. False with `error` set
// ("cannot read 'PATH'", or "'PATH' is larger than N MiB, the limit for WHAT")
// when it is missing, not a regular file, unreadable or over `limit` bytes.
bool readFileWhole(const std::string& path, size_t limit, const char* what,
                   std::vector<uint8_t>* bytes, std::string* error);

// Prints "lumindra-tools NAME: message" on standard error.
void printToolError(const char* command, const std::string& message);

// Makes GAME_DIR the data path and the current directory, as the game's own
// folder is for the game, and mounts its data.pak when there is one. Reports
// and returns false when the folder has no data/ folder.
bool enterGameFolder(const char* command, const std::string& folder);

// Handles --help and argument errors of a parsed command line (any type with
// `help`, `error` and `positional`): prints the help and returns 0, or reports
// the error with the help and returns 2; returns -1 when the command goes on.
template <typename Args>
int checkToolArgs(const char* name, const char* help, const Args& parsed, size_t wanted) {
    if (parsed.help) {
        std::fputs(help, stdout);
        return 0;
    }
    if (!parsed.error.empty() || parsed.positional.size() != wanted) {
        printToolError(name, parsed.error.empty() ? "wrong number of arguments" : parsed.error);
        std::fputs(help, stderr);
        return 2;
    }
    return -1;
}
