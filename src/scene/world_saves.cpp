// The world's saved games: the profile list, the profile files and the
// requests that load and save them at safe points.
#include "scene/world_saves.h"

#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/ksystem.h"
#include "persist/save_stream.h"
#include "persist/script_state.h"
#include "persist/value_encoding.h"
#include "scene/item.h"
#include "scene/scene_state.h"
#include "scene/world.h"
#include "script/array.h"
#include "script/compiler.h"
#include "script/runtime.h"
#include "script/symbol.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kListFile = "profiles.sav";
constexpr const char* kProfileExtension = ".profile";
constexpr const char* kDamagedExtension = ".profile.damaged";
constexpr int32_t kOpenSlots = 10;
constexpr float kMusicFadeSeconds = 0.5f;

// Only names made wholly of characters that std::isalnum accepts pass, so a name used as a file
// name carries no spaces, dots or separators: "Anna2" passes, "my save" fails on the space, and ""
// fails at once.
bool validName(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// A null symbol gives an empty view, which validName then rejects.
std::string_view textOf(const HoSymbol* symbol) {
    return symbol != nullptr ? std::string_view(symbol->name, size_t(symbol->length))
                             : std::string_view();
}

// The random word of a file's header, from the scripts' generator.
uint32_t headerWord(HoWorld& world) {
    // Without a runtime the header word is 0.
    return world.runtime() != nullptr ? uint32_t(world.runtime()->random()) : 0;
}

// Both the format and the user version must be at least kOldestVersion; this check puts no upper
// bound on either.
bool checkVersions(const HoSaveStream& stream) {
    return stream.formatVersion() >= HoWorldSaves::kOldestVersion &&
           stream.userVersion() >= HoWorldSaves::kOldestVersion;
}

}  // namespace

// Binds the global script cells the saves read and write. Without a runtime every pointer keeps
// its old value, and the methods below test each pointer for null before using it.
void HoWorldSaves::bindVariables() {
    HoScriptRuntime* runtime = world_.runtime();
    if (runtime == nullptr) return;
    HoScript* global = runtime->globalScript.get();
    const auto cell = [global](const char* name) {
        return findVariable(global, HO_KIND_PLAIN, intern(name), nullptr, nullptr, true);
    };
    index_ = cell("Profile_index");
    version_ = cell("Profile_version");
    listResult_ = cell("LoadProfilesResult");
    loadResult_ = cell("LoadResult");
    saveResult_ = cell("SaveResult");
    resetState_ = cell("?reset_state");
    HoVariable* names = nullptr;
    // The array variable comes back through the fourth argument; names_ is its array, or null when
    // none is found.
    findVariable(global, HO_KIND_PLAIN, intern("Profile_names[]"), nullptr, &names, true);
    names_ = names != nullptr ? names->array : nullptr;
}

// ---- Names and paths ----

int32_t HoWorldSaves::currentSlot() const {
    // A non-number index, or one outside 1..kProfiles such as 0 or 11, gives slot 0, which
    // profileName and profilePath turn into no name and an empty path.
    if (index_ == nullptr || index_->type != HoValueType::number) return 0;
    const int32_t slot = roundToInt(index_->number);
    return slot >= 1 && slot <= kProfiles ? slot : 0;
}

HoSymbol* HoWorldSaves::profileName(int32_t slot) const {
    // A slot whose stored name fails validName counts as having no profile.
    if (names_ == nullptr || slot < 1 || slot > kProfiles) return nullptr;
    HoSymbol* name = symbolOf(names_->slot(slot));
    return validName(textOf(name)) ? name : nullptr;
}

std::string HoWorldSaves::listPath() const {
    // An empty user folder gives an empty path rather than a bare file name.
    return userFolder_.empty() ? "" : userFolder_ + "/" + kListFile;
}

std::string HoWorldSaves::profilePath(int32_t slot) const {
    const HoSymbol* name = profileName(slot);
    if (name == nullptr || userFolder_.empty()) return "";
    // For the folder "u" and the name "Anna" this gives "u/Anna.profile"; it is empty without a
    // valid name or a folder.
    return userFolder_ + "/" + std::string(textOf(name)) + kProfileExtension;
}

