// Timing of a movie's subtitles from a SubRip (.srt) file. The texts themselves
// come from the localization table; only the numbers and times are read here.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct HoSubtitleTiming {
    int32_t number = 0;     // the entry's number, from 1
    double start = 0;       // seconds from the start of the movie
    double duration = 0;    // seconds on screen
};

// Reads the entries of a SubRip text in order. Reading ends at the end of the
// text, at an entry whose number, start or duration is negative, and at an
// entry that is not well formed (a number line, then "H:M:S,ms --> H:M:S,ms").
std::vector<HoSubtitleTiming> parseSubRipTimings(std::string_view text);
