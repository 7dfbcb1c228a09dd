// The world's sound player: the fading list, pending starts, music and ambient,
// and the volume composition.
#include "scene/world_sound.h"

#include <algorithm>
#include <string_view>

#include "media/config_file.h"
#include "media/resource_cache.h"
#include "scene/element.h"
#include "scene/world.h"
#include "script/compiler.h"
#include "script/runtime.h"
#include "script/symbol.h"

namespace {

constexpr std::array<const char*, 4> kLevelNames = {
    "Global_music_volume", "Global_ambient_volume", "Global_sound_volume", "Global_voice_volume"};
constexpr std::array<const char*, 4> kSettingNames = {
    "Option_music_volume", "Option_ambient_volume", "Option_sound_volume", "Option_voice_volume"};
constexpr std::array<const char*, 4> kConfigKeys = {
    "global_music_volume", "global_ambient_volume", "global_sound_volume", "global_voice_volume"};
constexpr std::array<const char*, 4> kVolumeTypes = {"music", "ambient", "sound", "voice"};

// A music track that has faded this far is over.
constexpr float kMusicGone = 0.01f;

size_t indexOf(HoSoundCategory category) { return size_t(category); }

HoSceneSound* entryOf(const HoSoundFile* file) {
    return file != nullptr ? static_cast<HoSceneSound*>(file->entry) : nullptr;
}

HoScene* ownerOf(const HoSoundFile* file) {
    const HoSceneSound* entry = entryOf(file);
    return entry != nullptr ? entry->scene : nullptr;
}

// The sound file of a sound value, or null.
HoSoundFile* fileOf(const HoValue& value) {
    if (value.type != HoValueType::sound || value.object == nullptr) return nullptr;
    return static_cast<HoSceneSound*>(value.object)->file;
}

// The category a sound's loudness follows: its entry's volume_type when that
// is one of the category names, else its kind by name.
HoSoundCategory categoryOf(const HoSoundFile* file) {
    if (const HoSceneSound* entry = entryOf(file)) {
        if (const HoSymbol* type = symbolOf(entry->properties.find(intern("volume_type")))) {
            const std::string_view name = type->name;
            for (size_t i = 0; i < kVolumeTypes.size(); ++i) {
                if (name == kVolumeTypes[i]) return HoSoundCategory(i);
            }
            return HoSoundCategory::kSound;
        }
    }
    if (file->isAmbient) return HoSoundCategory::kAmbient;
    if (file->isVoice) return HoSoundCategory::kVoice;
    return HoSoundCategory::kSound;
}

}  // namespace

void HoWorldSound::bindVariables() {
    HoScriptRuntime* runtime = world_.runtime();
    if (runtime == nullptr) return;
    HoScript* global = runtime->globalScript.get();
    const auto cell = [global](const char* name) {
        return findVariable(global, HO_KIND_PLAIN, intern(name), nullptr, nullptr, true);
    };
    musicValue_ = cell("Music");
    for (size_t i = 0; i < levels_.size(); ++i) {
        levels_[i] = cell(kLevelNames[i]);
        settings_[i] = cell(kSettingNames[i]);
    }
}

// ---- The commands ----

void HoWorldSound::play(HoSceneSound* sound, float volume, int32_t delayTicks, int32_t fadeTicks) {
    HoSoundFile* file = sound != nullptr ? sound->file : nullptr;
    if (file == nullptr || file->isMusic) return;
    const bool held = file->loop || file->isAmbient;
    if (volume <= kSilentLevel) {
        if (!held) return;
        if (fadeTicks > 0) {
            fadeTo(file, volume, fadeTicks);
        } else {
            file->stop();
            removeFading(file);
            return;
        }
    } else if (held || file->exclusive) {
        fadeTo(file, volume, fadeTicks);
    } else if (delayTicks > 0) {
        pending_.push_back({delayTicks, file, volume});
    } else {
        compose(file, volume);
        startFile(file);
    }
    if (file->isVoice) voiceLine_ = file;
}