bool HoWorldSaves::makeUserFolder() const {
    if (userFolder_.empty()) return false;
    std::error_code error;
    // The error_code form reports failure without throwing, and a folder that already exists is
    // not an error.
    fs::create_directories(userFolder_, error);
    return !error;
}

void HoWorldSaves::setResult(HoValue* cell, int32_t result) {
    // Result cells take plain numbers that scripts compare against the result codes.
    if (cell != nullptr) *cell = numberValue(float(result));
}

// ---- The profile list ----

void HoWorldSaves::readProfileList() {
    HoSaveStream stream;
    int32_t result = kLoaded;
    // A file that cannot be opened counts as missing; one that opens but fails its header checks
    // counts as damaged.
    const HoSaveStream::OpenResult opened = stream.openForReading(listPath());
    if (opened != HoSaveStream::kOpened) {
        result = opened == HoSaveStream::kCannotOpen ? kMissing : kDamaged;
    } else {
        int32_t index = 0, count = 0;
        std::vector<HoSavedValue> slots;
        // The list's layout is the index, the count, then one saved value per slot. Entries past
        // kProfiles are not read, and a negative count marks the file damaged.
        bool read = checkVersions(stream) && stream.serializeInt(&index) &&
                    stream.serializeInt(&count) && count >= 0;
        for (int32_t i = 0; read && i < std::min(count, kProfiles); ++i) {
            slots.emplace_back();
            read = serializeSavedValue(&stream, &slots.back());
        }
        // Nothing is applied until the whole list has read, so a damaged list leaves the index and
        // the names untouched.
        if (!read) {
            result = kDamaged;
        } else {
            if (index_ != nullptr) *index_ = numberValue(float(index));
            // Every slot from 1 to kProfiles is assigned. A slot past the stored list, or with a
            // non-string value, becomes none, so no stale name survives.
            for (int32_t slot = 1; names_ != nullptr && slot <= kProfiles; ++slot) {
                const HoSavedValue* saved = slot <= int32_t(slots.size()) ? &slots[size_t(slot - 1)]
                                                                          : nullptr;
                HoValue value = saved != nullptr && saved->type == HoValueType::string
                                    ? resolveValue(world_.runtime(), *saved)
                                    : kNoneValue;
                HoValue* cell = names_->slot(slot);
                // A slot without a cell gets a new value from the runtime; if it cannot be made or
                // set, that slot is skipped.
                if (cell == nullptr) {
                    cell = world_.runtime()->newValue();
                    if (cell == nullptr || !names_->setSlot(slot, cell)) continue;
                }
                *cell = value;
            }
        }
        stream.close();
    }
    // Each listed profile is checked; one that does not read is put aside,
    // keeping its slot, and the others stay as they are. A profile without a
    // file has not been saved yet.
    const bool listRead = result == kLoaded;
    for (int32_t slot = kProfiles; listRead && slot >= 1; --slot) {
        // Only kDamaged moves a file aside; kMissing (never saved) and kLoaded leave it where it
        // is.
        if (profileName(slot) == nullptr || checkProfile(slot) != kDamaged) continue;
        moveAside(profilePath(slot));
        result = kProfileDamaged;
    }
    setResult(listResult_, result);
}

// A damaged profile goes aside as NAME.profile.damaged (over an older one), so
// that the slot can be saved again and nothing is lost.
void HoWorldSaves::moveAside(const std::string& path) {
    std::error_code error;
    // A path that is not an existing regular file, an empty one included, is left silently.
    if (!fs::is_regular_file(path, error)) return;
    // The path ends in kProfileExtension, as profilePath builds it; that suffix is cut and
    // kDamagedExtension appended: "u/Anna.profile" becomes "u/Anna.profile.damaged".
    const std::string aside = path.substr(0, path.size() - std::string_view(kProfileExtension).size()) +
                              kDamagedExtension;
    fs::rename(path, aside, error);
    KSystem::logMessage(error ? "Profiles: %s does not read and cannot be moved aside (%s)"
                              : "Profiles: %s does not read; kept as %s",
                        path.c_str(), error ? error.message().c_str() : aside.c_str());
}

