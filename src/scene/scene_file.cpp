// The .scene reader: a text of one-character line codes creating a scene's
// elements, their channels and keyframe tracks, hit polygons, text formats,
// custom properties and groups.
//
// The reader keeps a cursor over the text and a little state: the current
// element, channel, track, polygon and group, and the elements of this file in
// line order (nulls included) for the parent lines. Each line code maps to one
// handler in a table; a handler sees only the line's value, at most 255
// characters. Counts given by the file (keys, polygons, points) are clamped
// before anything is allocated for them.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>

#include "engine/resource_archive.h"
#include "media/config_file.h"
#include "media/resource_cache.h"
#include "scene/scene_loader.h"
#include "scene/scene_reading.h"
#include "scene/world.h"
#include "script/array.h"
#include "script/compiler.h"

namespace {

// The longest value a handler ever receives; readSceneText cuts each line's value to this many
// characters, so a longer value is truncated, not refused.
constexpr size_t kMaxValueLength = 255;
// Upper bound for the polygon count of a q line, applied with std::clamp before the element
// records its declaredHotspots.
constexpr int32_t kMaxPolygons = 100;
// Upper bound for the points of one Q line; a larger count is cut to 100 before addHotspot is
// asked for room.
constexpr int32_t kMaxPoints = 100;

// How a key's file value becomes the element's value: unchanged, as a percentage (only from
// version 1 on), or as a 0–255 colour level.
enum class ChannelScale { one, percent, colour };

// Ties a channel's line code to the float member of HoElement that its first key sets and that its
// track animates.
struct Channel {
    char code;
    float HoElement::*field;
    ChannelScale scale;
};

// Every code here is also mapped to onChannel in kLineCodes, and followingKeys uses this table to
// tell where one channel's keys end.
constexpr Channel kChannels[] = {
    {'X', &HoElement::baseX, ChannelScale::one},
    {'Y', &HoElement::baseY, ChannelScale::one},
    {'Z', &HoElement::baseZ, ChannelScale::one},
    {'R', &HoElement::baseScaleX, ChannelScale::percent},
    {'S', &HoElement::baseScaleY, ChannelScale::percent},
    {'A', &HoElement::baseAngle, ChannelScale::one},
    {'B', &HoElement::baseAlpha, ChannelScale::percent},
    {'E', &HoElement::emission, ChannelScale::one},
    {'r', &HoElement::tintRed, ChannelScale::colour},
    {'g', &HoElement::tintGreen, ChannelScale::colour},
    {'b', &HoElement::tintBlue, ChannelScale::colour},
};

// Linear search over the eleven channels; null for any other code.
const Channel* channelOf(char code) {
    for (const Channel& channel : kChannels) {
        if (channel.code == code) return &channel;
    }
    return nullptr;
}

// Parsing state of one readSceneText call; it lives on that call's stack, and the handlers share
// it through the reference they are given.
struct Reader {
    // `into` receives the elements and groups, `from` is passed on to createElement and
    // applyImageReference, and `root` says whether an element named root may be created.
    Reader(HoScene* into, HoScene* from, std::string_view bytes, std::string_view file, bool root)
        : world(*into->world), target(into), source(from), text(bytes), fileName(file),
          rootAllowed(root) {}

    HoWorld& world;
    HoScene* target;
    HoScene* source;
    std::string_view text;
    std::string_view fileName;
    bool rootAllowed;
    // Advanced by nextSceneLine; onChannel scans forward from here to count the keys that follow
    // the current line.
    size_t next = 0;       // where the next line starts
    // Counts every line, blank ones included, so reports name the file's own line;
    // breakParentCycles sets it to 0 for a report about the whole file.
    int32_t lineNumber = 0;
    // Set by a V line; it only changes how percent channels are scaled, so it must come before the
    // keys it should affect.
    int32_t version = 0;
    // Refused elements leave a null, so the 1-based numbers of p lines keep matching the order of
    // O lines.
    std::vector<HoElement*> fileElements;  // one per element line
    HoElement* element = nullptr;
    const Channel* channel = nullptr;
    HoTrack* track = nullptr;
    // Only the key counted as the first one writes the element's base field.
    int32_t channelKeys = 0;               // K lines since the channel line
    // Smallest and largest key time of the current element over all its channels; both start at 0,
    // so time 0 is always inside the range.
    int32_t minTime = 0, maxTime = 0;
    HoGroup* group = nullptr;
    // Polygons of the current element that addHotspot accepted; compared with declaredHotspots to
    // decide when the shape is complete.
    int32_t polygonsOpened = 0;
    HoHotspot* polygon = nullptr;
    // Index of the next point of `polygon` that a v line fills; pointX keeps the x of a u line
    // until that v line arrives.
    int32_t point = 0;
    float pointX = 0;
    // Set once finishHotspots has run for the current element, so neither finishShapeWhenComplete
    // nor finishElement calls it twice.
    bool shapeFinished = false;

