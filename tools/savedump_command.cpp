// The savedump subcommand: one JSON object describing a file of the saved-game
// format (a profile list, a profile, the game properties, or any other payload).
//
// The decoders below follow the files' layouts field by field, with the value
// and property-list encodings of the persistence layer. Nothing is looked up in a
// world: names stay names, so any file can be described without the game that
// wrote it.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "persist/save_stream.h"
#include "persist/script_state.h"
#include "persist/value_encoding.h"
#include "script/symbol.h"
#include "tool_command.h"

namespace {

using Json = nlohmann::ordered_json;

const char kSavedumpHelp[] =
    "usage: lumindra-tools savedump FILE\n\n"
    "Prints one JSON object describing FILE, a file of the saved-game format:\n"
    "\"user_version\", \"format_version\" and \"kind\", then the decoded contents:\n"
    "  profile-list     \"index\" and \"slots\" (profiles.sav)\n"
    "  profile          \"info\" (the ? variables) and \"state\" with \"music\", \"items\",\n"
    "                   \"bar\", \"scenes\" and \"slots\" (NAME.profile)\n"
    "  game-properties  \"properties\" (game.sav)\n"
    "  raw              \"payload\", the unscrambled bytes after the header in hex\n"
    "                   (without a final checkpoint word that checks)\n"
    "The name profiles.sav, game.sav or *.profile fixes the kind; any other file\n"
    "is taken as the first layout that decodes it whole (a profile is known by\n"
    "the checkpoint after its first word), else as raw.\n"
    "Values print as null (none), a number, a string, or an object with \"type\"\n"
    "and the names that refer to the object.\n"
    "Exit status: 0 when the file was described, 1 when it cannot be read, 2 when\n"
    "it is damaged (its header, a checkpoint, or a length does not check).\n";

// The largest file readFileWhole will load for savedump: 256 MiB.
constexpr size_t kMaxSaveFileBytes = size_t{256} << 20;
// The largest slot count profiles.sav may declare; readProfileList rejects anything higher as
// damage.
constexpr int32_t kProfileSlots = 5;
// A profile's state always ends with exactly this many open-scene slot names.
constexpr int32_t kOpenSceneSlots = 10;
// Scene records of these format versions carry fields that later ones dropped.
constexpr int32_t kFirstOldSceneVersion = 86;
// Both ends are inclusive: versions 86 to 92 read two extra groups of fields in readScene.
constexpr int32_t kLastOldSceneVersion = 92;
// From this format version on, element flag bit 17 is set without a number following it.
constexpr int32_t kActivityNumberVersion = 93;

Json symbolJson(const HoSymbol* symbol) {
    // A null symbol becomes JSON null. The name is built from its pointer and length, so no
    // terminator is needed.
    return symbol != nullptr ? Json(std::string(symbol->name, size_t(symbol->length))) : Json();
}

// A float as its shortest decimal form, so 0.7 prints as 0.7.
Json numberJson(float number) {
    char text[32];
    // to_chars on a float gives the shortest text that reads back as the same float. Parsing that
    // text as a double then avoids printing 0.7f as 0.699999988079071.
    const auto end = std::to_chars(text, text + sizeof text, number).ptr;
    return Json(std::strtod(std::string(text, end).c_str(), nullptr));
}

const char* typeName(HoValueType type) {
    // Indexed by the numeric value of the type. Values with no saved meaning map to an empty
    // string.
    static const char* const kNames[kValueTypeCount] = {
        "none",   "number",   "string", "element", "group", "scene", "item",
        "sound",  "function", "task",   "signal",  "",      "",      "",
        "",       "array",    "",       "",        "",      ""};
    // The modulo keeps any type value inside the table. For example, type 15 gives "array".
    return kNames[size_t(type) % kValueTypeCount];
}

Json valueJson(const HoSavedValue& value) {
    // none, number and string become plain JSON values; every other type becomes an object naming
    // its type.
    switch (value.type) {
    case HoValueType::none: return Json();
    case HoValueType::number: return numberJson(value.number);
    case HoValueType::string: return symbolJson(value.name);
    default: break;
    }
    Json object = {{"type", typeName(value.type)}};
    // A scene value carries only the scene's name.
    if (value.type == HoValueType::scene) {
        object["name"] = symbolJson(value.scene);
        return object;
    }
    // Items carry no scene; arrays add their kind and tasks add their element.
    if (value.type != HoValueType::item) object["scene"] = symbolJson(value.scene);
    if (value.type == HoValueType::array) object["kind"] = value.kind;
    object["name"] = symbolJson(value.name);
    if (value.type == HoValueType::task) object["element"] = symbolJson(value.element);
    return object;
}

Json propertiesJson(const HoSavedProperties& properties) {
    Json out = Json::object();
    for (const HoSavedProperty& property : properties) {
        // operator[] on an object replaces an earlier entry, so when a name appears twice only its
        // last value is printed.
        out[std::string(property.name->name, size_t(property.name->length))] =
            valueJson(property.value);
    }
    return out;
}

// Reads the stream's records into JSON. The first failure is kept as the
// reason the file is damaged.
class DumpReader {
public:
    // The stream is borrowed; it must outlive the reader.
    explicit DumpReader(HoSaveStream* stream) : stream_(stream) {}

