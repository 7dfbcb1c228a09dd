// Argument parsing, file reading and error output shared by the subcommands.
#include "tool_command.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/platform/durable_file.h"

// Every word is checked even after an error, and a later unknown option replaces the earlier
// message. A lone "-" counts as positional, since only words longer than one character are
// options.
ParsedArgs parsePlainArgs(const std::vector<std::string>& args) {
    ParsedArgs parsed;
    for (const std::string& word : args) {
        if (word == "--help" || word == "-h") {
            parsed.help = true;
        } else if (word.size() > 1 && word[0] == '-') {
            parsed.error = "unknown option '" + word + "'";
        } else {
            parsed.positional.push_back(word);
        }
    }
    return parsed;
}

ParsedArgs parseArchiveArgs(const std::vector<std::string>& args) {
    ParsedArgs parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--help" || word == "-h") {
            parsed.help = true;
        } else if (word == "--password") {
            // A trailing "--password" with no value stops parsing at once and keeps this error.
            if (i + 1 >= args.size()) {
                parsed.error = "--password needs a value";
                break;
            }
            // The increment consumes the value, so a value beginning with '-' is taken as the
            // password, not as an option. A repeated "--password" replaces the earlier value.
            parsed.password = args[++i];
            parsed.hasPassword = true;
        } else if (word.size() > 1 && word[0] == '-' && word != "-") {
            parsed.error = "unknown option '" + word + "'";
        } else {
            parsed.positional.push_back(word);
        }
    }
    return parsed;
}

bool readFileWhole(const std::string& path, size_t limit, const char* what,
                   std::vector<uint8_t>* bytes, std::string* error) {
    std::error_code failed;
    const std::filesystem::path file(path);
    // is_regular_file is false for missing paths, directories and devices, so file_size runs only
    // on ordinary files; `failed` records an error from either call.
    const bool regular = std::filesystem::is_regular_file(file, failed);
    const uintmax_t size = regular ? std::filesystem::file_size(file, failed) : 0;
    if (!regular || failed) {
        *error = "cannot read '" + path + "'";
        return false;
    }
    // Checking the size before reading keeps an oversized file out of memory. The message rounds
    // down to whole MiB: a limit of 16 << 20 prints "16".
    if (size > limit) {
        *error = "'" + path + "' is larger than " + std::to_string(limit >> 20) +
                 " MiB, the limit for " + what;
        return false;
    }
    // The second size test catches a file that grew between the size check and the read.
    if (platform::readWholeFile(path, bytes) != platform::ReadFileResult::kRead ||
        bytes->size() > limit) {
        bytes->clear();
        *error = "cannot read '" + path + "'";
        return false;
    }
    return true;
}

void printToolError(const char* command, const std::string& message) {
    std::fprintf(stderr, "lumindra-tools %s: %s\n", command, message.c_str());
}

bool parseCount(const std::string& text, int64_t* value) {
    // Digits only: no sign, no spaces, and nothing past what an int64_t holds.
    int64_t parsed = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, parsed);
    // from_chars accepts a leading minus for signed types, so it is rejected here. Overflow gives
    // result_out_of_range, and "12a" leaves stop short of end.
    if (text.empty() || text[0] == '-' || error != std::errc() || stop != end) return false;
    *value = parsed;
    return true;
}