    void report(const std::string& message) { world.reportContent(fileName, lineNumber, message); }
};

// ---- Values ----

std::vector<std::string_view> wordsOf(std::string_view value, size_t limit) {
    // Stops after `limit` words, so anything later on the line is ignored; a quoted word keeps its
    // quote characters.
    std::vector<std::string_view> words;
    std::string_view word;
    while (words.size() < limit && nextSceneWord(&value, &word)) words.push_back(word);
    return words;
}

// From version 1 on, a percent value of 50 becomes 0.5; earlier files give plain factors. Colour
// channels always map 255 to 1.
float channelScale(const Reader& reader, ChannelScale scale) {
    switch (scale) {
        case ChannelScale::percent: return reader.version >= 1 ? 0.01f : 1.0f;
        case ChannelScale::colour: return 1.0f / 255.0f;
        case ChannelScale::one: break;
    }
    return 1.0f;
}

// Only ASCII letters, digits, underscore and slash; a space or any other byte makes a name
// invalid.
bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '/';
}

bool isValidName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), isNameCharacter);
}

// ---- Elements ----

// The number one more than the size of the element array prefix[] of the script.
int32_t nextArrayNumber(HoScript* script, std::string_view prefix) {
    // Looks up the script's element array named prefix[]; when it or its array is missing,
    // numbering starts at 1.
    HoVariable* array = nullptr;
    findVariable(script, HO_KIND_ELEMENT, intern(std::string(prefix) + "[]"), nullptr, &array, true);
    // An array holding 3 elements gives 4.
    return array != nullptr && array->array != nullptr ? array->array->count() + 1 : 1;
}

// The name an element line asks for after its "#" and "%" marks; empty when
// the element is not for this language.
std::string elementNameOf(Reader& reader, std::string_view value) {
    // A "#" suffix limits the line to one language: with language code en, "title#en" becomes
    // "title" and "title#fr" gives an empty name.
    const size_t hash = value.find('#');
    if (hash != std::string_view::npos) {
        if (value.substr(hash + 1) != reader.world.edition().languageCode) return {};
        value = value.substr(0, hash);
    }
    // Only the first '%' is replaced: "key%_glow" with 3 entries in key[] becomes "key_04_glow".
    const size_t percent = value.find('%');
    if (percent == std::string_view::npos) return std::string(value);
    const std::string_view prefix = value.substr(0, percent);
    // An invalid prefix leaves the '%' in the name, which isValidName then refuses in onElement.
    if (!isValidName(prefix)) return std::string(value);  // refused below
    char number[16];
    // %.2d pads to at least two digits; numbers above 99 simply get more.
    std::snprintf(number, sizeof number, "_%.2d", nextArrayNumber(reader.target->script, prefix));
    return std::string(prefix) + number + std::string(value.substr(percent + 1));
}

// Drops an unfinished polygon and finalises what was complete, so an element
// never keeps a shape with unset points.
void finishElement(Reader& reader) {
    HoElement* element = reader.element;
    // Nothing to do without an element, once the shape is finished, or when no polygon was added.
    if (element == nullptr || reader.shapeFinished || element->hotspots.empty()) return;
    // While `polygon` is set, the last hotspot is still waiting for points, so it is removed.
    if (reader.polygon != nullptr) element->hotspots.pop_back();
    reader.report("element '" + std::string(element->name->name) + "' has " +
                  std::to_string(element->hotspots.size()) + " complete hit polygons of " +
                  std::to_string(element->declaredHotspots) + " declared");
    // The declared count shrinks to what remains, so the finished shape and the count agree.
    element->declaredHotspots = int32_t(element->hotspots.size());
    reader.world.finishHotspots(element);
}