void HoWorldSound::stopVoiceLine() {
    if (voiceLine_ == nullptr) return;
    voiceLine_->stop();
    removeFading(voiceLine_);
    voiceLine_ = nullptr;
}

void HoWorldSound::musicSwitch(HoSceneSound* sound, float seconds) {
    if (sound != nullptr && !sound->music) sound = nullptr;
    musicFadeSteps_ = std::max(0, roundToInt(100.0f * seconds));
    if (sound == currentMusic_) {
        if (currentMusic_ != nullptr && musicState_ != HoMusicState::kIdle) {
            // Back to the track that is fading out: it rises again, and
            // whatever was queued after it is forgotten.
            if (musicState_ == HoMusicState::kFadingOut) {
                musicState_ = HoMusicState::kPlaying;
                nextMusic_ = nullptr;
            }
            return;
        }
    } else if (musicState_ == HoMusicState::kPlaying) {
        musicState_ = HoMusicState::kFadingOut;
    }
    nextMusic_ = sound;
}

void HoWorldSound::ambientSwitch(HoSceneSound* sound) {
    if (currentAmbient_ != nullptr) {
        currentAmbient_->stop();
        removeFading(currentAmbient_);
        world_.resources().release(currentAmbient_);
        currentAmbient_ = nullptr;
    }
    HoSoundFile* file = sound != nullptr ? sound->file : nullptr;
    if (file == nullptr) return;
    currentAmbient_ = file;
    world_.resources().acquire(file, true);
    compose(file, 1);
    startFile(file);
    file->fade = 1;
    file->fadeTimer = 0;
    addFading(file);
}

// ---- The flow's part ----

void HoWorldSound::startSceneAmbient(HoScene* playScene) {
    currentAmbient_ = playScene != nullptr ? fileOf(playScene->variable(HO_SV_AMBIENT)) : nullptr;
    if (currentAmbient_ == nullptr) return;
    compose(currentAmbient_, 1);
    startFile(currentAmbient_);
    currentAmbient_->fade = 1;
    currentAmbient_->fadeTimer = 0;
    addFading(currentAmbient_);
}

void HoWorldSound::stopSceneSounds(HoScene* scene, bool all) {
    for (size_t i = fading_.size(); i-- > 0;) {
        HoSoundFile* file = fading_[i];
        const bool ofScene = scene == nullptr ? !file->exclusive : ownerOf(file) == scene;
        const bool keptAmbient = file == currentAmbient_ && !ambientChangePending_;
        if (!all && !(ofScene && !keptAmbient)) continue;
        file->stop();
        removeFading(i);
        if (file == currentAmbient_) currentAmbient_ = nullptr;
    }
}

void HoWorldSound::cancelPendingStarts(HoScene* scene) {
    std::erase_if(pending_, [scene](const HoPendingStart& start) {
        const HoScene* owner = ownerOf(start.file);
        return scene == nullptr || owner == nullptr || owner == scene;
    });
}

// ---- Each step ----

void HoWorldSound::step() {
    stepFadingList();
    stepPendingStarts();
    stepMusic();
}

// Each sound's level moves a 1/timer share of the way to its target, so that it
// arrives when the timer runs out.
void HoWorldSound::stepFadingList() {
    for (size_t i = fading_.size(); i-- > 0;) {
        HoSoundFile* file = fading_[i];
        if (!file->isPlaying()) {
            if (!file->loop) removeFading(i);
            continue;
        }
        float level = file->requestedLevel;
        if (file->fadeTimer > 0) {
            level += (file->fade - level) / float(file->fadeTimer);
            --file->fadeTimer;
        }
        // Only a fade down to silence ends the sound; one rising from silence
        // passes through these levels on its way up.
        if (level <= kSilentLevel && file->fade <= kSilentLevel) {
            file->requestedLevel = level;
            file->stop();
            removeFading(i);
        } else {
            compose(file, level);
        }
    }
}

