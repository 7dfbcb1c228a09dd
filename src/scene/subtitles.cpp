// SubRip timing reader.
#include "scene/subtitles.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The next line of `text` from `*at` (without its "\r\n", "\n" or "\r").
bool nextLine(std::string_view text, size_t* at, std::string_view* line) {
    if (*at >= text.size()) return false;
    size_t end = text.find_first_of("\r\n", *at);
    if (end == std::string_view::npos) end = text.size();
    *line = text.substr(*at, end - *at);
    *at = end;
    // A "\r\n" pair counts as one line break, and a lone "\r" or "\n" also ends the line, so
    // "a\r\nb" yields "a" and then "b".
    if (*at < text.size() && text[*at] == '\r') ++*at;
    if (*at < text.size() && text[*at] == '\n') ++*at;
    return true;
}

// An empty line also counts as blank, since no character is found.
bool isBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// A whole number with an optional sign, surrounded by blanks at most.
bool parseInteger(std::string_view line, int64_t* value) {
    // Only the first 32 characters are read, copied into a string so strtoll sees a terminating
    // NUL.
    const std::string text(line.substr(0, 32));
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str()) return false;
    while (*end == ' ' || *end == '\t') ++end;
    *value = parsed;
    // Trailing text other than blanks fails the line, so "12 a" is not a number.
    return *end == '\0';
}

// "H:M:S,ms" (a "." is accepted for the ","), in seconds.
bool parseTime(std::string_view text, double* seconds) {
    int hours = 0, minutes = 0, secs = 0, millis = 0;
    char separator = 0;
    const std::string copy(text.substr(0, 40));
    // The end time's text starts after "-->", and the leading space in the format skips its
    // blanks; text after the milliseconds is ignored.
    if (std::sscanf(copy.c_str(), " %d:%d:%d%c%d", &hours, &minutes, &secs, &separator,
                    &millis) != 5 ||
        (separator != ',' && separator != '.')) {
        return false;
    }
    *seconds = hours * 3600.0 + minutes * 60.0 + secs + millis / 1000.0;
    return true;
}

bool parseTimes(std::string_view line, double* start, double* end) {
    const size_t arrow = line.find("-->");
    return arrow != std::string_view::npos && parseTime(line.substr(0, arrow), start) &&
           parseTime(line.substr(arrow + 3), end);
}

}  // namespace

std::vector<HoSubtitleTiming> parseSubRipTimings(std::string_view text) {
    // A leading UTF-8 byte order mark is skipped.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<HoSubtitleTiming> entries;
    size_t at = 0;
    std::string_view line;
    while (nextLine(text, &at, &line)) {
        if (isBlank(line)) continue;
        int64_t number = 0;
        std::string_view timeLine;
        double start = 0, end = 0;
        if (!parseInteger(line, &number) || !nextLine(text, &at, &timeLine) ||
            !parseTimes(timeLine, &start, &end)) {
            // A malformed entry ends reading, and the entries read before it are kept.
            break;
        }
        if (number < 0 || number > INT32_MAX || start < 0 || end - start < 0) break;
        // The duration is the end minus the start, so 62.5 to 65.0 stores 2.5.
        entries.push_back({int32_t(number), start, end - start});
        // The entry's text lines run to the next blank line.
        while (nextLine(text, &at, &line) && !isBlank(line)) {
        }
    }
    return entries;
}