// An O line ends the previous element: its shape is finalised and all per-element state is reset
// before the new name is looked at.
void onElement(Reader& reader, char, std::string_view value) {
    finishElement(reader);
    reader.element = nullptr;
    reader.channel = nullptr;
    reader.track = nullptr;
    reader.polygon = nullptr;
    reader.polygonsOpened = 0;
    reader.shapeFinished = false;
    reader.minTime = reader.maxTime = 0;
    const std::string name = elementNameOf(reader, value);
    HoElement* element = nullptr;
    // An invalid name is reported; an empty name (another language) or a refused root is skipped
    // silently; any other name goes to createElement.
    if (!name.empty() && !isValidName(name)) {
        reader.report("invalid element name '" + name + "'");
    } else if (!name.empty() && (reader.rootAllowed || name != "root")) {
        element = reader.world.createElement(reader.target, reader.source, intern(name));
    }
    // The scene's list gets a null whenever no element was made, also when createElement itself
    // returns null.
    if (element == nullptr) reader.target->elements.push_back(nullptr);
    reader.element = element;
    // Exactly one entry per O line that reached this handler, null or not.
    reader.fileElements.push_back(element);
}

// A p line "3 1" makes the third O line's element a child of the first; fewer than two words,
// numbers out of range or a self-reference are ignored.
void onParent(Reader& reader, char, std::string_view value) {
    const auto words = wordsOf(value, 2);
    if (words.size() < 2) return;
    const int64_t count = int64_t(reader.fileElements.size());
    const int64_t a = parseInteger(words[0]), b = parseInteger(words[1]);
    if (a < 1 || b < 1 || a > count || b > count || a == b) return;
    HoElement* child = reader.fileElements[size_t(a - 1)];
    // A null entry for the parent clears the child's parent.
    if (child != nullptr) child->parent = reader.fileElements[size_t(b - 1)];
}

void onImage(Reader& reader, char, std::string_view value) {
    if (reader.element != nullptr) applyImageReference(reader.element, reader.source, value);
}

void onBlendMode(Reader& reader, char, std::string_view value) {
    if (reader.element != nullptr) {
        // Values outside 0..255 are clamped before narrowing to a byte.
        reader.element->image.blendMode = uint8_t(std::clamp(parseInteger(value), 0, 255));
    }
}

void onWave(Reader& reader, char, std::string_view value) {
    HoElement* e = reader.element;
    if (e == nullptr) return;
    const auto w = wordsOf(value, 6);
    // Words missing at the end leave the earlier values untouched.
    if (w.size() > 0) e->waveColumns = parseInteger(w[0]);
    if (w.size() > 1) e->waveColumnSpeed = parseFloat(w[1]);
    if (w.size() > 2) e->waveColumnAmplitude = parseFloat(w[2]);
    if (w.size() > 3) e->waveRows = parseInteger(w[3]);
    if (w.size() > 4) e->waveRowSpeed = parseFloat(w[4]);
    if (w.size() > 5) e->waveRowAmplitude = parseFloat(w[5]);
}

void onSize(Reader& reader, char, std::string_view value) {
    HoElement* e = reader.element;
    if (e == nullptr) return;
    const auto w = wordsOf(value, 4);
    const bool camera = std::string_view(e->name->name) == "camera";
    if (w.size() > 0) {
        e->width = parseFloat(w[0]);
        // A camera given a width within 0.001 of zero gets 1280 instead; the height below gets 768
        // the same way.
        if (camera && std::fabs(e->width) < 0.001f) e->width = 1280;
    }
    if (w.size() > 1) {
        e->height = parseFloat(w[1]);
        if (camera && std::fabs(e->height) < 0.001f) e->height = 768;
    }
    if (w.size() > 2) e->pivotX = parseFloat(w[2]);
    if (w.size() > 3) e->pivotY = parseFloat(w[3]);
}