    const std::string& failure() const { return failure_; }
    // Set once the data showed which layout it has: a later failure is damage.
    bool recognised = false;
    HoSaveStream& stream() { return *stream_; }

    // Only the first failure is kept, with the position where it happened. The result is always
    // false, so callers can write `return ok || fail(...)`.
    bool fail(const std::string& what) {
        if (failure_.empty()) failure_ = what + " at byte " + std::to_string(stream_->position());
        return false;
    }
    // Each read helper returns the stream's result and records a failure reason when that result
    // is false.
    bool readInt(int32_t* value) { return stream_->serializeInt(value) || fail("the data ends"); }
    bool readFloat(float* value) { return stream_->serializeFloat(value) || fail("the data ends"); }
    bool readByte(uint8_t* value) { return stream_->serializeByte(value) || fail("the data ends"); }
    // A successful read may yield a null symbol, which the list readers treat as an end marker.
    bool readSymbol(HoSymbol** symbol) {
        return stream_->serializeSymbol(symbol) || fail("a name is cut off or too long");
    }
    bool checkpoint() { return stream_->checkpoint() || fail("a checkpoint does not match"); }

    bool readNumber(Json* out) {
        float number = 0;
        if (!readFloat(&number)) return false;
        *out = numberJson(number);
        return true;
    }
    bool readName(Json* out) {
        HoSymbol* symbol = nullptr;
        if (!readSymbol(&symbol)) return false;
        *out = symbolJson(symbol);
        return true;
    }
    bool readValue(Json* out) {
        HoSavedValue value;
        // serializeSavedValue reads the type and the fields that type carries, as the persistence
        // layer writes them.
        if (!serializeSavedValue(stream_, &value)) return fail("a value is cut off or of no saved type");
        *out = valueJson(value);
        return true;
    }
    bool readProperties(Json* out) {
        HoSavedProperties properties;
        if (!serializeSavedProperties(stream_, &properties)) return fail("a property list is cut off");
        *out = propertiesJson(properties);
        return true;
    }

