// The creation pass: the scene list of data/scenes.cfg with its platform variants
// and collector's-edition folders, each scene's configuration and script source,
// the special scenes and the global templates of data/game.cfg.
#include <algorithm>
#include <string>

#include "engine/resource_archive.h"
#include "media/config_file.h"
#include "media/resource_cache.h"
#include "media/texture.h"
#include "scene/scene_loader.h"
#include "scene/scene_reading.h"
#include "scene/world.h"

namespace {

const char kSceneList[] = "data/scenes.cfg";

// True when the file system has a non-empty file at `path`.
bool fileHasContent(const std::string& path) {
    KResourceInfo info;
    return getResourceInfo(path.c_str(), &info) && !info.isFolder && info.size > 0;
}

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Folders of the collector's edition: "..._ce" or "..._ec" as a whole component.
bool isCollectorsFolder(std::string_view folder) {
    return endsWith(folder, "_ce") || folder.find("_ce/") != std::string_view::npos ||
           endsWith(folder, "_ec") || folder.find("_ec/") != std::string_view::npos;
}

// The parent's name: the component before the base name, or for a folder
// .../room/ho/base the name room_ho.
std::string parentNameOf(std::string_view folder) {
    const size_t last = folder.rfind('/');
    if (last == std::string_view::npos) return {};
    const std::string_view head = folder.substr(0, last);
    const size_t before = head.rfind('/');
    const std::string_view component =
        before == std::string_view::npos ? head : head.substr(before + 1);
    if (component != "ho" || before == std::string_view::npos) return std::string(component);
    const std::string_view rest = head.substr(0, before);
    const size_t start = rest.rfind('/');
    const std::string_view room = start == std::string_view::npos ? rest : rest.substr(start + 1);
    return std::string(room) + "_ho";
}

struct Variant {
    std::string folder;
    std::string base;
};

// The first of the platform variant, its tools copy, the folder itself and its
// tools copy whose scene file exists and is not empty.
bool chooseVariant(std::string_view folder, std::string_view base, Variant* chosen) {
    const std::string f(folder), n(base), w(kScenePlatform);
    const Variant candidates[] = {
        {f + "~" + w, n + "~" + w},
        {"tools/" + f + "~" + w, n + "~" + w},
        {f, n},
        {"tools/" + f, n},
    };
    for (const Variant& candidate : candidates) {
        if (fileHasContent(candidate.folder + "/_" + candidate.base + ".scene")) {
            *chosen = candidate;
            return true;
        }
    }
    return false;
}

// The scene's configuration and, when it has one, its script source.
void attachSceneFiles(HoWorld& world, HoScene* scene) {
    const std::string stem = std::string(scene->path->name) + "/_" + scene->baseName->name;
    scene->configuration = readContentConfiguration(world, stem + ".sxcfg");
    HoTextFile script;
    if (readContentText(world, stem + ".script", &script)) {
        scene->scriptSource =
            world.runtime()->addSource(scene->name, std::string(script.contents()));
    }
}

bool configurationFlag(const HoWorld& world, const std::string& key) {
    if (world.gameConfiguration() == nullptr) return false;
    const HoConfigEntry* entry = world.gameConfiguration()->find(key);
    return entry != nullptr && entry->number != 0;
}

void addListedLine(HoWorld& world, std::string_view line, int32_t lineNumber) {
    const size_t slash = line.rfind('/');
    if (slash == std::string_view::npos) return;
    const std::string_view base = line.substr(slash + 1);
    const std::string folder(line);
    if (!isContentPath(line)) {
        // Content runs scripts; a list that points outside the game folder would
        // load them from anywhere on the player's disk.
        world.reportContent(kSceneList, lineNumber,
                            "scene folder '" + folder + "' is outside the game folder; refused");
        return;
    }
    if (!world.edition().collectorsEdition && isCollectorsFolder(line)) return;
    Variant chosen;
    if (base.empty() || !chooseVariant(line, base, &chosen)) {
        world.reportContent(kSceneList, lineNumber,
                            "scene '" + folder + "' not found: no file " + folder + "/_" +
                                std::string(base) + ".scene, or it is empty");
        return;
    }
    const std::string parentName = parentNameOf(line);
    HoScene* parent = parentName.empty() ? nullptr : world.findScene(parentName);
    createListedScene(world, chosen.folder, parent, chosen.base);
}

// The game configuration's "template:" keys, in the order of their names.
void recordGlobalTemplates(HoWorld& world) {
    if (world.gameConfiguration() == nullptr) return;
    std::vector<const HoConfigEntry*> keys;
    for (const HoConfigEntry* entry : world.gameConfiguration()->entries()) {
        if (std::string_view(entry->key->name).substr(0, 9) == "template:") keys.push_back(entry);
    }
    std::sort(keys.begin(), keys.end(), [](const HoConfigEntry* a, const HoConfigEntry* b) {
        return std::string_view(a->key->name) < std::string_view(b->key->name);
    });
    for (const HoConfigEntry* entry : keys) {
        HoScene* scene = world.findScene(std::string_view(entry->text));
        if (scene == nullptr) continue;
        scene->templateVariable = intern(std::string_view(entry->key->name).substr(9));
        world.addGlobalTemplate(scene);
    }
}

}  // namespace

HoScene* createListedScene(HoWorld& world, std::string_view path, HoScene* parent,
                           std::string_view baseName) {
    if (world.runtime() == nullptr) return nullptr;
    const std::string name = sceneNameOf(parent, baseName);
    HoSceneSetup setup{path, baseName, parent};
    setup.mainByConfiguration = configurationFlag(world, "is_main_scene_" + name);
    setup.gameplayByConfiguration = configurationFlag(world, "is_gameplay_scene_" + name);
    HoScene* scene = world.createScene(setup);
    if (scene != nullptr) attachSceneFiles(world, scene);
    return scene;
}

void loadSceneList(HoWorld& world) {
    HoScene* root = world.rootScene();
    if (root == nullptr) return;
    world.setGameConfiguration(readContentConfiguration(world, "data/game.cfg"));
    const HoConfiguration& game = *world.gameConfiguration();
    world.setHotspotSizeIncrement(game.number(intern("hotspot_size_increment"), 0));
    world.flow().setTransitionCameraZoom(game.number(intern("transition_camera_zoom"), 2));
    HoPointerState& pointer = world.pointer().state();
    pointer.takenOffsetX = game.number(intern("taken_offset_x"), 0);
    pointer.takenOffsetY = game.number(intern("taken_offset_y"), 0);
    pointer.takenOffsetZ = game.number(intern("taken_offset_z"), 10000);
    pointer.takenScale = game.number(intern("taken_scale"), 1);
    world.pointer().setHudPointerScale(game.number(intern("hud_pointer_scale"), 1));
    attachSceneFiles(world, root);
    HoTextFile list;
    if (readContentText(world, kSceneList, &list)) {
        while (list.nextLine()) addListedLine(world, list.line(), list.lineNumber());
    }
    world.recordSpecialScenes();
    recordGlobalTemplates(world);
}

void readSceneAtlases(HoWorld& world) {
    std::vector<HoAtlasScene> scenes;
    scenes.reserve(world.scenes().size());
    for (const HoScene* scene : world.scenes()) {
        if (scene->isRoot || scene->path == nullptr || scene->name == nullptr) continue;
        scenes.push_back({scene->path->name, scene->name->name});
    }
    readAtlases(world.resources(), scenes);
}