// Writes the layout readProfileList reads: the current slot, a count of kProfiles, then one saved
// value per slot.
bool HoWorldSaves::writeProfileList() {
    HoSaveStream stream;
    bool written = makeUserFolder() &&
                   stream.openForWriting(listPath(), kUserVersion, headerWord(world_));
    int32_t index = currentSlot();
    int32_t count = kProfiles;
    written = written && stream.serializeInt(&index) && stream.serializeInt(&count);
    for (int32_t slot = 1; written && slot <= kProfiles; ++slot) {
        HoSavedValue saved;
        const HoValue* cell = names_ != nullptr ? names_->slot(slot) : nullptr;
        // A cell that holds no string is written as a default saved value, which reads back as a
        // non-string and so becomes none.
        if (cell != nullptr && cell->type == HoValueType::string) {
            written = describeValue(world_.runtime(), *cell, &saved);
        }
        written = written && serializeSavedValue(&stream, &saved);
    }
    // Only a stream written through to the end is closed; any failure abandons it, and the comma
    // expression yields false.
    written = written ? stream.close() : (stream.abandon(), false);
    // The save result uses 0 for success and -1 for failure, not the load result codes.
    setResult(saveResult_, written ? 0 : -1);
    if (!written) KSystem::logMessage("Profiles: %s could not be written", kListFile);
    return written;
}

// Deletes the list file and every NAME.profile in the user folder. Names starting with '.' or '-'
// are skipped, and "Anna.profile.damaged" does not end in ".profile", so files put aside stay.
void HoWorldSaves::resetProfiles() {
    if (userFolder_.empty()) return;
    std::error_code error;
    fs::remove(listPath(), error);
    std::vector<std::string> doomed;
    KSystem::listDirectory(
        userFolder_.c_str(),
        [](const char* name, bool isFolder, void* user) {
            const std::string_view text(name);
            if (!isFolder && !text.starts_with('.') && !text.starts_with('-') &&
                text.ends_with(kProfileExtension)) {
                static_cast<std::vector<std::string>*>(user)->emplace_back(text);
            }
            return true;
        },
        &doomed);
    // Removal waits until the listing has finished, so the folder is not changed while it is
    // walked; each error is ignored.
    for (const std::string& name : doomed) fs::remove(userFolder_ + "/" + name, error);
}

void HoWorldSaves::deleteProfile(int32_t slot) {
    const std::string path = profilePath(slot);
    std::error_code error;
    // An invalid slot gives an empty path and removes nothing.
    if (!path.empty()) fs::remove(path, error);
}

// ---- Reading a profile ----

int32_t HoWorldSaves::loadProfile(int32_t slot) {
    // With ?reset_state above 0.5 the file is only checked: nothing is applied, but the result is
    // still reported.
    const bool resetState = resetState_ != nullptr && numberOr(*resetState_, 0) > 0.5f;
    const int32_t result = readProfile(slot, resetState ? Mode::kCheck : Mode::kApply);
    setResult(loadResult_, result);
    return result;
}

// Reads the whole file without applying any of it; readProfileList uses this to find damaged
// profiles.
int32_t HoWorldSaves::checkProfile(int32_t slot) { return readProfile(slot, Mode::kCheck); }

int32_t HoWorldSaves::loadProfileInfo() {
    HoScriptRuntime* runtime = world_.runtime();
    // The profile variables are cleared first, so any that the file lacks do not keep values from
    // another profile.
    if (runtime != nullptr) clearProfileVariables(runtime->globalScript.get());
    const int32_t result = readProfile(currentSlot(), Mode::kInfo);
    setResult(loadResult_, result);
    return result;
}

