// The world's start-up part: the splash images of the first world, the loading
// stages every world passes before it plays, the loading screen's state, and the
// restart and quit requests that end a world.
//
// The stage runs splash 1..10 (first world only; empty slots are passed over in
// the same frame) -> the loading stages in their order -> playing. Each frame
// does one loading stage's work; the long passes walk the scene list in slices
// that stop once more than kLoadSliceUnits progress units were spent, so the
// loading screen is drawn between them. The game steps the stages one frame at a
// time; `check` and the tests run them to the end through finishLoading, so both
// load through the same table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "media/resource_cache.h"

class HoWorld;
class HoTexture;
struct HoScene;
struct HoSymbol;

// The start-up stage. The numbers are the stage counter of the trace ("stage N").
enum class HoStage : int32_t {
    kPlaying = 0,
    kReleaseSplash = 1,
    kContent = 2,
    kPreparation = 3,
    kStrategyGuide = 4,
    kCompilation = 5,
    kInitialisation = 6,
    kSystemResources = 7,
    kPendingResources = 8,
    kProfiles = 9,
    kStartGame = 10,
    kContinuePrompt = 11,
    kSplash = 100,  // 100 + k shows splash slot k + 1 (k = 0..9)
};

// Units of loading progress a frame's slice may spend before it ends.
inline constexpr int32_t kLoadSliceUnits = 30;

class HoWorldStartup {
public:
    static constexpr int32_t kSplashSlots = 10;
    // Splash ticks: each image shows for kSplashTicks, fading in until
    // kSplashShownFrom and out from kSplashShownUntil; a click only skips it
    // while it is fully shown.
    static constexpr int32_t kSplashTicks = 400;
    static constexpr int32_t kSplashShownFrom = 100;
    static constexpr int32_t kSplashShownUntil = 300;

    explicit HoWorldStartup(HoWorld& world) : world_(world) {}
    HoWorldStartup(const HoWorldStartup&) = delete;
    HoWorldStartup& operator=(const HoWorldStartup&) = delete;

    // The splash images of the game's splash slots 1..10 (null: empty slot); set
    // before setUp.
    void setSplashImages(const std::array<const HoSymbol*, kSplashSlots>& images) {
        splashImages_ = images;
    }
    // After the scene list exists: the first stage (splash for the first world of
    // the process, else the first loading stage), the progress total, the splash
    // textures and the loading scene (loaded, prepared and requested at once).
    void setUp(bool firstWorld);

    HoStage stage() const { return stage_; }
    bool playing() const { return stage_ == HoStage::kPlaying; }
    bool inSplash() const { return stage_ >= HoStage::kSplash; }
    bool loading() const { return !playing() && !inSplash(); }
    // Moves to `next`; the slice cursor starts again and the trace tells it.
    void setStage(HoStage next);

    // Once per frame while a splash image shows: `steps` logic steps of game time
    // passed (counted unless paused); passes empty or finished slots, pauses in
    // the background, lets a click skip the image.
    void stepSplash(int32_t steps);
    int32_t splashTicks() const { return splashTicks_; }
    HoTexture* splashTexture(int32_t slot) const { return splashTextures_[size_t(slot)]; }

    // Once per frame while loading: one stage's work (a slice of the sliced
    // passes), then the input edges are cleared.
    void stepLoading();
    // Runs the loading stages to their end: until the game plays, or waits for
    // the click of its continue prompt.
    void finishLoading();
    int32_t progress() const { return progress_; }
    int32_t progressTotal() const { return progressTotal_; }
    // progress / progress total, clamped to 0..1 (1 without a total).
    float progressRatio() const;

    // The scene drawn as the loading screen, or null.
    HoScene* loadingScene() const { return loadingScene_; }
    // What the loading screen shows each frame (the bar, its glow and the
    // continue prompt) and the loading scene's own update; the drawing itself is
    // the renderer's.
    void updateLoadingScreen();

    // The restart and quit commands: exit (and restart) requests, WAITING set, and
    // the names the next world starts with. A full restart also rebuilds the
    // resource cache.
    void requestRestart(std::string_view startScene, std::string_view loadingScene, bool restart,
                        bool full);
    bool exitRequested() const { return exitRequested_; }
    bool restartRequested() const { return restartRequested_; }
    bool fullRestartRequested() const { return fullRestartRequested_; }
    // Names that survive the re-creation of the world (at most 255 characters;
    // longer names are cut).
    static std::string& startSceneName();
    static std::string& loadingSceneName();

private:
    struct LoadingStage;
    static const LoadingStage kLoadingStages[];

    bool releaseSplash();
    bool contentSlice();
    bool preparationSlice();
    bool nothingYet();
    bool readProfiles();
    bool compilationSlice();
    bool initialiseScripts();
    bool requestSystemResources();
    bool pendingResourcesSlice();
    bool startTheGame();
    bool waitForContinue();
    template <typename Pass>
    bool slice(Pass pass, int32_t units);

    HoWorld& world_;
    HoStage stage_ = HoStage::kSplash;
    int32_t splashTicks_ = 0;
    int32_t progress_ = 0;
    int32_t progressTotal_ = 0;
    int32_t sliceStart_ = 0;
    int32_t sliceIndex_ = -1;
    std::array<const HoSymbol*, kSplashSlots> splashImages_ = {};
    std::array<HoTexture*, kSplashSlots> splashTextures_ = {};
    HoScene* loadingScene_ = nullptr;
    HoPendingWalk pendingWalk_;
    bool exitRequested_ = false;
    bool restartRequested_ = false;
    bool fullRestartRequested_ = false;
};