void onHotspotCentre(Reader& reader, char, std::string_view value) {
    if (reader.element == nullptr) return;
    const auto w = wordsOf(value, 2);
    if (w.size() > 0) reader.element->hotspotCentre.x = parseFloat(w[0]);
    if (w.size() > 1) reader.element->hotspotCentre.y = parseFloat(w[1]);
}

void onFollow(Reader& reader, char, std::string_view value) {
    if (reader.element == nullptr) return;
    const size_t count = std::min<size_t>(value.size(), HoElement::kFollowFlags);
    // Each character is one flag, '1' set and anything else cleared; flags past the value's length
    // keep their values.
    for (size_t i = 0; i < count; ++i) reader.element->follow[i] = value[i] == '1';
}

// ---- Hit polygons ----

void onPolygonCount(Reader& reader, char, std::string_view value) {
    HoElement* e = reader.element;
    if (e == nullptr) return;
    // A q line starts the shape over: earlier polygons are discarded.
    e->hotspots.clear();
    // "q 250" declares 100 polygons and "q -3" declares none.
    e->declaredHotspots = std::clamp(parseInteger(value), 0, kMaxPolygons);
    reader.polygonsOpened = 0;
    reader.polygon = nullptr;
    reader.shapeFinished = false;
}

// Called after a polygon is completed or dropped; finalises only when none is open and all
// declared ones were opened, and never when none were opened at all.
void finishShapeWhenComplete(Reader& reader) {
    HoElement* e = reader.element;
    if (reader.polygon != nullptr || reader.polygonsOpened < e->declaredHotspots) return;
    if (reader.polygonsOpened > 0 && !reader.shapeFinished) {
        reader.world.finishHotspots(e);
        reader.shapeFinished = true;
    }
}

void onPolygon(Reader& reader, char, std::string_view value) {
    HoElement* e = reader.element;
    // Q lines beyond the declared count are ignored.
    if (e == nullptr || reader.polygonsOpened >= e->declaredHotspots) return;
    const auto w = wordsOf(value, 2);
    // With one word it is the point count and the kind is 0: "Q 5" is kind 0 with 5 points, "Q 2
    // 4" kind 2 with 4 points.
    const int32_t kind = w.size() > 1 ? parseInteger(w[0]) : 0;
    const int32_t points = w.empty() ? 0 : std::min(parseInteger(w.back()), kMaxPoints);
    reader.polygon = nullptr;
    // A dropped polygon is taken off the declared total, so the remaining ones can still complete
    // the shape.
    if (points < 3) {
        reader.report("hit polygon with fewer than 3 points dropped");
        --e->declaredHotspots;
        finishShapeWhenComplete(reader);
        return;
    }
    // When addHotspot returns null the polygon is not counted and its u and v lines are ignored.
    reader.polygon = reader.world.addHotspot(e, kind, points);
    reader.point = 0;
    if (reader.polygon != nullptr) ++reader.polygonsOpened;
}

void onPointX(Reader& reader, char, std::string_view value) {
    // A u line only stores x; the point is written when its v line comes.
    if (reader.polygon != nullptr) reader.pointX = parseFloat(value);
}

void onPointY(Reader& reader, char, std::string_view value) {
    HoHotspot* polygon = reader.polygon;
    if (polygon == nullptr || reader.element == nullptr) return;
    // The file's y is stored negated.
    polygon->points[reader.point] = HoPoint{reader.pointX, -parseFloat(value)};
    // `point` stays below pointCount because the polygon is closed as soon as its last point is
    // written.
    if (++reader.point < polygon->pointCount) return;
    reader.polygon = nullptr;
    finishShapeWhenComplete(reader);
}

// ---- Channels and keys ----

// K lines following the line that starts at `from`, up to the next element or
// channel line; a track never gets room for more keys than the file gives it.
int32_t followingKeys(std::string_view text, size_t from, int32_t limit) {
    int32_t keys = 0;
    std::string_view line;
    // Stops at `limit`, so a track never gets more room than the channel line announced.
    while (keys < limit && nextSceneLine(text, &from, &line)) {
        const size_t code = line.find_first_not_of(' ');
        if (code == std::string_view::npos) continue;
        // Other codes between keys, such as a text line, neither count nor end the scan.
        if (line[code] == 'K') ++keys;
        else if (line[code] == 'O' || channelOf(line[code]) != nullptr) break;
    }
    return keys;
}