// The file is read twice: first only to check it whole, then, when it is sound,
// to apply it. Nothing is applied from a file that does not read to its end.
int32_t HoWorldSaves::readProfile(int32_t slot, Mode mode) {
    const std::string path = profilePath(slot);
    HoSaveStream stream;
    const HoSaveStream::OpenResult opened =
        path.empty() ? HoSaveStream::kCannotOpen : stream.openForReading(path);
    if (opened != HoSaveStream::kOpened) return opened == HoSaveStream::kCannotOpen ? kMissing : kDamaged;
    HoScript* global = world_.runtime() != nullptr ? world_.runtime()->globalScript.get() : nullptr;
    // The position just after the header, where the information offset is stored.
    const int32_t start = stream.position();
    int32_t infoOffset = 0, stateOffset = 0;
    // One walk of the layout: the information offset, the information section's variables, the
    // state offset, then the state section, which the information mode skips. setReading(apply)
    // decides whether what is read takes effect.
    const auto pass = [&](bool apply) {
        stream.setReading(apply);
        return stream.seek(start) && stream.serializeInt(&infoOffset) && stream.checkpoint() &&
               stream.seek(infoOffset) && loadProfileVariables(global, &stream) &&
               stream.checkpoint() && stream.serializeInt(&stateOffset) && stream.checkpoint() &&
               (mode == Mode::kInfo || (stream.seek(stateOffset) && serializeState(&stream)));
    };
    bool read = checkVersions(stream) && pass(false);
    if (read && mode != Mode::kCheck) {
        // The version cell takes the file's format version before the applying pass, and only in
        // the full-apply mode.
        if (mode == Mode::kApply && version_ != nullptr) {
            *version_ = numberValue(float(stream.formatVersion()));
        }
        read = pass(true);
    }
    stream.close();
    return read ? kLoaded : kDamaged;
}

// Reads a single variable, `key`, from a profile's information section into `target`, which stays
// none on any failure. The result is kMissing when the file cannot be opened, else kDamaged unless
// the read succeeds.
void HoWorldSaves::getProfileInfo(HoValue* target, int32_t slot, const HoSymbol* key) {
    *target = kNoneValue;
    const std::string path = profilePath(slot);
    HoSaveStream stream;
    const HoSaveStream::OpenResult opened =
        path.empty() ? HoSaveStream::kCannotOpen : stream.openForReading(path);
    int32_t result = opened == HoSaveStream::kCannotOpen ? kMissing : kDamaged;
    HoScript* global = world_.runtime() != nullptr ? world_.runtime()->globalScript.get() : nullptr;
    int32_t infoOffset = 0;
    HoValue value;
    if (opened == HoSaveStream::kOpened && checkVersions(stream) &&
        stream.serializeInt(&infoOffset) && stream.checkpoint() && stream.seek(infoOffset) &&
        readProfileVariable(global, &stream, key, &value) && stream.checkpoint()) {
        *target = value;
        result = kLoaded;
    }
    stream.close();
    setResult(loadResult_, result);
    // The script's load signal is armed on success and on failure alike.
    if (global != nullptr) armSignal(findSignal(global, intern("load")), 0);
}

// ---- Writing a profile ----

bool HoWorldSaves::saveProfile(int32_t slot) {
    const std::string path = profilePath(slot);
    const bool written = !path.empty() && writeProfile(path, nullptr);
    // A successful save marks the profile as being at the current user version.
    if (written && version_ != nullptr) *version_ = numberValue(float(kUserVersion));
    setResult(saveResult_, written ? 0 : -1);
    if (!written) KSystem::logMessage("Profiles: the profile of slot %d could not be saved", slot);
    return written;
}