    // A list of named records: name, then `data(record)`, until a null name. With
    // `checkpointEach` a checkpoint follows each record.
    template <typename Data>
    bool readNamedList(const char* key, Json* list, Data data, bool checkpointEach = false) {
        *list = Json::array();
        // The list has no count; it is read until its terminator, so a missing terminator fails at
        // the end of the data.
        for (;;) {
            HoSymbol* name = nullptr;
            if (!readSymbol(&name)) return false;
            // The null name is consumed, leaving the stream at whatever follows the list.
            if (name == nullptr) return true;
            Json record = {{key, symbolJson(name)}};
            // The record starts as {key: name}, and `data` adds its fields. The optional
            // checkpoint comes after those fields.
            if (!data(&record) || (checkpointEach && !checkpoint())) return false;
            list->push_back(std::move(record));
        }
    }

private:
    HoSaveStream* stream_;
    std::string failure_;
};

// ---- The script record ----

bool isArrayName(const HoSymbol* name) {
    // An array variable is known only by its name ending in "[]", as in "score[]". The name must
    // not be null.
    return std::string_view(name->name, size_t(name->length)).ends_with("[]");
}

// A variable: its value, or an array's count and slots (a profile array's keyed
// entries following them in files that hold them).
Json variableJson(const HoSavedVariable& variable, int32_t formatVersion) {
    Json out = {{"name", symbolJson(variable.name)}};
    if (!isArrayName(variable.name)) {
        out["value"] = valueJson(variable.value);
        return out;
    }
    out["count"] = variable.count;
    Json& slots = out["slots"] = Json::array();
    for (const HoSavedSlot& slot : variable.slots) {
        slots.push_back({{"index", slot.index}, {"value", valueJson(slot.value)}});
    }
    // Only profile arrays, whose names start with '?', carry keyed entries, and only from
    // kProfileKeysVersion on.
    if (variable.name->name[0] == '?' && formatVersion >= kProfileKeysVersion) {
        out["keys"] = propertiesJson(variable.keys);
    }
    return out;
}

Json variablesJson(const std::vector<HoSavedVariable>& variables, int32_t formatVersion) {
    Json out = Json::array();
    for (const HoSavedVariable& variable : variables) out.push_back(variableJson(variable, formatVersion));
    return out;
}

// A task, or a sub-task under the key "element".
Json taskJson(const HoSavedTask& task, const char* key) {
    // The state is the bits under kSavedTaskState; hovered is a single flag bit.
    Json out = {{key, symbolJson(task.name)},
                {"state", task.flags & kSavedTaskState},
                {"hovered", (task.flags & kSavedTaskHovered) != 0}};
    // A blocker value is present only when its flag bit is set.
    if ((task.flags & kSavedTaskBlocker) != 0) out["blocker"] = valueJson(task.blocker);
    out["properties"] = propertiesJson(task.properties);
    return out;
}

// The six sections of one script's saved state, read by the persistence
// layer's own encoding.
bool readScriptRecord(DumpReader& in, Json* script) {
    HoSavedScript record;
    // The record is decoded by the same routine the game uses, so its layout is not repeated here.
    if (!serializeScriptRecord(&in.stream(), &record)) {
        return in.fail("a script record is cut off or impossible");
    }
    Json& s = *script;
    // The format version decides whether profile arrays print their keys.
    s["variables"] = variablesJson(record.variables, in.stream().formatVersion());
    Json& arrayKeys = s["array_keys"] = Json::array();
    for (const HoSavedArrayKeys& keys : record.arrayKeys) {
        arrayKeys.push_back({{"name", symbolJson(keys.name)},
                             {"kind", keys.kind},
                             {"keys", propertiesJson(keys.keys)}});
    }
    Json& tasks = s["tasks"] = Json::array();
    for (const HoSavedTask& task : record.tasks) {
        // emplace_back returns the new element, so the sub-tasks are attached to it in place.
        Json& out = tasks.emplace_back(taskJson(task, "name"));
        Json& subTasks = out["sub_tasks"] = Json::array();
        for (const HoSavedTask& sub : task.subTasks) subTasks.push_back(taskJson(sub, "element"));
    }
    Json& signals = s["signals"] = Json::array();
    for (const HoSavedSignal& signal : record.signals) {
        signals.push_back({{"name", symbolJson(signal.name)},
                           {"ticks", signal.ticks},
                           {"properties", propertiesJson(signal.properties)}});
    }
    Json& functions = s["functions"] = Json::array();
    for (const HoSavedFunction& function : record.functions) {
        functions.push_back(
            {{"name", symbolJson(function.name)}, {"properties", propertiesJson(function.properties)}});
    }
    Json& calls = s["calls"] = Json::array();
    for (const HoSavedCall& call : record.calls) {
        Json arguments = Json::array();
        for (const HoSavedValue& argument : call.arguments) arguments.push_back(valueJson(argument));
        calls.push_back({{"scene", valueJson(call.scene)},
                         {"ticks", call.ticks},
                         {"function", valueJson(call.function)},
                         {"arguments", std::move(arguments)}});
    }
    return true;
}

// The information section: the profile's "?" variables.
bool readProfileSection(DumpReader& in, Json* info) {
    std::vector<HoSavedVariable> variables;
    // The persistence layer decodes the whole section; any failure is reported once, as damage in
    // this section.
    if (!serializeProfileSection(&in.stream(), &variables)) {
        return in.fail("the information section is cut off or impossible");
    }
    *info = variablesJson(variables, in.stream().formatVersion());
    return true;
}

// ---- The scene record ----

enum class FieldLayout { number, twoInts, twoNumbers, colour, value, elementReference };

// One optional element field: the flag bit that says it is present, its JSON name and how its
// bytes are laid out.
struct ElementField {
    int bit;
    const char* name;
    FieldLayout layout;
    // Used only by the pair layouts; other entries leave it empty.
    const char* parts[2];  // names of a pair's members
};

// The optional fields of an element record, in file order.
constexpr ElementField kElementFields[] = {
    {23, "time", FieldLayout::number, {}},
    {0, "animate", FieldLayout::twoInts, {"from", "to"}},
    {25, "speed", FieldLayout::number, {}},
    {2, "position", FieldLayout::twoNumbers, {"x", "y"}},
    {3, "z", FieldLayout::number, {}},
    {4, "angle", FieldLayout::number, {}},
    {5, "fade", FieldLayout::twoInts, {"counter", "steps"}},
    {8, "blend", FieldLayout::twoInts, {"counter", "steps"}},
    {24, "alpha", FieldLayout::number, {}},
    {12, "blend_color", FieldLayout::colour, {}},
    {13, "parent", FieldLayout::value, {}},
    {14, "offset_x", FieldLayout::number, {}},
    {15, "offset_y", FieldLayout::number, {}},
    {16, "offset_z", FieldLayout::number, {}},
    {17, "activity_number", FieldLayout::number, {}},  // before the activity-flag version only
    {18, "chars_count", FieldLayout::value, {}},
    {19, "chars_speed", FieldLayout::value, {}},
    {20, "hotspot", FieldLayout::value, {}},
    {21, "image_element", FieldLayout::elementReference, {}},
    {22, "size_element", FieldLayout::elementReference, {}},
};

bool readField(DumpReader& in, const ElementField& field, Json* out) {
    switch (field.layout) {
    case FieldLayout::number: return in.readNumber(out);
    case FieldLayout::value: return in.readValue(out);
    case FieldLayout::twoInts: {
        int32_t a = 0, b = 0;
        if (!in.readInt(&a) || !in.readInt(&b)) return false;
        *out = {{field.parts[0], a}, {field.parts[1], b}};
        return true;
    }
    case FieldLayout::twoNumbers:
        // Each number is read into a member of `out`; operator[] turns the null JSON into an
        // object as it goes.
        return in.readNumber(&(*out)[field.parts[0]]) && in.readNumber(&(*out)[field.parts[1]]);
    case FieldLayout::colour:
        *out = Json::array();
        // The colour is three numbers, kept in file order as a JSON array.
        return in.readNumber(&out->emplace_back()) && in.readNumber(&out->emplace_back()) &&
               in.readNumber(&out->emplace_back());
    case FieldLayout::elementReference: {
        Json scene, name;
        if (!in.readName(&scene) || !in.readName(&name)) return false;
        *out = scene.is_null() && name.is_null() ? Json() : Json{{"scene", scene}, {"name", name}};
        return true;
    }
    }
    // Reached only for a layout value outside the enum.
    return false;
}

bool readElement(DumpReader& in, Json* element) {
    int32_t flags = 0;
    // The flags word alone decides which optional fields follow.
    if (!in.readInt(&flags)) return false;
    (*element)["flags"] = flags;
    for (const ElementField& field : kElementFields) {
        // Fields are read in the table's order, not in bit order. With bits 0 and 23 set, "time"
        // is read before "animate".
        if ((uint32_t(flags) & (1u << field.bit)) == 0) continue;
        // From kActivityNumberVersion on, bit 17 has no number behind it, so reading one would
        // misalign every later field.
        if (field.bit == 17 && in.stream().formatVersion() >= kActivityNumberVersion) continue;
        if (!readField(in, field, &(*element)[field.name])) return false;
    }
    // The element's property list always follows its optional fields.
    return in.readProperties(&(*element)["properties"]);
}

// Reads and discards `count` floats; a read failure still records where the data ended.
bool skipNumbers(DumpReader& in, int count) {
    float ignored = 0;
    for (int i = 0; i < count; ++i) {
        if (!in.readFloat(&ignored)) return false;
    }
    return true;
}

bool readScene(DumpReader& in, Json* scene) {
    const int32_t version = in.stream().formatVersion();
    const bool old = version >= kFirstOldSceneVersion && version <= kLastOldSceneVersion;
    int32_t steps = 0;
    Json ignored;
    // Order: the elements, the groups, the script record, for old versions a value and one number,
    // the step count, for old versions three more numbers, and last the slot name.
    if (!in.readNamedList("name", &(*scene)["elements"],
                          [&in](Json* e) { return readElement(in, e); }) ||
        !in.readNamedList("name", &(*scene)["groups"],
                          [&in](Json* g) { return in.readProperties(&(*g)["properties"]); }) ||
        !readScriptRecord(in, &(*scene)["script"]) ||
        (old && (!in.readValue(&ignored) || !skipNumbers(in, 1))) || !in.readInt(&steps) ||
        (old && !skipNumbers(in, 3))) {
        return false;
    }
    (*scene)["steps"] = steps;
    return in.readName(&(*scene)["slot"]);
}

// ---- The profile ----

bool readItem(DumpReader& in, Json* item) {
    // An item is three values, then its property list.
    return in.readValue(&(*item)["count"]) && in.readValue(&(*item)["used_count"]) &&
           in.readValue(&(*item)["total_count"]) && in.readProperties(&(*item)["properties"]);
}

bool readBar(DumpReader& in, Json* bar) {
    *bar = Json::array();
    for (;;) {
        HoSymbol* name = nullptr;
        if (!in.readSymbol(&name)) return false;
        // The bar is a list of names ended by a null name, with a checkpoint right after it.
        if (name == nullptr) return in.checkpoint();
        bar->push_back(symbolJson(name));
    }
}

bool readOpenSlots(DumpReader& in, Json* slots) {
    *slots = Json::array();
    for (int32_t i = 0; i < kOpenSceneSlots; ++i) {
        // All ten slots are always read; an empty slot is a null name and prints as null.
        if (!in.readName(&slots->emplace_back())) return false;
    }
    return in.checkpoint();
}

// The state section: the music, the items, the bar, the serializable scenes and
// the open-scene slots, with checkpoints between them.
bool readState(DumpReader& in, Json* state) {
    Json& s = *state;
    // The sections are read in order, each separated by a checkpoint. Items and scenes also carry
    // a checkpoint after each record.
    return in.readValue(&s["music"]) && in.checkpoint() &&
           in.readNamedList("name", &s["items"], [&in](Json* i) { return readItem(in, i); }, true) &&
           in.checkpoint() && readBar(in, &s["bar"]) &&
           in.readNamedList("name", &s["scenes"], [&in](Json* c) { return readScene(in, c); }, true) &&
           in.checkpoint() && readOpenSlots(in, &s["slots"]);
}

bool seekTo(DumpReader& in, int32_t offset, const char* section) {
    // A seek that fails means the offset stored in the file lies outside it.
    return in.stream().seek(offset) || in.fail(std::string("the ") + section + " offset points outside the file");
}

// A profile: the information offset and its checkpoint, the information section
// with its checkpoint, the state offset and its checkpoint, and the state
// section the offset leads to.
bool readProfile(DumpReader& in, Json* out) {
    int32_t infoOffset = 0, stateOffset = 0;
    // A profile begins with an int followed by a matching checkpoint.
    if (!in.readInt(&infoOffset) || !in.checkpoint()) return false;
    // Once that checkpoint matches, the file counts as a profile, so any later failure is damage
    // rather than a reason to try another layout.
    in.recognised = true;
    if (!seekTo(in, infoOffset, "information") ||
        !readProfileSection(in, &(*out)["info"]) ||
        !in.checkpoint() || !in.readInt(&stateOffset) || !in.checkpoint() ||
        !seekTo(in, stateOffset, "state")) {
        return false;
    }
    return readState(in, &(*out)["state"]);
}

// ---- The small files ----

bool atEnd(DumpReader& in) {
    // Trailing bytes make a layout decode only part of the file. Unless the layout was required,
    // the next one is then tried.
    return in.stream().remaining() == 0 || in.fail("bytes follow the end of the data");
}

// profiles.sav: the current index, the slot count (at most 5) and the slots.
bool readProfileList(DumpReader& in, Json* out) {
    int32_t index = 0, count = 0;
    if (!in.readInt(&index) || !in.readInt(&count)) return false;
    // A count outside 0..5, such as 6, rules out a profile list.
    if (count < 0 || count > kProfileSlots) return in.fail("impossible slot count");
    (*out)["index"] = index;
    Json& slots = (*out)["slots"] = Json::array();
    for (int32_t i = 0; i < count; ++i) {
        if (!in.readValue(&slots.emplace_back())) return false;
    }
    return atEnd(in);
}

// game.sav: (name, number, string) records until a null name.
bool readGameProperties(DumpReader& in, Json* out) {
    // Each record is a name, a number and a string name, ended by a null name; nothing may follow.
    return in.readNamedList("name", &(*out)["properties"],
                            [&in](Json* p) {
                                return in.readNumber(&(*p)["number"]) &&
                                       in.readName(&(*p)["string"]);
                            }) &&
           atEnd(in);
}

// Anything else: the payload, without a final checkpoint word when it checks.
void readRaw(const std::vector<uint8_t>& bytes, Json* out) {
    // runSavedump calls this only after the header has opened, and the payload is sized to
    // everything after the header.
    std::vector<uint8_t> payload(bytes.size() - size_t(HoSaveStream::kHeaderSize));
    HoSaveStream stream;
    // Reads all but the last four bytes, then checks them as a checkpoint. If they match, the
    // final word is treated as a trailer and dropped.
    const bool packed = payload.size() >= 4 && stream.openForReadingBytes(bytes) == HoSaveStream::kOpened &&
                        stream.serializeBytes(payload.data(), int32_t(payload.size() - 4)) &&
                        stream.checkpoint();
    if (packed) {
        payload.resize(payload.size() - 4);
    } else {
        // Otherwise the stream is reopened from the start and every byte after the header is read,
        // unscrambled, as payload.
        stream.openForReadingBytes(bytes);
        stream.serializeBytes(payload.data(), int32_t(payload.size()));
    }
    // Two lowercase digits per byte, high half first: 0xA5 becomes "a5".
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t byte : payload) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    (*out)["payload"] = hex;
}

