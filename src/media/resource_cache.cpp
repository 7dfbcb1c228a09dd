// The resource cache: per-kind hash tables and pools, the creation-order list,
// reference counting with deferred loads, and the records of the media kinds other
// than textures (texture.cpp).
#include "media/resource_cache.h"

#include <array>
#include <tuple>

#include "engine/resource_archive.h"
#include "media/config_file.h"

namespace {

// Longest chain of atlas pages followed by one acquire or release. Real chains have
// one link (sub-image to page); the bound keeps a cycle in damaged atlas data from
// looping.
constexpr int kMaxChainLinks = 8;

// The part of a path after its last "/".
std::string_view baseName(std::string_view name) {
    const size_t slash = name.rfind('/');
    // For example, "video/intro_loop.ogv" gives "intro_loop.ogv".
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// True when `tag` occurs in `name` followed by "_" or ".".
bool hasTag(std::string_view name, std::string_view tag) {
    // Every occurrence is tried. "intro_loop.ogv" has "_loop" followed by ".", so it matches.
    // "intro_looped.ogv" does not, and neither does "x_loop" at the very end.
    for (size_t at = name.find(tag); at != std::string_view::npos; at = name.find(tag, at + 1)) {
        const size_t after = at + tag.size();
        if (after < name.size() && (name[after] == '_' || name[after] == '.')) return true;
    }
    return false;
}

// The sound classes by name prefix.
struct SoundClass {
    std::string_view prefix;
    bool HoSoundFile::*flag;
};
// Prefixes are checked against the base name only, so "sfx/m_theme.ogg" is marked as music.
constexpr SoundClass kSoundClasses[] = {
    {"m_", &HoSoundFile::isMusic},
    {"amb_", &HoSoundFile::isAmbient},
    {"vo_", &HoSoundFile::isVoice},
};

// Names are cut at a zero byte and at the longest name the pool stores, so a name
// is stored and looked up as the same text.
std::string_view storedForm(std::string_view name) {
    name = name.substr(0, name.find('\0'));
    return name.substr(0, HoStringPool::kMaxLength);
}

// Loads the record's file unless its name was refused.
void loadRecord(HoResource* resource) {
    // A refused record is still indexed and counted but never loaded.
    if ((resource->flags & HoResource::kRefused) == 0) resource->load();
}

bool loadIfPending(HoResource* resource) {
    if (!resource->isLoadPending()) return false;
    // The pending flag is cleared before loading, so a failed load is not retried by later passes.
    resource->flags &= uint8_t(~HoResource::kLoadPending);
    loadRecord(resource);
    return true;
}

bool isReloadableKind(HoResourceKind kind) {
    return kind == HoResourceKind::texture || kind == HoResourceKind::particleSystem ||
           kind == HoResourceKind::configuration;
}

}  // namespace

// ---- The records ----

bool HoResource::fileExists() const { return resourceFileExists(name); }

bool HoParticleSystem::load() {
    // Only checks that the file exists and marks the system loaded. The file's contents are not
    // read here.
    if (!fileExists()) return false;
    loaded = true;
    return true;
}

bool HoVideo::load() {
    // Purges first so a reload starts clean. Playback starts only for a looping video whose file
    // was found.
    purge();
    fileFound = fileExists();
    playing = fileFound && looping;
    return fileFound;
}

void HoVideo::unload() {
    fileFound = false;
    playing = false;
}

// ---- The cache ----

// One hash index per kind, the pools in kind order, and the names of all records.
struct HoResourceCache::Tables {
    struct Index {
        // Each bucket heads a chain linked through bucketNext. count is the number of records of
        // the kind.
        std::array<HoResource*, kBucketCount> buckets{};
        int32_t count = 0;
    };
    std::array<Index, kResourceKindCount> indexes;
    std::tuple<HoBlockPool<HoTexture>, HoBlockPool<HoParticleSystem>, HoBlockPool<HoSoundFile>,
               HoBlockPool<HoVideo>, HoBlockPool<HoConfiguration>>
        pools{kRecordsPerBlock, kRecordsPerBlock, kRecordsPerBlock, kRecordsPerBlock,
              kRecordsPerBlock};
    HoStringPool names;

