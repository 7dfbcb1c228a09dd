// The cache of named media resources: one record per name and kind, kept for the
// life of the cache, reference-counted, loaded on first use and emptied after the
// last release.
//
// Records live in per-kind pools of 100-record blocks and never move or die before
// the cache, so callers keep plain pointers to them for the whole run. Every record
// of every kind is also on one creation-order list (`first`, then `next`), which is
// how pending loads, reloads and the kind-wide operations find them. Lookups hash the
// name into one of 100 buckets per kind and compare names exactly, so the same text
// always yields the same record, and one text may name records of several kinds.
//
// Data states of a record: not loaded (references 0), loaded (references >= 1 after
// `load`), pending (references >= 1 with the pending flag, until someone walks the
// list for pending work). The counts tolerate imbalance: `acquire` loads whenever the
// new count is at most 1 and `release` unloads whenever it is at most 0.
//
// Only the main thread uses the cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/block_pool.h"
#include "script/symbol.h"

// Records of every kind, and configuration entries, come in blocks of this many.
inline constexpr size_t kRecordsPerBlock = 100;

class HoResourceCache;
class HoConfiguration;
class KSound;
class KTexture;

enum class HoResourceKind : uint8_t {
    texture = 1,
    particleSystem = 2,
    sound = 3,
    video = 4,
    configuration = 5,
};

inline constexpr int kResourceKindCount = 5;

// The common part of every media record. A derived class adds its data and the three
// operations; the cache alone creates records and sets these fields.
class HoResource {
public:
    static constexpr uint8_t kReloadClassMask = 0x0F;
    static constexpr uint8_t kLoadPending = 64;
    // The cache's name check refused the name: the record never loads.
    static constexpr uint8_t kRefused = 128;

    virtual ~HoResource() = default;
    // Frees loaded data at shutdown.
    virtual void purge() {}
    // Loads (or reloads over) the data. False when it could not be loaded; the
    // record is then in its unloaded state.
    virtual bool load() = 0;
    // Frees the data after the last reference.
    virtual void unload() = 0;

    int reloadClass() const { return flags & kReloadClassMask; }
    bool isLoadPending() const { return (flags & kLoadPending) != 0; }

    HoResourceCache* owner = nullptr;
    HoResource* next = nullptr;        // creation order, all kinds
    const char* name = "";             // owned by the cache's name pool
    int32_t references = 0;
    HoResourceKind kind = HoResourceKind::texture;
    uint8_t flags = 0;                 // reload class in bits 0-3, kLoadPending, kRefused
    HoResource* bucketNext = nullptr;  // same hash bucket, same kind

protected:
    // True when the file system has a file (not a folder) of this record's name.
    bool fileExists() const;
};

// A picture. It owns at most one KTexture, made by `load` and destroyed by `unload`,
// `purge` and the destructor. A sub-image of an atlas is a rectangle of its page's
// pixels: it forwards its references to its page, holds no KTexture and is never
// loaded itself. The operations are in texture.cpp, with the drawing functions.
class HoTexture : public HoResource {
public:
    ~HoTexture() override;
    // Makes the KTexture from the file of the record's name (only its size while the
    // renderer is not up). False, holding none, when the file is missing or does
    // not decode, and always for a sub-image.
    bool load() override;
    void unload() override;
    void purge() override;

    KTexture* texture = nullptr;  // owned; null while not loaded or after a failed load
    HoTexture* atlasPage = nullptr;
    float atlasX = 0, atlasY = 0, atlasWidth = 0, atlasHeight = 0;
};

// A particle description. It holds two textures that it acquires and releases with
// itself. `unload` keeps its values, so a reload reads the file over them.
class HoParticleSystem : public HoResource {
public:
    bool load() override;
    void unload() override {}

    bool loaded = false;  // the file was read
    HoTexture* image = nullptr;
    HoTexture* secondImage = nullptr;
};

// A sound of a scene's sound list. The class flags come from the part of the name
// after its last "/": "m_" music, "amb_" ambient, "vo_" voice. It owns at most one
// KSound, made by `load` (music streamed, everything else decoded whole) and
// destroyed by `unload`, `purge` and the destructor; every operation treats a
// missing KSound as a sound that is not playing. The operations are in
// sound_file.cpp.
class HoSoundFile : public HoResource {
public:
    ~HoSoundFile() override;
    // Makes the KSound from the file of the record's name: music as a stream,
    // anything else as a sample that loops with the L option. False, holding
    // none, when the file is missing or does not decode.
    bool load() override;
    void unload() override;
    void purge() override;

