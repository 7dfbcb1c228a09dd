// The sound resource: its KSound, its options and the cache-wide stop.
#include <cctype>

#include "engine/ksound.h"
#include "media/config_file.h"
#include "media/resource_cache.h"

HoSoundFile::~HoSoundFile() { purge(); }

bool HoSoundFile::load() {
    // Purging first means a reload over a loaded record replaces the old KSound instead of keeping
    // two.
    purge();
    sound = new KSound;
    const bool loaded = isMusic ? sound->loadStream(name) : sound->loadSample(name, loop);
    // On failure the new KSound is deleted, leaving `sound` null so isLoaded and the other
    // operations treat it as not loaded.
    if (!loaded) purge();
    return loaded;
}

void HoSoundFile::unload() {
    // Stopping before purging halts a playing sound before its KSound is deleted.
    stop();
    purge();
}

void HoSoundFile::purge() {
    delete sound;
    sound = nullptr;
}

void HoSoundFile::readOptions(std::string_view options) {
    // Only an option string starting with a digit sets the volume, read by parseFloat from its
    // start.
    if (!options.empty() && std::isdigit(static_cast<unsigned char>(options[0]))) {
        ownVolume = parseFloat(options);
    }
    // Letters only ever set flags, so reading a second option string never clears earlier ones.
    for (const char letter : options) {
        if (letter == 'L') loop = true;
        if (letter == 'R') randomStart = true;
        if (letter == 'X') exclusive = true;
        if (letter == 'S') effectVolume = true;
    }
}

void HoSoundFile::play(double random01) {
    if (sound == nullptr) return;
    if (isMusic) {
        sound->playStream(loop, randomStart, random01);
    } else {
        sound->playSample();
    }
}

void HoSoundFile::stop() {
    if (sound != nullptr) sound->stop();
}

void HoSoundFile::setVolume(int32_t percent) {
    if (sound != nullptr) sound->setVolume(percent);
}

bool HoSoundFile::isPlaying() const { return sound != nullptr && sound->isPlaying(); }

void HoResourceCache::stopAllSounds(bool all) {
    for (HoResource* resource = first_; resource != nullptr; resource = resource->next) {
        if (resource->kind != HoResourceKind::sound) continue;
        auto* file = static_cast<HoSoundFile*>(resource);
        // Unloaded sounds are harmless here: stop does nothing without a KSound.
        if (all || !(file->isMusic || file->isAmbient || file->exclusive)) file->stop();
    }
}