// The layout: the information offset, the state section, the information
// section, the state offset. `state` holds the bytes of a state section to copy
// as they are; without it the world's state is written.
bool HoWorldSaves::writeProfile(const std::string& path, std::vector<uint8_t>* state) {
    HoSaveStream stream;
    HoScript* global = world_.runtime() != nullptr ? world_.runtime()->globalScript.get() : nullptr;
    int32_t infoOffset = 0;
    if (!makeUserFolder() || !stream.openForWriting(path, kUserVersion, headerWord(world_))) {
        return false;
    }
    // The information offset is written as 0 first and patched at the end by seeking back here.
    const int32_t start = stream.position();
    if (!stream.serializeInt(&infoOffset) || !stream.checkpoint()) {
        stream.abandon();
        return false;
    }
    // The state section begins right after that placeholder and its checkpoint.
    int32_t stateOffset = stream.position();
    // Copied bytes end with the section's last checkpoint; the information
    // section's checksum starts afresh at its offset.
    bool written = state != nullptr ? stream.serializeBytes(state->data(), int32_t(state->size())) &&
                                          stream.seek(stream.position())
                                    : serializeState(&stream);
    // The information section starts where the state section ended.
    infoOffset = stream.position();
    // After the information section comes the state offset; then the stream seeks back to patch
    // the real information offset.
    written = written && saveProfileVariables(global, &stream) && stream.checkpoint() &&
              stream.serializeInt(&stateOffset) && stream.checkpoint() && stream.seek(start) &&
              stream.serializeInt(&infoOffset) && stream.checkpoint();
    if (!written) {
        stream.abandon();
        return false;
    }
    return stream.close();
}

// Rewrites only the information section of the current slot's profile, keeping its state section
// as it is. A profile with no file yet gets a full save instead.
bool HoWorldSaves::saveProfileInfo() {
    const int32_t slot = currentSlot();
    const std::string path = profilePath(slot);
    if (path.empty()) {
        setResult(saveResult_, -1);
        return false;
    }
    std::error_code error;
    if (!fs::exists(path, error)) return saveProfile(slot);
    // The state section is kept byte for byte; a file that does not read is
    // left alone rather than replaced.
    if (checkProfile(slot) != kLoaded) {
        setResult(saveResult_, -1);
        KSystem::logMessage("Profiles: %s does not read; its information is not saved", path.c_str());
        return false;
    }
    HoSaveStream stream;
    std::vector<uint8_t> state;
    int32_t infoOffset = 0, stateOffset = 0;
    bool read = stream.openForReading(path) == HoSaveStream::kOpened;
    const int32_t start = stream.position();
    // The file is read without applying it: loading the variables here only moves past the
    // information section so the state offset can be read.
    stream.setReading(false);
    read = read && stream.serializeInt(&infoOffset) && stream.checkpoint() &&
           stream.seek(infoOffset) &&
           loadProfileVariables(world_.runtime()->globalScript.get(), &stream) &&
           stream.checkpoint() && stream.serializeInt(&stateOffset) && stream.checkpoint() &&
           stateOffset == start + 8 && infoOffset >= stateOffset && stream.seek(stateOffset);
    if (read) {
        state.resize(size_t(infoOffset - stateOffset));
        read = stream.serializeBytes(state.data(), int32_t(state.size()));
    }
    stream.close();
    const bool written = read && writeProfile(path, &state);
    setResult(saveResult_, written ? 0 : -1);
    return written;
}

// ---- The state section (both directions) ----

bool HoWorldSaves::serializeState(HoSaveStream* stream) {
    // Reading and writing walk the same order, so changing it changes the file layout.
    return serializeMusic(stream) && serializeItems(stream) && serializeBar(stream) &&
           serializeScenes(stream) && serializeSlots(stream);
}

bool HoWorldSaves::serializeMusic(HoSaveStream* stream) {
    HoScriptRuntime* runtime = world_.runtime();
    HoSavedValue music;
    if (stream->isWriting()) {
        const HoSceneSound* current = world_.sound().currentMusic();
        // With no music playing, the default saved value is written.
        if (current != nullptr && !describeValue(runtime, current->self, &music)) return false;
    }
    if (!serializeSavedValue(stream, &music) || !stream->checkpoint()) return false;
    // Only the applying pass switches the music; the checking pass reads the value and changes
    // nothing.
    if (!stream->isWriting() && stream->isReading()) {
        const HoValue value = resolveValue(runtime, music, !stream->noResolve());
        world_.sound().musicSwitch(
            value.type == HoValueType::sound ? static_cast<HoSceneSound*>(value.object) : nullptr,
            kMusicFadeSeconds);
    }
    return true;
}