    // Reads the options of the sound's line in its sound list: a leading number
    // is the own volume; the letters L, R, X and S anywhere set the flags.
    void readOptions(std::string_view options);
    // Music plays as a stream (looping with L, from a random point taken from
    // `random01`, 0 to 1, with R); anything else plays as a sample from its start.
    void play(double random01);
    void stop();
    bool isPlaying() const;
    bool isLoaded() const { return sound != nullptr; }
    // The engine sound's volume, 0 to 100 percent; nothing while not loaded.
    void setVolume(int32_t percent);

    KSound* sound = nullptr;  // owned; null while not loaded or after a failed load
    void* entry = nullptr;    // the sound-list entry that declared it; not owned
    bool isMusic = false, isAmbient = false, isVoice = false;
    bool loop = false, randomStart = false, exclusive = false, effectVolume = false;
    float requestedLevel = 0.0f;
    float fade = 1.0f;
    int32_t fadeTimer = 0;
    float ownVolume = 1.0f;
};

// A video. The flags come from the part of the name after its last "/": "_loop"
// followed by "_" or "." loops, "_va" followed by "_" or "." carries alpha.
class HoVideo : public HoResource {
public:
    bool load() override;
    void unload() override;
    void purge() override { fileFound = false; }

    bool fileFound = false;  // stands for the player while there is none
    bool playing = false;
    bool looping = false;
    bool alphaVideo = false;
};

// Where a sliced walk for pending loads stopped: the last record it examined.
struct HoPendingWalk {
    HoResource* last = nullptr;
    int32_t unitsSpent = 0;  // by the last slice
};

class HoResourceCache {
public:
    static constexpr uint32_t kBucketCount = 100;
    // Units a sliced pending walk may spend per slice; each load costs 2.
    static constexpr int kSliceUnits = 30;

    HoResourceCache();
    // Shutdown: purges every record in creation order, then destroys the records,
    // configurations first and textures last.
    ~HoResourceCache();
    HoResourceCache(const HoResourceCache&) = delete;
    HoResourceCache& operator=(const HoResourceCache&) = delete;

    // The get operations find the record of `name` or create it. They never return
    // null; a name longer than HoStringPool::kMaxLength, or holding a zero byte, is
    // cut there for both storing and finding. The returned record lives as long as
    // the cache. The name check, when there is one, sees each name once, when its
    // record is made; a name it refuses gets a record that never loads.
    HoTexture* getTexture(std::string_view name, bool acquireNow, bool loadImmediately);
    HoParticleSystem* getParticleSystem(std::string_view name);  // acquires, loads now
    HoSoundFile* getSound(std::string_view name);                 // does not acquire
    HoVideo* getVideo(std::string_view name);                     // does not acquire
    HoConfiguration* getConfiguration(std::string_view name);     // acquires, loads now
    // The texture of `name`, or null; creates nothing.
    HoTexture* findTexture(std::string_view name) const;

    void acquire(HoResource* resource, bool loadImmediately);
    void release(HoResource* resource);

    using NameCheck = bool (*)(std::string_view name, void* user);
    void setNameCheck(NameCheck check, void* user) {
        nameCheck_ = check;
        nameCheckUser_ = user;
    }
    void setDeferLoading(bool defer) { deferLoading_ = defer; }
    bool deferLoading() const { return deferLoading_; }

    // The creation-order list.
    HoResource* first() const { return first_; }
    int32_t count(HoResourceKind kind) const;

    // Loads every pending record (clearing its pending flag).
    void loadPending();
    // Loads pending records from where `walk` stopped, until more than kSliceUnits
    // were spent. True when the walk reached the end of the list; records created
    // later are still found by the next call.
    bool loadPendingSlice(HoPendingWalk* walk);

    // The window regained or lost activation: load or unload every texture, particle
    // system and configuration of reload class 1 that is referenced.
    void reloadAll();
    void unloadAll();

    // Stops the loaded sounds: every one with `all`, else only those that are not
    // music, not ambient and not exclusive (X).
    void stopAllSounds(bool all);

private:
    struct Tables;

    template <typename T>
    T* findOrCreate(HoResourceKind kind, std::string_view name, bool* created);
    HoResource* lookup(HoResourceKind kind, std::string_view name, uint32_t bucket) const;
    void append(HoResource* record, HoResourceKind kind, std::string_view name, uint32_t bucket);
    template <typename Visit>
    void forEachReloadable(Visit visit);

    std::unique_ptr<Tables> tables_;
    HoResource* first_ = nullptr;
    HoResource* last_ = nullptr;
    bool deferLoading_ = false;
    NameCheck nameCheck_ = nullptr;
    void* nameCheckUser_ = nullptr;
};