void onChannel(Reader& reader, char code, std::string_view value) {
    reader.channel = nullptr;
    reader.track = nullptr;
    reader.channelKeys = 0;
    if (reader.element == nullptr) return;
    reader.channel = channelOf(code);
    const int32_t announced = parseInteger(value);
    // With fewer than two keys announced no track is made, but the channel stays set, so a key
    // still sets the base value.
    if (announced < 2) return;
    // Room is the smaller of the announced count and the K lines present: "X 10" followed by 4 K
    // lines gives 4.
    const int32_t keys = followingKeys(reader.text, reader.next, announced);
    float* target = &(reader.element->*(reader.channel->field));
    // At least two slots even when fewer K lines follow.
    reader.track = reader.world.createTrack(reader.element, target, std::max(keys, 2));
}

void noteKeyTime(Reader& reader, int32_t time) {
    reader.minTime = std::min(reader.minTime, time);
    reader.maxTime = std::max(reader.maxTime, time);
    // Times are hundredths of a second: key times -50 and 300 give startTime 0.5 and loopTime 3;
    // minTime is never above 0.
    reader.element->startTime = numberValue(-float(reader.minTime) / 100.0f);
    reader.element->loopTime = numberValue(float(reader.maxTime) / 100.0f);
}

void onKey(Reader& reader, char, std::string_view value) {
    HoElement* e = reader.element;
    if (e == nullptr || reader.channel == nullptr) return;
    const auto w = wordsOf(value, 2);
    if (w.empty()) return;  // a key line without a value adds nothing
    // One word is a value at time 0; two words are time and value.
    const int32_t time = w.size() > 1 ? parseInteger(w[0]) : 0;
    const float v = parseFloat(w.back()) * channelScale(reader, reader.channel->scale);
    // Only the channel's first key sets the element's base field, whatever its time.
    if (reader.channelKeys++ == 0) {
        e->*(reader.channel->field) = v;
        // The offset to the nearest whole number: a value of 10.4 gives a snap of -0.4.
        const float snap = float(std::round(double(v)) - double(v));
        if (time <= 0 && reader.channel->code == 'X') e->pixelSnapX = snap;
        if (time <= 0 && reader.channel->code == 'Y') e->pixelSnapY = snap;
    }
    HoTrack* track = reader.track;
    // Keys past the track's capacity are left out of the track but still widen the time range
    // below.
    if (track != nullptr && track->count < track->capacity) {
        track->times[track->count] = time;
        track->values[track->count] = v;
        ++track->count;
    }
    noteKeyTime(reader, time);
}

// ---- Text and custom properties ----

void setProperty(HoElement* element, std::string_view key, std::string_view text) {
    // Key and text are interned; when findProperty yields no slot the value is dropped without a
    // report.
    if (HoValue* slot = element->properties.findProperty(intern(key), true)) {
        *slot = intern(text)->asValue;
    }
}

void onTextKey(Reader& reader, char, std::string_view value) {
    if (reader.element != nullptr) setProperty(reader.element, "text_key", value);
}

void onProperty(Reader& reader, char, std::string_view value) {
    if (reader.element == nullptr) return;
    const size_t equals = value.find('=');
    // Lines without '=' or with an empty key are reported; an empty value after '=' is accepted.
    if (equals == std::string_view::npos || equals == 0) {
        reader.report("custom property without key=value: '" + std::string(value) + "'");
        return;
    }
    setProperty(reader.element, value.substr(0, equals), value.substr(equals + 1));
}

// Codes 0, 1 and 2 are shorthands; from 10 on the two digits are used, so 23 gives h 3 and v 2.
// Codes 3 to 9 and negatives change nothing.
void setAlignment(HoElement* e, int32_t code) {
    int32_t h = 0, v = 0;
    if (code == 0) h = 1, v = 1;
    else if (code == 1) h = 2, v = 2;
    else if (code == 2) h = 3, v = 1;
    else if (code >= 10) h = code % 10, v = code / 10;
    else return;
    e->hAlign = numberValue(float(h));
    e->vAlign = numberValue(float(v));
}