namespace {

// An item's record: its three counts and its properties, as names.
struct SavedItem {
    HoSymbol* name = nullptr;
    // The order of these matches countsOf.
    HoSavedValue counts[3];  // count, used_count, Total_count
    HoSavedProperties properties;
};

std::array<HoValue*, 3> countsOf(HoItem* item) {
    return {&item->count, &item->usedCount, &item->totalCount};
}

}  // namespace

// Every item, each record followed by a checkpoint, then a checkpoint after
// the list's end.
bool HoWorldSaves::serializeItems(HoSaveStream* stream) {
    // Writing builds a record for each item of the inventory; reading fills the records from the
    // stream and applies them only in the applying pass.
    HoScriptRuntime* runtime = world_.runtime();
    std::vector<SavedItem> items;
    if (stream->isWriting()) {
        for (HoItem* item : world_.inventory().items()) {
            SavedItem& saved = items.emplace_back();
            saved.name = item->name;
            const std::array<HoValue*, 3> cells = countsOf(item);
            for (size_t i = 0; i < cells.size(); ++i) {
                if (!describeValue(runtime, *cells[i], &saved.counts[i])) return false;
            }
            if (!collectProperties(runtime, &item->properties, &saved.properties)) return false;
        }
    }
    // Each record holds the three counts, then the properties, then a checkpoint.
    const bool done = serializeNamedList(stream, &items, [stream](SavedItem& item) {
        for (HoSavedValue& count : item.counts) {
            if (!serializeSavedValue(stream, &count)) return false;
        }
        return serializeSavedProperties(stream, &item.properties) && stream->checkpoint();
    });
    if (!done || !stream->checkpoint()) return false;
    if (stream->isWriting() || !stream->isReading()) return true;
    const bool resolve = !stream->noResolve();
    for (const SavedItem& saved : items) {
        HoItem* item = world_.inventory().findItem(saved.name);
        // An item the game no longer has is skipped, whereas an unknown scene fails the whole
        // read.
        if (item == nullptr) continue;
        const std::array<HoValue*, 3> cells = countsOf(item);
        for (size_t i = 0; i < cells.size(); ++i) *cells[i] = resolveValue(runtime, saved.counts[i], resolve);
        applyProperties(runtime, &item->properties, saved.properties, resolve);
    }
    return true;
}

// The bar is a list of item names ended by a null name; reading continues until that null.
bool HoWorldSaves::serializeBar(HoSaveStream* stream) {
    HoWorldInventory& inventory = world_.inventory();
    std::vector<HoSymbol*> names;
    if (stream->isWriting()) {
        for (const HoItem* item : inventory.bar()) names.push_back(item->name);
        names.push_back(nullptr);
        for (HoSymbol*& name : names) {
            if (!stream->serializeSymbol(&name)) return false;
        }
        return stream->checkpoint();
    }
    for (;;) {
        HoSymbol* name = nullptr;
        if (!stream->serializeSymbol(&name)) return false;
        if (name == nullptr) break;
        names.push_back(name);
    }
    if (!stream->checkpoint()) return false;
    // When applying, the bar is emptied from its back, then each saved item is added at the end
    // (-1) and shown at once.
    if (!stream->isReading()) return true;
    while (!inventory.bar().empty()) inventory.removeFromBar(inventory.bar().back(), 0);
    for (const HoSymbol* name : names) {
        HoItem* item = inventory.findItem(name);
        inventory.addToBar(item, -1);
        inventory.showAtOnce(item);
    }
    return true;
}

