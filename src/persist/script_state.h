// The saved-game state of one script: the baseline taken when the game starts,
// and the record of what play changed since then.
//
// Every value cell carries a transient mark beside its type (script/value.h).
// The baseline marks every cell that exists at the game start; any later write
// clears the mark, so the unmarked cells of persistent names are exactly the
// state a saved game must hold. Tasks keep their baseline state and blocker.
//
// The record has six sections in this order, each a list that ends with a null
// symbol (the delayed calls: a count): variables, array keyed entries, tasks,
// signals, function properties, delayed calls.
#pragma once

#include <cstdint>
#include <vector>

#include "persist/value_encoding.h"

class HoPropertyList;
class HoSaveStream;
class HoScript;
struct HoSymbol;
struct HoValue;

// ---- The record in named form ----

// A record as the file holds it, names instead of pointers, so that a reader can
// take a record apart without a world (tools describe saved games with it).

// The task record's first byte: the state code, whether a blocker follows, and
// the hovered flag.
inline constexpr uint8_t kSavedTaskState = 0x3F;
inline constexpr uint8_t kSavedTaskBlocker = 0x40;
inline constexpr uint8_t kSavedTaskHovered = 0x80;

struct HoSavedSlot {
    int32_t index = 0;
    HoSavedValue value;
};

struct HoSavedVariable {
    HoSymbol* name = nullptr;
    HoSavedValue value;            // a plain variable
    int32_t count = 0;             // an array: its slot count,
    std::vector<HoSavedSlot> slots;  // its changed slots,
    HoSavedProperties keys;        // and, for a profile array, its keyed entries
};

struct HoSavedArrayKeys {
    HoSymbol* name = nullptr;
    uint8_t kind = 0;
    HoSavedProperties keys;
};

struct HoSavedTask {
    HoSymbol* name = nullptr;  // a sub-task: its element's name
    uint8_t flags = 0;
    HoSavedValue blocker;
    HoSavedProperties properties;
    std::vector<HoSavedTask> subTasks;
};

struct HoSavedSignal {
    HoSymbol* name = nullptr;
    int32_t ticks = 0;
    HoSavedProperties properties;
};

struct HoSavedFunction {
    HoSymbol* name = nullptr;
    HoSavedProperties properties;
};

struct HoSavedCall {
    HoSavedValue scene{HoValueType::scene};
    int32_t ticks = 0;
    HoSavedValue function{HoValueType::function};
    std::vector<HoSavedValue> arguments;
};

struct HoSavedScript {
    std::vector<HoSavedVariable> variables;
    std::vector<HoSavedArrayKeys> arrayKeys;
    std::vector<HoSavedTask> tasks;
    std::vector<HoSavedSignal> signals;
    std::vector<HoSavedFunction> functions;
    std::vector<HoSavedCall> calls;
};

// The record's encoding, in both directions; reading replaces the contents of
// `record` and checks every count.
bool serializeScriptRecord(HoSaveStream* stream, HoSavedScript* record);
// The information section of a profile: each "?" variable's name and data,
// ended by a null symbol.
bool serializeProfileSection(HoSaveStream* stream, std::vector<HoSavedVariable>* variables);

// Marks every value cell of `script` transient (variables, array slots and keyed
// entries, custom properties of functions, tasks and signals) and records each
// task's state and blocker. The world installs it as the runtime's takeBaseline
// hook, so every game start takes it.
void takeScriptBaseline(HoScript* script);
// Marks every custom property of `list` transient: the baseline of the
// properties of elements and items, which live outside the scripts.
void takePropertyBaseline(HoPropertyList* list);

// Writes the record of `script`. False when a value that must be saved cannot be
// (a type outside the saved types, an object the world cannot name); then nothing
// has been written.
bool saveScriptState(HoScript* script, HoSaveStream* stream);

// Reads a record of `script`. The whole record is read and checked before
// anything is stored, so a false answer (the data ends early, a symbol is too
// long, a value type or count is impossible, or the saved array counts would add
// more slots than the bytes left in the stream when the record began and one
// whole array's worth)
// leaves the script as it was, with the stream somewhere inside the record.
// With the stream's reading flag clear the record is read, checked and dropped;
// with its no-resolve flag set object values are stored as none and delayed
// calls are dropped. Names that do not resolve have their data read and dropped.
// Delayed calls are appended to the script's list.
bool loadScriptState(HoScript* script, HoSaveStream* stream);

// The profile variables: the "?" variables of the global script (a player's
// name, best scores), which a profile holds in its information section, apart
// from the game state. The section is each variable's name and data (as in the
// record above, unchanged values included), ended by a null symbol.
bool saveProfileVariables(HoScript* global, HoSaveStream* stream);
// Reads the section whole; stores the variables only with the stream's reading
// flag set.
bool loadProfileVariables(HoScript* global, HoSaveStream* stream);
// Reads the section whole and gives the value of the plain variable `key` (none
// when the section does not hold it); stores nothing.
bool readProfileVariable(HoScript* global, HoSaveStream* stream, const HoSymbol* key,
                         HoValue* value);
// Sets every profile variable to none and empties the profile arrays.
void clearProfileVariables(HoScript* global);