void onTextFormat(Reader& reader, char, std::string_view value) {
    HoElement* e = reader.element;
    if (e == nullptr) return;
    const auto w = wordsOf(value, 6);
    // Missing colour words count as 255, so "G 2 0" gives white text with alignment 1, 1.
    auto colour = [&w](size_t i) { return (w.size() > i ? parseFloat(w[i]) : 255.0f) / 255.0f; };
    if (w.size() > 0) e->fontIndex = parseInteger(w[0]);
    if (w.size() > 1) setAlignment(e, parseInteger(w[1]));
    e->textRed = colour(2);
    e->textGreen = colour(3);
    e->textBlue = colour(4);
    if (w.size() > 5) e->textFlag = parseFloat(w[5]) != 0;
}

// ---- Version and groups ----

void onVersion(Reader& reader, char, std::string_view value) { reader.version = parseInteger(value); }

// An invalid name leaves the group null, so the c lines after it are ignored.
void onGroup(Reader& reader, char, std::string_view value) {
    reader.group = nullptr;
    if (!isValidName(value)) {
        reader.report("invalid group name '" + std::string(value) + "'");
        return;
    }
    reader.group = reader.world.createGroup(reader.target, intern(value));
}

void onMember(Reader& reader, char, std::string_view value) {
    if (reader.group == nullptr) return;
    const HoSymbol* name = findSymbol(value);
    HoElement* member = name != nullptr ? reader.target->findElement(name) : nullptr;
    // Names not found in the target scene are ignored without a report.
    if (member != nullptr) reader.world.addGroupMember(reader.group, member);
}

// ---- The line table ----

using LineHandler = void (*)(Reader&, char code, std::string_view value);

struct LineCode {
    char code;
    LineHandler handler;
};

// Codes are case sensitive; a line whose code has no entry is skipped by readSceneText.
constexpr LineCode kLineCodes[] = {
    {'V', onVersion},   {'O', onElement},       {'p', onParent},       {'I', onImage},
    {'i', onBlendMode}, {'T', onWave},          {'D', onSize},         {'W', onHotspotCentre},
    {'F', onFollow},    {'q', onPolygonCount},  {'Q', onPolygon},      {'u', onPointX},
    {'v', onPointY},    {'X', onChannel},       {'Y', onChannel},      {'Z', onChannel},
    {'R', onChannel},   {'S', onChannel},       {'A', onChannel},      {'B', onChannel},
    {'E', onChannel},   {'r', onChannel},       {'g', onChannel},      {'b', onChannel},
    {'K', onKey},       {'t', onTextKey},       {'G', onTextFormat},   {'.', onProperty},
    {'C', onGroup},     {'c', onMember},
};

// Built once, on first use: a slot for each byte value, null where no handler is listed.
const std::array<LineHandler, 256>& lineTable() {
    static const std::array<LineHandler, 256> table = [] {
        std::array<LineHandler, 256> built{};
        for (const LineCode& entry : kLineCodes) built[uint8_t(entry.code)] = entry.handler;
        return built;
    }();
    return table;
}

// Clears the parent of an element whose chain of parents comes back to it.
void breakParentCycles(Reader& reader) {
    // Each start follows parent links; meeting an element still on the current walk means a cycle,
    // and one already done ends the walk, so each element is walked once.
    std::unordered_map<const HoElement*, int> state;  // 1: on the current walk, 2: done
    for (HoElement* start : reader.fileElements) {
        std::vector<HoElement*> walk;
        for (HoElement* e = start; e != nullptr && state[e] == 0; e = e->parent) {
            state[e] = 1;
            walk.push_back(e);
            // Only the link closing the cycle is cut: for A→B→C→A started at A, C loses its parent
            // and A→B→C remains.
            if (e->parent != nullptr && state[e->parent] == 1) {
                reader.lineNumber = 0;
                reader.report("cycle of parents at element '" + std::string(e->name->name) + "'");
                e->parent = nullptr;
            }
        }
        for (HoElement* e : walk) state[e] = 2;
    }
}

}  // namespace