// The serializable scenes in list order, each its name and its record.
bool HoWorldSaves::serializeScenes(HoSaveStream* stream) {
    // Only scenes whose Is_serializable is above 0.5 are written; a null name ends the list.
    if (stream->isWriting()) {
        for (HoScene* scene : world_.scenes()) {
            if (scene->number(HO_SV_IS_SERIALIZABLE) <= 0.5f) continue;
            if (!stream->serializeSymbol(&scene->name) || !serializeSceneState(scene, stream) ||
                !stream->checkpoint()) {
                return false;
            }
        }
        HoSymbol* end = nullptr;
        return stream->serializeSymbol(&end) && stream->checkpoint();
    }
    for (;;) {
        HoSymbol* name = nullptr;
        if (!stream->serializeSymbol(&name)) return false;
        if (name == nullptr) return stream->checkpoint();
        // A scene the game no longer has cannot take its record apart.
        HoScene* scene = world_.findScene(name);
        if (scene == nullptr || !serializeSceneState(scene, stream) || !stream->checkpoint()) {
            return false;
        }
    }
}

// Always exactly kOpenSlots names, null for an empty slot, so the section has a fixed number of
// entries.
bool HoWorldSaves::serializeSlots(HoSaveStream* stream) {
    HoWorldFlow& flow = world_.flow();
    HoSymbol* names[kOpenSlots] = {};
    for (int32_t i = 0; i < kOpenSlots; ++i) {
        const HoScene* scene = stream->isWriting() ? flow.zoomSlotScene(i) : nullptr;
        names[i] = scene != nullptr ? scene->name : nullptr;
        if (!stream->serializeSymbol(&names[i])) return false;
    }
    if (!stream->checkpoint()) return false;
    if (stream->isWriting() || !stream->isReading()) return true;
    for (int32_t i = 0; i < kOpenSlots; ++i) {
        // An empty slot, or a read with noResolve set, restores that slot with no scene.
        HoScene* scene = names[i] != nullptr && !stream->noResolve() ? world_.findScene(names[i]) : nullptr;
        flow.restoreZoomSlot(i, scene);
    }
    return true;
}

// ---- The new-game state ----

void HoWorldSaves::takeBaseline() {
    // Records each item's property baseline and its counts (as numbers, 0 when unset) as the
    // new-game state that resetProfile goes back to.
    itemBaselines_.clear();
    for (HoItem* item : world_.inventory().items()) {
        takePropertyBaseline(&item->properties);
        itemBaselines_.push_back({item, numberOr(item->count, 0), numberOr(item->usedCount, 0),
                                  numberOr(item->totalCount, 0)});
    }
}

// Empties the bar, puts every item back to its baseline counts, fades the music out over half a
// second and clears the profile variables. Without an earlier takeBaseline no counts are restored.
void HoWorldSaves::resetProfile() {
    HoWorldInventory& inventory = world_.inventory();
    while (!inventory.bar().empty()) inventory.removeFromBar(inventory.bar().back(), 0);
    for (const ItemBaseline& baseline : itemBaselines_) {
        baseline.item->count = numberValue(baseline.count);
        baseline.item->usedCount = numberValue(baseline.used);
        baseline.item->totalCount = numberValue(baseline.total);
        inventory.changeItemCounts(baseline.item, 0, 0, -1);
    }
    world_.sound().musicSwitch(nullptr, kMusicFadeSeconds);
    if (world_.runtime() != nullptr) clearProfileVariables(world_.runtime()->globalScript.get());
}

// ---- Requests ----

void HoWorldSaves::runLoadInSystemScene() {
    const HoScene* play = world_.flow().playScene();
    // The load request stays pending until the play scene is a system scene.
    if (!loadRequested_ || play == nullptr || !play->hasKind(HO_SCENE_SYSTEM)) return;
    loadRequested_ = false;
    loadProfile(currentSlot());
}

void HoWorldSaves::runPendingSave() {
    if (!saveRequested_) return;
    saveRequested_ = false;
    saveProfile(currentSlot());
}

// With both requests pending, the load runs before the save, and both use the current slot.
void HoWorldSaves::runRequests() {
    if (loadRequested_) {
        loadRequested_ = false;
        loadProfile(currentSlot());
    }
    if (saveRequested_) {
        saveRequested_ = false;
        saveProfile(currentSlot());
    }
}
