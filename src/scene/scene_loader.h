// Loading the game's scenes: the scene list, each scene's elements, groups,
// tracks, templates and sounds, their preparation, and the compilation and
// initialisation of the scene scripts. The start-up stages (scene/world_startup.h)
// run the passes in slices.
//
// Four passes run over the whole scene list, each scene once per pass and in
// list order: creation (loadSceneList), content (loadSceneContent),
// preparation (prepareScene), then the scripts (compileScene and
// initializeScene). Every fault in the content goes to
// HoWorld::reportContent; nothing here throws or stops on bad content.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class HoWorld;
class KWindow;
struct HoScene;

// The platform name scene folders may carry as a variant ("folder~win").
inline constexpr const char* kScenePlatform = "win";

// Creation pass: the root scene's configuration and script, then one scene per
// usable line of data/scenes.cfg, the special scenes and the global templates.
// Requires HoWorld::initializeScripts. A missing scenes.cfg leaves the root alone.
void loadSceneList(HoWorld& world);
// Registers the atlas pages and sub-images of every listed scene (after
// loadSceneList; nothing is loaded).
void readSceneAtlases(HoWorld& world);

// Creates one listed scene (HoWorld::createScene) and gives it its
// configuration and script source. Null when the world has no runtime.
HoScene* createListedScene(HoWorld& world, std::string_view path, HoScene* parent,
                           std::string_view baseName);

// Content pass of one scene: its file, templates, root and camera elements,
// update order and sounds. Runs once; later calls do nothing.
void loadSceneContent(HoScene* scene);

// Reads the .scene file of `source` (through the world's cache) and creates its
// elements, groups and tracks in `target`. Without `rootAllowed` an element
// named "root" is skipped. Returns the number of elements lines read.
int32_t loadSceneFile(HoScene* target, HoScene* source, bool rootAllowed);

// The same over a text already in memory; `fileName` names it in reports.
// Every length is checked against the text's end.
int32_t readSceneText(HoScene* target, HoScene* source, std::string_view text,
                      std::string_view fileName, bool rootAllowed);

// Preparation pass of one scene: centring, "anim:" and "#" configuration keys,
// element resources and links, groups, one update step. Runs once.
void prepareScene(HoScene* scene);

// Requests (acquires) or releases every resource of the scene's elements and
// sounds in the resource cache, and of its zoom zones: images and particle
// systems of the elements (or of the element their Resource_element names), the
// ambient and ambient_other sounds, and every sound that is neither music nor
// ambient. The play-scene switch calls them.
void requestSceneResources(HoScene* scene);
void releaseSceneResources(HoScene* scene);

// Compiles one scene's script (its source between common_all and
// common_all_post). Runs once per scene.
void compileScene(HoScene* scene);
// With the scene current: the scene's serializable flag into its script, the
// post-compile check and the init bodies; the previous current scene is put back.
void initializeScene(HoScene* scene);

// Brings a new world up after initializeScripts, the same way for the game and
// the tools: the scene list, the atlases, the localization table, the pointers
// (with system cursors made in `window`, none when it is null) and the start-up
// stages, from the splash screens for the first world of the process.
void openWorld(HoWorld& world, bool firstWorld, KWindow* window);

// What a whole-world load did.
struct HoLoadReport {
    int32_t scenes = 0;    // in the list, the root included
    int32_t elements = 0;  // created, over all scenes
    int32_t errors = 0;    // content faults and script errors reported
};

// Loads a world the way the game does and runs its loading stages to their end
// (openWorld without splash screens, then HoWorldStartup::finishLoading): the
// game has started, its goto to the start scene is pending, and it plays or
// waits for the continue click. `report` (may be null) receives the counts.
// False when the world has no runtime.
bool loadWorld(HoWorld& world, HoLoadReport* report);