void HoWorldSound::stepPendingStarts() {
    for (size_t i = pending_.size(); i-- > 0;) {
        HoPendingStart& start = pending_[i];
        if (--start.countdown >= 1) continue;
        compose(start.file, start.level);
        startFile(start.file);
        start = pending_.back();
        pending_.pop_back();
    }
}

void HoWorldSound::stepMusic() {
    const int32_t steps = musicFadeSteps_;
    if (musicState_ == HoMusicState::kFadingOut) {
        musicFade_ = steps < 1 ? 0 : std::max(0.0f, musicFade_ - 1.0f / float(steps));
        applyMusicLevel();
        if (musicFade_ <= kMusicGone) {
            musicState_ = HoMusicState::kIdle;
            if (currentMusic_ != nullptr) {
                if (currentMusic_->file != nullptr) currentMusic_->file->stop();
                endMusic();
            }
        }
    }
    if (musicState_ == HoMusicState::kIdle && nextMusic_ != nullptr) {
        setMusic(nextMusic_);
    }
    if (musicState_ != HoMusicState::kPlaying) return;
    HoSoundFile* file = currentMusic_->file;
    if (file != nullptr && !file->isPlaying()) {
        if (!file->loop) {
            // The track has ended.
            *currentMusic_->properties.findProperty(intern("is_played"), true) = numberValue(1);
            endMusic();
            musicState_ = HoMusicState::kIdle;
            return;
        }
        compose(file, kSilentLevel);
        startFile(file);
        applyMusicLevel();
    }
    const float target = musicTarget();
    if (steps < 1) {
        musicFade_ = target;
    } else if (musicFade_ < target) {
        musicFade_ = std::min(target, musicFade_ + 1.0f / float(steps));
    } else {
        musicFade_ = std::max(target, musicFade_ - 1.0f / float(steps));
    }
    applyMusicLevel();
}

// The next track becomes the current one and starts from silence.
void HoWorldSound::setMusic(HoSceneSound* sound) {
    currentMusic_ = sound;
    if (musicValue_ != nullptr) *musicValue_ = sound->self;
    musicState_ = HoMusicState::kPlaying;
    nextMusic_ = nullptr;
    if (HoSoundFile* file = sound->file) {
        world_.resources().acquire(file, true);
        compose(file, kSilentLevel);
        startFile(file);
    }
    musicFade_ = 0;
    applyMusicLevel();
}

void HoWorldSound::endMusic() {
    if (currentMusic_->file != nullptr) world_.resources().release(currentMusic_->file);
    currentMusic_ = nullptr;
    if (musicValue_ != nullptr) *musicValue_ = kNoneValue;
}

// The play scene's music_volume, 1 without a play scene or a number there.
float HoWorldSound::musicTarget() const {
    const HoScene* play = world_.flow().playScene();
    return play != nullptr ? numberOr(play->variables[HO_SV_MUSIC_VOLUME], 1.0f) : 1.0f;
}

// ---- The fading list ----

void HoWorldSound::fadeTo(HoSoundFile* file, float volume, int32_t fadeTicks) {
    if (!file->isPlaying()) {
        compose(file, fadeTicks > 0 ? 0.0f : volume);
        startFile(file);
    } else if (fadeTicks == 0) {
        compose(file, volume);
    }
    file->fade = volume;
    file->fadeTimer = fadeTicks;
    addFading(file);
}

// Music plays from a random point with its R option, drawn from the scripts'
// generator so that a seeded run plays the same. Nothing else draws, so that
// sounds do not change the numbers the scripts get.
void HoWorldSound::startFile(HoSoundFile* file) {
    HoScriptRuntime* runtime = world_.runtime();
    double random01 = 0;
    if (file->isMusic && file->randomStart && runtime != nullptr) {
        random01 = double(runtime->random()) / 4294967296.0;
    }
    file->play(random01);
}