// A lone CR or LF ends a line and CRLF counts as one end, so "a\r\nb\n" yields "a" and then "b".
bool nextSceneLine(std::string_view text, size_t* position, std::string_view* line) {
    if (*position >= text.size()) return false;
    const size_t end = text.find_first_of("\r\n", *position);
    if (end == std::string_view::npos) return false;  // a last line without an end is lost
    *line = text.substr(*position, end - *position);
    // A CR as the last byte of the text is a single line end.
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    *position = end + (crlf ? 2 : 1);
    return true;
}

bool nextSceneWord(std::string_view* rest, std::string_view* word) {
    size_t start = 0;
    while (start < rest->size() && uint8_t((*rest)[start]) <= 0x20) ++start;
    if (start >= rest->size()) return false;
    size_t end = start + 1;
    const char first = (*rest)[start];
    if (first == '"' || first == '\'') {
        while (end < rest->size() && (*rest)[end] != first) ++end;
        // The closing quote is kept; an unclosed quote runs to the end of the value.
        if (end < rest->size()) ++end;
    } else {
        while (end < rest->size() && uint8_t((*rest)[end]) > 0x20) ++end;
    }
    *word = rest->substr(start, end - start);
    *rest = rest->substr(end);
    return true;
}

int32_t readSceneText(HoScene* target, HoScene* source, std::string_view text,
                      std::string_view fileName, bool rootAllowed) {
    // Returns the number of O lines read, refused ones included; 0 when the target has no world or
    // script.
    if (target == nullptr || target->world == nullptr || target->script == nullptr) return 0;
    // Without a source scene, the target serves as its own source.
    Reader reader(target, source != nullptr ? source : target, text, fileName, rootAllowed);
    std::string_view line;
    while (nextSceneLine(text, &reader.next, &line)) {
        ++reader.lineNumber;
        const size_t code = line.find_first_not_of(' ');
        if (code == std::string_view::npos) continue;
        // A code with nothing after it is skipped whole, so a bare "O" adds no entry to
        // fileElements.
        const size_t valueStart = line.find_first_not_of(' ', code + 1);
        if (valueStart == std::string_view::npos) continue;
        const LineHandler handler = lineTable()[uint8_t(line[code])];
        if (handler != nullptr) handler(reader, line[code], line.substr(valueStart, kMaxValueLength));
    }
    // The last element is finalised just as an O line finalises the one before it.
    finishElement(reader);
    // Runs after every p line, when all parent links are known.
    breakParentCycles(reader);
    return int32_t(reader.fileElements.size());
}

bool readContentText(HoWorld& world, const std::string& path, HoTextFile* file) {
    // A missing file is silent; only a file that exists but cannot be read is reported.
    if (file->read(path.c_str())) return true;
    if (resourceFileExists(path.c_str())) world.reportContent(path, 0, "the file cannot be read");
    return false;
}

HoConfiguration* readContentConfiguration(HoWorld& world, const std::string& path) {
    HoConfiguration* configuration = world.resources().getConfiguration(path);
    // The configuration is returned even when unread; a report needs the file to exist and the
    // resource not to be refused.
    if (!configuration->wasRead() && (configuration->flags & HoResource::kRefused) == 0 &&
        resourceFileExists(path.c_str())) {
        world.reportContent(path, 0, "the file cannot be read");
    }
    return configuration;
}

int32_t loadSceneFile(HoScene* target, HoScene* source, bool rootAllowed) {
    if (target == nullptr || source == nullptr || target->world == nullptr) return 0;
    HoWorld& world = *target->world;
    // A source at path rooms/hall with base name hall reads rooms/hall/_hall.scene.
    const std::string fileName =
        std::string(source->path->name) + "/_" + source->baseName->name + ".scene";
    auto cached = world.sceneFileCache().find(source->name);
    // Text is cached by the source scene's name; an unreadable file is cached as empty, so later
    // loads read nothing and report nothing.
    if (cached == world.sceneFileCache().end()) {
        HoTextFile file;
        std::string text;
        if (readContentText(world, fileName, &file)) text.assign(file.contents());
        cached = world.sceneFileCache().emplace(source->name, std::move(text)).first;
    }
    // The target may differ from the source, so one scene's file can create elements in another
    // scene.
    return readSceneText(target, source, cached->second, fileName, rootAllowed);
}
