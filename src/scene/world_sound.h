// The world's sound player: what the scripts' sound, voice, music and ambient
// commands set going, moved on once per logic step.
//
// Three kinds of state:
// - The fading list: sounds whose level the player moves toward a target, one
//   step at a time, and whose end it watches (loops, ambient loops, exclusive
//   sounds, and anything faded). A sound is on it at most once; it leaves when
//   it stops playing (loops stay), when a fade down to silence reaches it, or
//   when a stop takes it off.
// - Pending starts: one-shot sounds waiting for their delay in steps.
// - The music: one current track and at most one queued next track, with a
//   fade factor that rises toward the play scene's music_volume and falls to
//   silence before the next track starts.
//
// Every loudness goes through `compose`, which turns a level (0 to 1) into the
// engine sound's volume with the category levels of the world, the game
// configuration and the player's settings, the scene fade and the overlays.
//
// The player holds sound files of the world's resource cache: the current music
// and ambient are acquired while they play, everything else belongs to its
// scene's resources. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class HoSoundFile;
class HoWorld;
struct HoScene;
struct HoSceneSound;
struct HoValue;

// Music states, in the order the track passes them.
enum class HoMusicState : int32_t {
    kIdle,       // no track, or waiting for the next one to start
    kPlaying,    // the track plays, its fade moving toward the scene's level
    kFadingOut,  // the track fades to silence; then the next one starts
};

// The four sound categories of the volume composition.
enum class HoSoundCategory : int32_t { kMusic, kAmbient, kSound, kVoice };

// A one-shot sound waiting for its delay.
struct HoPendingStart {
    int32_t countdown = 0;  // steps left
    HoSoundFile* file = nullptr;
    float level = 0;
};

class HoWorldSound {
public:
    // Levels at or below this are silence: a fade that ends there stops its sound.
    static constexpr float kSilentLevel = 0.001f;

    explicit HoWorldSound(HoWorld& world) : world_(world) {}
    HoWorldSound(const HoWorldSound&) = delete;
    HoWorldSound& operator=(const HoWorldSound&) = delete;

    // Binds the variables the player keeps (Music and the four Global_*_volume
    // levels, which start at 1) and the player's volume settings; after the
    // scripts exist.
    void bindVariables();

    // ---- The commands ----

    // `sound` and `voice`: the play rule. `volume` at or below kSilentLevel asks
    // a loop or ambient sound to stop (faded over `fadeTicks`); a one-shot sound
    // is left alone then. A voice line that plays becomes the current one.
    void play(HoSceneSound* sound, float volume, int32_t delayTicks, int32_t fadeTicks);
    // `voice`: stops the current voice line at once and forgets it.
    void stopVoiceLine();
    // `music`: the track to fade over to in `seconds` (none fades the music out).
    void musicSwitch(HoSceneSound* sound, float seconds);
    // `ambient`: replaces the ambient loop at once (none ends it).
    void ambientSwitch(HoSceneSound* sound);

    // ---- The flow's part ----

    // Starts the ambient loop of the new play scene (its ambient variable's sound).
    void startSceneAmbient(HoScene* playScene);
    // Stops the sounds of the fading list: every one with `all`; else those of
    // `scene`, or with no scene every one that is not exclusive, keeping the
    // current ambient unless an ambient change is pending.
    void stopSceneSounds(HoScene* scene, bool all);
    // Drops the pending starts of `scene` (and those of no scene); every one
    // without a scene.
    void cancelPendingStarts(HoScene* scene);
    HoSoundFile* currentAmbient() const { return currentAmbient_; }
    bool ambientChangePending() const { return ambientChangePending_; }
    void setAmbientChangePending(bool pending) { ambientChangePending_ = pending; }

    // ---- Each step ----

    // The last work of a logic step: the fading list, the pending starts, the music.
    void step();

    // ---- Loudness ----

    // Sets the file's engine volume from `level` (kept as its requested level).
    void compose(HoSoundFile* file, float level);
    // Recomputes the music's level and applies it to the current track.
    void applyMusicLevel();

    // ---- State, for the saved games and tests ----

    HoSceneSound* currentMusic() const { return currentMusic_; }
    HoSceneSound* nextMusic() const { return nextMusic_; }
    HoMusicState musicState() const { return musicState_; }
    float musicFade() const { return musicFade_; }
    float musicLevel() const { return musicLevel_; }
    const std::vector<HoSoundFile*>& fadingList() const { return fading_; }
    int32_t musicFadeSteps() const { return musicFadeSteps_; }
    const std::vector<HoPendingStart>& pendingStarts() const { return pending_; }
    HoSoundFile* currentVoiceLine() const { return voiceLine_; }

private:

    void stepFadingList();
    void stepPendingStarts();
    void stepMusic();
    void fadeTo(HoSoundFile* file, float volume, int32_t fadeTicks);
    void startFile(HoSoundFile* file);
    void addFading(HoSoundFile* file);
    void removeFading(size_t index);
    void removeFading(HoSoundFile* file);
    void setMusic(HoSceneSound* sound);
    void endMusic();
    float musicTarget() const;
    float categoryFactor(const HoSoundFile* file) const;
    float overlayFactor(const HoSoundFile* file) const;
    float configNumber(const char* key, float fallback) const;
    float setting(HoSoundCategory category) const;

    HoWorld& world_;
    std::vector<HoSoundFile*> fading_;
    std::vector<HoPendingStart> pending_;
    HoSceneSound* currentMusic_ = nullptr;
    HoSceneSound* nextMusic_ = nullptr;
    HoMusicState musicState_ = HoMusicState::kIdle;
    float musicFade_ = 1;
    int32_t musicFadeSteps_ = 0;
    float musicLevel_ = 0;
    HoSoundFile* currentAmbient_ = nullptr;
    bool ambientChangePending_ = false;
    HoSoundFile* voiceLine_ = nullptr;
    // The cells of Music, of the category levels and of the player's settings
    // (by HoSoundCategory); null until bound.
    HoValue* musicValue_ = nullptr;
    std::array<HoValue*, 4> levels_{};
    std::array<const HoValue*, 4> settings_{};
};