    // Kinds are numbered from 1, so index 0 holds kind 1.
    Index& index(HoResourceKind kind) { return indexes[size_t(kind) - 1]; }
};

HoResourceCache::HoResourceCache() : tables_(std::make_unique<Tables>()) {}

HoResourceCache::~HoResourceCache() {
    // Every record is purged while its pool memory still exists. The pools are freed only after
    // that.
    for (HoResource* resource = first_; resource != nullptr; resource = resource->next) {
        resource->purge();
    }
    first_ = last_ = nullptr;
    for (Tables::Index& index : tables_->indexes) index = Tables::Index{};
    std::get<4>(tables_->pools).clear();
    std::get<3>(tables_->pools).clear();
    std::get<2>(tables_->pools).clear();
    std::get<1>(tables_->pools).clear();
    std::get<0>(tables_->pools).clear();
}

HoResource* HoResourceCache::lookup(HoResourceKind kind, std::string_view name,
                                    uint32_t bucket) const {
    HoResource* resource = tables_->index(kind).buckets[bucket];
    // Compares names as text. The caller must pass the storedForm of the name so it matches what
    // was stored.
    while (resource != nullptr && std::string_view(resource->name) != name) {
        resource = resource->bucketNext;
    }
    return resource;
}

void HoResourceCache::append(HoResource* record, HoResourceKind kind, std::string_view name,
                             uint32_t bucket) {
    const char* stored = tables_->names.store(name);
    record->owner = this;
    record->name = stored != nullptr ? stored : "";
    record->kind = kind;
    (last_ != nullptr ? last_->next : first_) = record;
    last_ = record;
    Tables::Index& index = tables_->index(kind);
    record->bucketNext = index.buckets[bucket];
    index.buckets[bucket] = record;
    ++index.count;
}

template <typename T>
T* HoResourceCache::findOrCreate(HoResourceKind kind, std::string_view name, bool* created) {
    name = storedForm(name);
    // The hash of the cut name picks the bucket, the same way findTexture does.
    const uint32_t bucket = HoSymbolTable::hash(name) % kBucketCount;
    *created = false;
    if (HoResource* found = lookup(kind, name, bucket)) return static_cast<T*>(found);
    T* record = std::get<HoBlockPool<T>>(tables_->pools).allocate();
    append(record, kind, name, bucket);
    *created = true;
    // The name check runs only when the record is created. A refused record is still returned and
    // found again later without a new check.
    if (nameCheck_ != nullptr && !nameCheck_(record->name, nameCheckUser_)) {
        record->flags |= HoResource::kRefused;
    }
    return record;
}

HoTexture* HoResourceCache::getTexture(std::string_view name, bool acquireNow,
                                       bool loadImmediately) {
    bool created;
    HoTexture* texture = findOrCreate<HoTexture>(HoResourceKind::texture, name, &created);
    // With acquireNow false, the texture is only found or created, and no reference is taken.
    if (acquireNow) acquire(texture, loadImmediately);
    return texture;
}

HoParticleSystem* HoResourceCache::getParticleSystem(std::string_view name) {
    bool created;
    auto* system = findOrCreate<HoParticleSystem>(HoResourceKind::particleSystem, name, &created);
    if (created) system->flags |= 1;
    // Particle systems and configurations are always acquired with an immediate load, whatever
    // deferLoading_ says.
    acquire(system, true);
    return system;
}

HoSoundFile* HoResourceCache::getSound(std::string_view name) {
    bool created;
    HoSoundFile* sound = findOrCreate<HoSoundFile>(HoResourceKind::sound, name, &created);
    // Sound flags are set only on creation, from the base name.
    if (created) {
        const std::string_view base = baseName(sound->name);
        for (const SoundClass& soundClass : kSoundClasses) {
            if (base.starts_with(soundClass.prefix)) sound->*soundClass.flag = true;
        }
    }
    return sound;
}

HoVideo* HoResourceCache::getVideo(std::string_view name) {
    bool created;
    HoVideo* video = findOrCreate<HoVideo>(HoResourceKind::video, name, &created);
    if (created) {
        const std::string_view base = baseName(video->name);
        video->looping = hasTag(base, "_loop");
        video->alphaVideo = hasTag(base, "_va");
    }
    return video;
}

HoConfiguration* HoResourceCache::getConfiguration(std::string_view name) {
    bool created;
    auto* configuration =
        findOrCreate<HoConfiguration>(HoResourceKind::configuration, name, &created);
    if (created) configuration->flags |= 1;
    acquire(configuration, true);
    return configuration;
}

HoTexture* HoResourceCache::findTexture(std::string_view name) const {
    // Never creates a record; an unknown name gives null.
    name = storedForm(name);
    const uint32_t bucket = HoSymbolTable::hash(name) % kBucketCount;
    return static_cast<HoTexture*>(lookup(HoResourceKind::texture, name, bucket));
}

int32_t HoResourceCache::count(HoResourceKind kind) const {
    const int at = int(kind);
    // Any value outside the kind range gives 0 rather than indexing out of bounds.
    return at >= 1 && at <= kResourceKindCount ? tables_->indexes[size_t(at - 1)].count : 0;
}

// ---- References ----

void HoResourceCache::acquire(HoResource* resource, bool loadImmediately) {
    // The first reference to a sub-image passes on to its atlas page, and only the page is loaded.
    // For example, a sub-image going from 0 to 1 reference gives its page one more reference, and
    // the page loads when that is its first.
    for (int link = 0; resource != nullptr; ++link) {
        if (resource->kind == HoResourceKind::particleSystem) {
            const auto* system = static_cast<HoParticleSystem*>(resource);
            // Each acquire of a system also adds a reference to its images, possibly with a
            // deferred load, even when the system itself already had references.
            if (system->image != nullptr) acquire(system->image, false);
            if (system->secondImage != nullptr) acquire(system->secondImage, false);
        }
        // Only the first reference goes on to load or to follow the page link.
        if (++resource->references > 1) return;
        HoTexture* page = resource->kind == HoResourceKind::texture
                              ? static_cast<HoTexture*>(resource)->atlasPage
                              : nullptr;
        // Past the link bound, the record at hand is loaded itself instead of following another
        // page.
        if (page != nullptr && link < kMaxChainLinks) {
            resource = page;
            continue;
        }
        if (!loadImmediately && deferLoading_) {
            // Deferred records wait for loadPending or loadPendingSlice.
            resource->flags |= HoResource::kLoadPending;
        } else {
            loadRecord(resource);
        }
        return;
    }
}

void HoResourceCache::release(HoResource* resource) {
    for (int link = 0; resource != nullptr; ++link) {
        if (resource->kind == HoResourceKind::particleSystem) {
            const auto* system = static_cast<HoParticleSystem*>(resource);
            if (system->image != nullptr) release(system->image);
            if (system->secondImage != nullptr) release(system->secondImage);
        }
        // Only the last release unloads, following the same page chain that acquire used.
        if (--resource->references > 0) return;
        HoTexture* page = resource->kind == HoResourceKind::texture
                              ? static_cast<HoTexture*>(resource)->atlasPage
                              : nullptr;
        if (page != nullptr && link < kMaxChainLinks) {
            resource = page;
            continue;
        }
        resource->unload();
        return;
    }
}

// ---- Pending loads and reloads ----

void HoResourceCache::loadPending() {
    // Walks the whole list in creation order and loads each pending record once.
    for (HoResource* resource = first_; resource != nullptr; resource = resource->next) {
        loadIfPending(resource);
    }
}

bool HoResourceCache::loadPendingSlice(HoPendingWalk* walk) {
    int units = 0;
    // Resumes after the record the previous slice stopped at, or starts at the head when
    // walk->last is null.
    HoResource* resource = walk->last != nullptr ? walk->last->next : first_;
    for (; resource != nullptr; resource = resource->next) {
        walk->last = resource;
        // Each load costs 2 units, and records that are not pending cost nothing. So a slice may
        // pass many records, and the load that crosses kSliceUnits is still done.
        if (loadIfPending(resource)) units += 2;
        walk->unitsSpent = units;
        // A slice that stops at the final record reports the walk as finished.
        if (units > kSliceUnits) return resource->next == nullptr;
    }
    walk->unitsSpent = units;
    return true;
}

template <typename Visit>
void HoResourceCache::forEachReloadable(Visit visit) {
    for (HoResource* resource = first_; resource != nullptr; resource = resource->next) {
        // Only referenced records of the three reloadable kinds whose reloadClass is 1 are
        // visited.
        if (isReloadableKind(resource->kind) && resource->reloadClass() == 1 &&
            resource->references > 0) {
            visit(resource);
        }
    }
}

void HoResourceCache::reloadAll() {
    // loadRecord skips refused records and leaves pending flags untouched.
    forEachReloadable(loadRecord);
}

void HoResourceCache::unloadAll() {
    // Unloads without changing reference counts, so a later reloadAll visits the same records.
    forEachReloadable([](HoResource* resource) { resource->unload(); });
}