// ---- Choosing the layout ----

struct Layout {
    const char* kind;
    // Reads the layout from the stream into `out`. It returns false on the first failure, leaving
    // the reason in the reader.
    bool (*read)(DumpReader& in, Json* out);
};

constexpr Layout kProfileLayout = {"profile", readProfile};
constexpr Layout kProfileListLayout = {"profile-list", readProfileList};
constexpr Layout kGamePropertiesLayout = {"game-properties", readGameProperties};

// The layout the file's name gives, or null.
const Layout* layoutOfName(const std::string& path) {
    // With no '/', find_last_of gives npos and npos + 1 wraps to 0, so the whole path is kept. For
    // example, "saves/game.sav" gives "game.sav".
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (name == "profiles.sav") return &kProfileListLayout;
    if (name == "game.sav") return &kGamePropertiesLayout;
    // The length check keeps a bare ".profile" from counting as a profile name.
    if (name.size() > 8 && name.ends_with(".profile")) return &kProfileLayout;
    return nullptr;
}

// whole: the layout read the file. notThisLayout: try the next one. damaged: stop and report.
enum class Decoded { whole, notThisLayout, damaged };

// Decodes the file with `layout` into `out` (the kind and contents added).
Decoded decode(const std::vector<uint8_t>& bytes, const Layout& layout, bool required, Json* out,
               std::string* failure) {
    HoSaveStream stream;
    // Each attempt opens a fresh stream, so each layout starts right after the header.
    if (stream.openForReadingBytes(bytes) != HoSaveStream::kOpened) return Decoded::damaged;
    stream.setNoResolve(true);
    DumpReader in(&stream);
    Json contents = {{"kind", layout.kind}};
    // `out` is updated only on success, so a failed attempt leaves no partial contents behind.
    if (layout.read(in, &contents)) {
        out->update(contents);
        return Decoded::whole;
    }
    *failure = in.failure();
    // A failure counts as damage when the name required this layout, or when the data had already
    // shown it.
    return required || in.recognised ? Decoded::damaged : Decoded::notThisLayout;
}


