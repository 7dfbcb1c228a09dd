// The world's saved games: up to five player profiles, the list that names
// them (profiles.sav) and one file per profile holding its saved game.
//
// A profile file is a save stream with two sections: the game state (music,
// items, inventory bar, the serializable scenes, the open zoom-zone slots) and
// a small information section (the "?" variables menus show without loading
// the game). The first word gives the information section's offset, the last
// the state section's, so either can be read alone.
//
// Progress is never lost:
// - Every write goes to a temporary file renamed over the old one; a failed
//   write leaves the old file and the state in memory, and SaveResult = -1.
// - No read deletes a file. A profile that does not read at start-up keeps its
//   slot; its file is moved aside as "NAME.profile.damaged".
// - A load reads and checks the whole file before it applies anything; a
//   damaged file leaves the running game untouched.
// - The start-up read of the profiles only checks them.
//
// Loads and saves that scripts ask for (request_load_profile,
// request_save_profile) wait for a safe point of the world's step: a load runs
// at the next step while a system scene (a menu) is the play scene, a load or a
// save at the next switch of the play scene, or when the world ends before
// that (the game quits or restarts). A full load applies the saved
// changes over the world as it is, so menus load into a freshly started world.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class HoArray;
struct HoItem;
class HoSaveStream;
class HoWorld;
struct HoScene;
struct HoSymbol;
struct HoValue;

class HoWorldSaves {
public:
    static constexpr int32_t kProfiles = 5;
    static constexpr int32_t kUserVersion = 96;
    // Files older than this are refused.
    static constexpr int32_t kOldestVersion = 92;

    // LoadResult and LoadProfilesResult.
    enum Result : int32_t {
        kLoaded = 0,
        kMissing = -1,
        kDamaged = -2,
        kProfileDamaged = -3,  // the list read, but one of its profiles did not
    };

    explicit HoWorldSaves(HoWorld& world) : world_(world) {}
    HoWorldSaves(const HoWorldSaves&) = delete;
    HoWorldSaves& operator=(const HoWorldSaves&) = delete;

    // Binds Profile_names[], Profile_index, Profile_version, LoadProfilesResult,
    // LoadResult, SaveResult and ?reset_state; after the scripts exist.
    void bindVariables();
    // The player folder the files live in (created when missing on writing);
    // without one nothing is read or written.
    void setUserFolder(const std::string& folder) { userFolder_ = folder; }
    const std::string& userFolder() const { return userFolder_; }

    // ---- The profile list ----

    // Reads profiles.sav into Profile_names[] and Profile_index, then checks
    // every listed profile (without applying it); sets LoadProfilesResult.
    void readProfileList();
    // Writes profiles.sav (save_profiles); sets SaveResult.
    bool writeProfileList();
    // reset_profiles: deletes profiles.sav and every "*.profile" file of the
    // player folder.
    void resetProfiles();
    // delete_profile: deletes the slot's profile file (slots 1..5).
    void deleteProfile(int32_t slot);

    // ---- One profile ----

    // Reads the slot's profile and, unless ?reset_state is set, applies its
    // game state and information; sets LoadResult and returns it.
    int32_t loadProfile(int32_t slot);
    // Reads and checks the slot's profile without applying anything.
    int32_t checkProfile(int32_t slot);
    // load_profile_info: clears the "?" variables, then reads them from the
    // current profile's information section.
    int32_t loadProfileInfo();
    // get_profile_info: the "?" variable `key` of the slot's profile, or none;
    // sets LoadResult and raises the global script's signal load.
    void getProfileInfo(HoValue* target, int32_t slot, const HoSymbol* key);
    // Writes the slot's profile whole; sets SaveResult.
    bool saveProfile(int32_t slot);
    // save_profile_info: rewrites the current profile's information section
    // and keeps its game state; a profile without a file is saved whole, one
    // whose file does not read is left alone (false). Sets SaveResult.
    bool saveProfileInfo();
    // reset_profile: the items, the bar, the music and the "?" variables go
    // back to their state at the game start.
    void resetProfile();

    // The baseline resetProfile goes back to; at the game start.
    void takeBaseline();

    // ---- Requests ----

    void requestSave() { saveRequested_ = true; }
    void requestLoad() { loadRequested_ = true; }
    // The step's safe point: a requested load while a system scene is shown.
    void runLoadInSystemScene();
    // The switch's safe point: a requested load or save.
    void runRequests();
    // The end of the world (the game quits or restarts): a requested save.
    void runPendingSave();

    // The profile slot Profile_index names (1..5), or 0.
    int32_t currentSlot() const;
    // The name in the slot when it is a valid profile name (letters and digits),
    // else null.
    HoSymbol* profileName(int32_t slot) const;
    // The slot's profile file, or "" when the slot holds no valid name.
    std::string profilePath(int32_t slot) const;
    // profiles.sav, or "" without a player folder.
    std::string listPath() const;

private:
    enum class Mode { kCheck, kApply, kInfo };

    int32_t readProfile(int32_t slot, Mode mode);
    [[nodiscard]] bool serializeState(HoSaveStream* stream);
    [[nodiscard]] bool serializeMusic(HoSaveStream* stream);
    [[nodiscard]] bool serializeItems(HoSaveStream* stream);
    [[nodiscard]] bool serializeBar(HoSaveStream* stream);
    [[nodiscard]] bool serializeScenes(HoSaveStream* stream);
    [[nodiscard]] bool serializeSlots(HoSaveStream* stream);
    [[nodiscard]] bool writeProfile(const std::string& path, std::vector<uint8_t>* state);
    void setResult(HoValue* cell, int32_t result);
    void moveAside(const std::string& path);
    bool makeUserFolder() const;

    HoWorld& world_;
    std::string userFolder_;
    bool saveRequested_ = false;
    bool loadRequested_ = false;
    // What each item held at the game start: count, used, total.
    struct ItemBaseline {
        HoItem* item;
        float count, used, total;
    };
    std::vector<ItemBaseline> itemBaselines_;
    // The global cells; null until bound.
    HoValue* index_ = nullptr;
    HoValue* version_ = nullptr;
    HoValue* listResult_ = nullptr;
    HoValue* loadResult_ = nullptr;
    HoValue* saveResult_ = nullptr;
    HoValue* resetState_ = nullptr;
    HoArray* names_ = nullptr;
};