void HoWorldSound::addFading(HoSoundFile* file) {
    if (std::find(fading_.begin(), fading_.end(), file) == fading_.end()) fading_.push_back(file);
}

// The last entry takes the removed one's place.
void HoWorldSound::removeFading(size_t index) {
    fading_[index] = fading_.back();
    fading_.pop_back();
}

void HoWorldSound::removeFading(HoSoundFile* file) {
    const auto found = std::find(fading_.begin(), fading_.end(), file);
    if (found != fading_.end()) removeFading(size_t(found - fading_.begin()));
}

// ---- Loudness ----

void HoWorldSound::compose(HoSoundFile* file, float level) {
    file->requestedLevel = level;
    float volume = level * file->ownVolume;
    // The music player has brought its track's level to the end already.
    if (!file->isMusic) {
        volume *= categoryFactor(file);
        const bool keptAmbient = file == currentAmbient_ && !ambientChangePending_;
        if (!file->exclusive && !keptAmbient) volume *= world_.flow().sceneFade();
        if (file->loop && !file->isAmbient && !file->exclusive) volume *= overlayFactor(file);
    }
    file->setVolume(roundToInt(volume * 100.0f));
}

void HoWorldSound::applyMusicLevel() {
    const HoValue* level = levels_[indexOf(HoSoundCategory::kMusic)];
    musicLevel_ = musicFade_ * (level != nullptr ? numberOr(*level, 1.0f) : 1.0f);
    HoSoundFile* file = currentMusic_ != nullptr ? currentMusic_->file : nullptr;
    if (file == nullptr) return;
    const HoSoundCategory category =
        file->effectVolume ? HoSoundCategory::kSound : HoSoundCategory::kMusic;
    musicLevel_ *= configNumber(kConfigKeys[indexOf(category)], 1.0f) * setting(category);
    compose(file, musicLevel_);
}

// The world's level, the game configuration's and the player's setting of the
// sound's category.
float HoWorldSound::categoryFactor(const HoSoundFile* file) const {
    const size_t category = indexOf(categoryOf(file));
    const HoValue* level = levels_[category];
    return (level != nullptr ? numberOr(*level, 1.0f) : 1.0f) *
           configNumber(kConfigKeys[category], 1.0f) * setting(HoSoundCategory(category));
}

// A loop is quieter while a scene opens over the play scene (its overlay slot,
// then the item scene of its district): the opened scene's own loops follow
// its level a, those of other scenes (but the root's) fall to 1 - a * B.
float HoWorldSound::overlayFactor(const HoSoundFile* file) const {
    const HoScene* play = world_.flow().playScene();
    const HoScene* owner = ownerOf(file);
    if (play == nullptr || owner == nullptr) return 1;
    const float background = configNumber("background_volume", 0.5f);
    float factor = 1;
    const std::array<const HoSceneSlot*, 2> slots = {&play->ownSlot, world_.flow().playItemSlot()};
    for (const HoSceneSlot* slot : slots) {
        if (slot == nullptr || slot->scene == nullptr) continue;
        if (owner == slot->scene) {
            factor *= slot->level;
        } else if (owner != world_.rootScene()) {
            factor *= 1.0f - slot->level * background;
        }
    }
    return factor;
}

float HoWorldSound::configNumber(const char* key, float fallback) const {
    const HoConfiguration* configuration = world_.gameConfiguration();
    const HoConfigEntry* entry = configuration != nullptr ? configuration->find(key) : nullptr;
    return entry != nullptr ? numberOr(entry->value, fallback) : fallback;
}

float HoWorldSound::setting(HoSoundCategory category) const {
    const HoValue* value = settings_[indexOf(category)];
    return value != nullptr ? numberOr(*value, 1.0f) : 1.0f;
}