int runSavedump(const std::vector<std::string>& args) {
    const ParsedArgs parsed = parsePlainArgs(args);
    if (int status = checkToolArgs("savedump", kSavedumpHelp, parsed, 1); status >= 0) {
        return status;
    }
    const std::string& path = parsed.positional[0];
    std::vector<uint8_t> bytes;
    std::string error;
    if (!readFileWhole(path, kMaxSaveFileBytes, "a saved game", &bytes, &error)) {
        printToolError("savedump", error);
        return 1;
    }
    HoSaveStream header;
    // The header is checked once, before any layout is tried; a bad header is damage whatever the
    // file's name.
    if (header.openForReadingBytes(bytes) != HoSaveStream::kOpened) {
        printToolError("savedump", "'" + path + "' is damaged: its header does not check");
        return 2;
    }
    Json out = {{"user_version", header.userVersion()}, {"format_version", header.formatVersion()}};
    const Layout* named = layoutOfName(path);
    // Profiles come first, since a profile is recognised by its first checkpoint. Profile lists
    // and game properties are recognised only by decoding whole.
    const Layout* const tried[] = {&kProfileLayout, &kProfileListLayout, &kGamePropertiesLayout};
    Decoded result = Decoded::notThisLayout;
    for (const Layout* layout : tried) {
        // A name that fixes the kind restricts the loop to that one layout.
        if (named != nullptr && layout != named) continue;
        result = decode(bytes, *layout, named != nullptr, &out, &error);
        // The loop stops at the first layout that either decodes the file or finds it damaged.
        if (result != Decoded::notThisLayout) break;
    }
    if (result == Decoded::damaged) {
        printToolError("savedump", "'" + path + "' is damaged: " + error);
        return 2;
    }
    // No layout matched, so the file is printed as raw bytes.
    if (result == Decoded::notThisLayout) {
        out["kind"] = "raw";
        readRaw(bytes, &out);
    }
    // Names that are not valid UTF-8 are printed with replacement characters instead of making
    // dump throw.
    const std::string text = out.dump(2, ' ', false, Json::error_handler_t::replace);
    std::printf("%s\n", text.c_str());
    // Exit status 1 when standard output could not be flushed.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

const ToolCommand kSavedumpCommands[] = {
    {"savedump", "describe a saved-game file as JSON", kSavedumpHelp, runSavedump},
};
const size_t kSavedumpCommandCount = sizeof(kSavedumpCommands) / sizeof(kSavedumpCommands[0]);
