// The content, preparation and script passes over the scene list, the templates
// and sound lists they apply, and the sliced and whole-world loads.
#include "scene/scene_loader.h"
#include "scene/scene_update.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/resource_archive.h"
#include "media/config_file.h"
#include "media/resource_cache.h"
#include "scene/scene_reading.h"
#include "scene/subtitles.h"
#include "scene/world.h"
#include "script/array.h"
#include "script/compiler.h"
#include "script/parser.h"

namespace {

// substr clamps to the text's size, so a text shorter than `start` compares only its own
// characters and fails; an empty `start` matches every text.
bool startsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// The view uses the symbol's stored length, so the name needs no terminator; a null symbol gives
// an empty view.
std::string_view nameOf(const HoSymbol* symbol) {
    return symbol != nullptr ? std::string_view(symbol->name, size_t(symbol->length)) : std::string_view();
}

// The nearest whole number of sprite-sheet cells for a cell size of `fraction`.
int8_t cellsFor(float fraction) {
    // The negated comparison also sends NaN, as well as zero and negative sizes, to one cell.
    if (!(fraction > 0)) return 1;
    // Example: 0.25 gives 1/0.25 = 4 cells, 0.3 gives 3.33 rounded to 3; sizes above 1 clamp up to
    // 1 and very small ones to 127, so the result fits int8_t.
    return int8_t(std::clamp(std::round(1.0 / double(fraction)), 1.0, 127.0));
}

std::string_view unquoted(std::string_view word) {
    // Strips one pair of matching quotes, single or double; a word like 'abc" keeps its marks, and
    // a bare pair of quotes becomes empty.
    if (word.size() >= 2 && (word[0] == '"' || word[0] == '\'') && word.back() == word[0]) {
        return word.substr(1, word.size() - 2);
    }
    return word;
}

// The configuration entries whose key begins with `start`, in the order of their keys.
std::vector<const HoConfigEntry*> entriesStarting(const HoConfiguration* configuration,
                                                  std::string_view start) {
    std::vector<const HoConfigEntry*> found;
    // A null configuration yields an empty list.
    if (configuration == nullptr) return found;
    for (const HoConfigEntry* entry : configuration->entries()) {
        if (startsWith(nameOf(entry->key), start)) found.push_back(entry);
    }
    // Keys compare byte by byte, so a key sorts before any longer key it begins, e.g. "door"
    // before "door_1".
    std::sort(found.begin(), found.end(), [](const HoConfigEntry* a, const HoConfigEntry* b) {
        return nameOf(a->key) < nameOf(b->key);
    });
    return found;
}

// ---- Templates ----

// Moves the element and the keys of its tracks (among `tracks`) that drive base
// x, y and z by (dx, dy, dz).
void moveElement(HoElement* e, const std::vector<HoTrack*>& tracks, size_t trackCount, float dx,
                 float dy, float dz) {
    e->baseX += dx;
    e->baseY += dy;
    e->baseZ += dz;
    // Only the first `trackCount` tracks are looked at, so tracks added after the count was taken
    // are never shifted.
    for (size_t i = 0; i < trackCount && i < tracks.size(); ++i) {
        HoTrack* track = tracks[i];
        if (track->element != e) continue;
        // Tracks animating other fields of the element get a shift of 0. Example: keys {10, 20} on
        // base x with dx 5 become {15, 25}, keeping the animation relative to the moved base.
        const float shift = track->target == &e->baseX   ? dx
                            : track->target == &e->baseY ? dy
                            : track->target == &e->baseZ ? dz
                                                         : 0;
        for (int32_t k = 0; k < track->count; ++k) track->values[k] += shift;
    }
}

// Loads the template scene's elements and tracks after the scene's own, then shifts the scene's
// original top-level elements by the base position of the template's "_template_root" element.
void applyKindTemplate(HoScene* scene, std::string_view templateName) {
    HoScene* source = scene->world->findScene(templateName);
    HoElement* root = scene->findElement(findSymbol("root"));
    if (source == nullptr || root == nullptr) return;
    // The scene's root is renamed before the template loads its own elements with a root allowed,
    // so a later lookup of "root" by name no longer finds this element.
    root->name = intern("_scene_root_");
    // These counts mark where the template's additions begin: elements and tracks at these indexes
    // or beyond came from the template.
    const size_t elementCount = scene->elements.size(), trackCount = scene->tracks.size();
    loadSceneFile(scene, source, true);
    const HoSymbol* anchorName = findSymbol("_template_root");
    HoElement* anchor = nullptr;
    // Only the newly added elements are searched, and the first one named "_template_root" wins.
    for (size_t i = elementCount; i < scene->elements.size() && anchor == nullptr; ++i) {
        HoElement* e = scene->elements[i];
        if (e != nullptr && e->name == anchorName) anchor = e;
    }
    // Without an anchor the template's elements stay in the scene, but nothing is moved and the
    // root keeps its new name.
    if (anchor == nullptr) return;
    // Only original elements without a parent are shifted; child elements are not moved
    // themselves.
    for (size_t i = 0; i < elementCount; ++i) {
        HoElement* e = scene->elements[i];
        if (e == nullptr || e->parent != nullptr) continue;
        // Example: an anchor at (100, 50, 0) adds 100 to base x and 50 to base y of each original
        // top element, and the same to the keys of its tracks on those fields.
        moveElement(e, scene->tracks, trackCount, anchor->baseX, anchor->baseY, anchor->baseZ);
    }
}

// The elements a variable's value stands for: itself, a group's members or an
// array's entries.
std::vector<HoElement*> elementsOf(const HoValue& value) {
    // Anything that is neither an element nor a group gives an empty list, and group members that
    // are not elements are skipped.
    std::vector<HoElement*> found;
    auto add = [&found](const HoValue* v) {
        if (v != nullptr && v->type == HoValueType::element && v->object != nullptr) {
            found.push_back(static_cast<HoElement*>(v->object));
        }
    };
    if (value.type == HoValueType::group && value.object != nullptr) {
        for (const HoValue& member : static_cast<HoGroup*>(value.object)->members) add(&member);
    } else {
        add(&value);
    }
    return found;
}

// Searches every kind's variable list for the first variable with this name; an unknown name gives
// no anchors.
std::vector<HoElement*> anchorsOf(HoScript* script, HoSymbol* variableName) {
    for (const auto& kindVariables : script->variables) {
        for (const HoVariable* variable : kindVariables) {
            if (variable->name != variableName) continue;
            if (variable->array == nullptr) return elementsOf(*variable->value);
            std::vector<HoElement*> found;
            // Array slots are numbered from 1 through count inclusive, and their elements are
            // gathered in slot order.
            for (int32_t i = 1; i <= variable->array->count(); ++i) {
                const HoValue* slot = variable->array->slot(i);
                if (slot != nullptr) {
                    for (HoElement* e : elementsOf(*slot)) found.push_back(e);
                }
            }
            return found;
        }
    }
    return {};
}

// For each anchor a fresh copy of `source` is loaded without its root; each copied element's
// "template_root" property is set to the anchor. Example: a variable holding a group of three
// elements loads the template three times.
void applyGeneralTemplate(HoScene* scene, HoScene* source, HoSymbol* variableName) {
    if (source == nullptr || variableName == nullptr) return;
    // intern creates the symbol when it is missing, so the property can be created on the copied
    // elements.
    const HoSymbol* templateRoot = intern("template_root");
    // The anchors are taken before anything is added, so a template whose
    // elements join the variable is applied once per original anchor.
    for (HoElement* anchor : anchorsOf(scene->script, variableName)) {
        const size_t first = scene->elements.size();
        loadSceneFile(scene, source, false);
        for (size_t i = first; i < scene->elements.size(); ++i) {
            HoElement* e = scene->elements[i];
            if (e == nullptr) continue;
            if (HoValue* slot = e->properties.findProperty(templateRoot, true)) *slot = anchor->self;
            // Only elements the template left without a parent hang under the anchor; nested ones
            // keep their template parent.
            if (e->parent == nullptr) e->parent = anchor;
        }
    }
}

// "template_" and the zoom zone's name cut at the first "_" after its third
// character; the scene "template_zz" when no zoom-zone template has that name.
std::string zoomZoneTemplate(const HoScene* scene) {
    const std::string_view name = nameOf(scene->name);
    // Example: "zz_cellar_door" has its first "_" from index 3 at 9, giving "template_zz_cellar";
    // names of three characters or fewer, or with no later "_", are used whole.
    const size_t cut = name.size() > 3 ? name.find('_', 3) : std::string_view::npos;
    const std::string wanted = "template_" + std::string(name.substr(0, cut));
    // Only the world's zoom-zone template scenes are candidates.
    for (const HoScene* candidate : scene->world->templateZzScenes()) {
        if (nameOf(candidate->name) == wanted) return wanted;
    }
    return "template_zz";
}

void applyKindTemplates(HoScene* scene) {
    // Each kind is tested on its own, so a scene of several kinds gets each matching template,
    // loaded in this order.
    if (scene->hasKind(HO_SCENE_ZOOM_ZONE)) applyKindTemplate(scene, zoomZoneTemplate(scene));
    // The play template needs both the play and the gameplay kind.
    if (scene->hasKind(HO_SCENE_PLAY) && scene->hasKind(HO_SCENE_GAMEPLAY)) {
        applyKindTemplate(scene, "template_play");
    }
    if (scene->hasKind(HO_SCENE_ITEM)) applyKindTemplate(scene, "template_item");
    if (scene->hasKind(HO_SCENE_HO)) applyKindTemplate(scene, "template_ho");
    if (scene->hasKind(HO_SCENE_PUZZLE)) applyKindTemplate(scene, "template_pz");
    if (scene->hasKind(HO_SCENE_MINISHOW)) applyKindTemplate(scene, "template_ms");
}

void applyGeneralTemplates(HoScene* scene) {
    // Global templates are applied first, each at the elements of the variable it names.
    for (HoScene* source : scene->world->globalTemplates()) {
        applyGeneralTemplate(scene, source, source->templateVariable);
    }
    // Then each "scene:<variable>" entry, in key order: its text names the template scene and the
    // key after the six characters of "scene:" names the variable. An unknown scene gives null and
    // does nothing.
    for (const HoConfigEntry* entry : entriesStarting(scene->configuration, "scene:")) {
        HoScene* source = scene->world->findScene(std::string_view(entry->text));
        applyGeneralTemplate(scene, source, intern(nameOf(entry->key).substr(6)));
    }
}

// ---- Sounds ----

// A key whose last "_" is followed by a digit and whose part before it is the
// key of the sound created last.
bool isVariant(std::string_view key, std::string_view lastSound) {
    // Example: with lastSound "door", "door_2" is a variant and skipped, while "door_open" and
    // "door_" are not.
    const size_t underscore = key.rfind('_');
    if (underscore == std::string_view::npos || underscore + 1 >= key.size()) return false;
    const char next = key[underscore + 1];
    // lastSound is empty until a sound is made, so the first key is never a variant.
    return next >= '0' && next <= '9' && !lastSound.empty() && key.substr(0, underscore) == lastSound;
}

void loadSceneSounds(HoScene* scene) {
    HoWorld& world = *scene->world;
    const std::string folder = std::string(nameOf(scene->path)) + "/_sounds/";
    HoConfiguration* list = readContentConfiguration(world, folder + "_sounds.cfg");
    std::string_view lastSound;
    // An empty start takes every entry, sorted so a base key comes before its "_<digit>" variants.
    for (const HoConfigEntry* entry : entriesStarting(list, "")) {
        const std::string_view key = nameOf(entry->key);
        if (isVariant(key, lastSound)) continue;
        HoSceneSound* sound = world.createSound(scene, entry->key);
        // When creation fails, lastSound keeps the previous sound, so following keys are compared
        // with that one.
        if (sound == nullptr) continue;
        lastSound = key;
        // The sound's file is "<scene path>/_sounds/<key>.ogg", and the entry's text gives its
        // options.
        sound->file = world.resources().getSound(folder + std::string(key) + ".ogg");
        sound->file->readOptions(entry->text);
        sound->file->entry = sound;
        // The kind of sound comes only from the key's prefix: "m_", "amb_" or "vo_".
        sound->music = startsWith(key, "m_");
        sound->ambient = startsWith(key, "amb_");
        sound->voice = startsWith(key, "vo_");
    }
    world.resources().release(list);
}

// ---- Preparation ----

void centreTopElements(HoScene* scene) {
    for (HoElement* e : scene->elements) {
        // Each top-level element and its base-position track keys move by 640 and 384;
        // prepareScene's guard keeps this to one pass.
        if (e != nullptr && e->parent == nullptr) moveElement(e, scene->tracks, scene->tracks.size(), 640, 384, 0);
    }
}

void applyConfigurationKeys(HoScene* scene) {
    // An "anim:<element>" entry applies its text as an image reference; keys naming no known
    // symbol or element are skipped, since findSymbol creates nothing.
    for (const HoConfigEntry* entry : entriesStarting(scene->configuration, "anim:")) {
        const HoSymbol* name = findSymbol(nameOf(entry->key).substr(5));
        if (HoElement* e = name != nullptr ? scene->findElement(name) : nullptr) {
            applyImageReference(e, scene, entry->text);
        }
    }
    // A "#<variable>" entry stores its value into the scene script's plain variable of that name.
    for (const HoConfigEntry* entry : entriesStarting(scene->configuration, "#")) {
        HoSymbol* name = intern(nameOf(entry->key).substr(1));
        if (HoValue* slot = findVariable(scene->script, HO_KIND_PLAIN, name, nullptr, nullptr, true)) {
            *slot = entry->value;
        }
    }
}

// The global array name[] of the root script, or null when it does not exist.
HoArray* globalArray(HoWorld& world, const std::string& name) {
    const HoSymbol* symbol = findSymbol(name);
    if (symbol == nullptr) return nullptr;
    // Only plain-kind variables of the global script are searched, and the name includes the "[]".
    for (const HoVariable* variable : world.runtime()->globalScript->variables[HO_KIND_PLAIN]) {
        if (variable->name == symbol) return variable->array;
    }
    return nullptr;
}

void readSubtitles(HoElement* e) {
    HoWorld& world = *e->scene->world;
    const std::string file = std::string(nameOf(e->sourceScene->path)) + "/" + e->name->name + ".srt";
    HoTextFile text;
    const std::string_view name = nameOf(e->name);
    // The first six characters of the name are dropped for the movie name (e.g. "movie_intro"
    // gives "intro"); shorter names or an unreadable file give no subtitles.
    if (name.size() <= 6 || !readContentText(world, file, &text)) return;
    const std::string movie(name.substr(6));
    HoArray* times = globalArray(world, "Subtitles_sub_" + movie + "_time[]");
    HoArray* durations = globalArray(world, "Subtitles_sub_" + movie + "_duration[]");
    HoScript* script = world.runtime()->globalScript.get();
    // Each timing gets two new script values, start and duration, stored at slot entry.number of
    // whichever arrays exist; if allocation fails the remaining timings are dropped.
    for (const HoSubtitleTiming& entry : parseSubRipTimings(text.contents())) {
        HoValue* cells = script->newValues(2);
        if (cells == nullptr) return;
        cells[0] = numberValue(float(entry.start));
        cells[1] = numberValue(float(entry.duration));
        if (times != nullptr) times->setSlot(entry.number, &cells[0]);
        if (durations != nullptr) durations->setSlot(entry.number, &cells[1]);
    }
}

// The particle system's name: the element's name without a trailing "_" and digits.
std::string particleNameOf(std::string_view name) {
    // Example: "smoke_12" gives "smoke"; "smoke12" stays whole because its digits do not follow a
    // "_", as do names made only of digits.
    size_t end = name.size();
    while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') --end;
    if (end < name.size() && end > 0 && name[end - 1] == '_') return std::string(name.substr(0, end - 1));
    return std::string(name);
}

void prepareElementResources(HoScene* scene, HoElement* e) {
    HoWorld& world = *scene->world;
    // parentValue mirrors the parent pointer as a script value; the "parent" property reads it.
    if (e->parent != nullptr) e->parentValue = e->parent->self;
    // Only a string-typed prefix counts; any other prefix gives an empty view, and no branch below
    // matches.
    const std::string_view name = nameOf(e->name), prefix = nameOf(static_cast<HoSymbol*>(
        e->prefix.type == HoValueType::string ? e->prefix.object : nullptr));
    if (prefix == "ps") {
        HoParticleSystem* system = world.resources().getParticleSystem(
            "data/_interface/particles/" + particleNameOf(name) + ".particles");
        // The particle system is attached only when its file loaded.
        if (system->loaded) e->particleResource = system;
    } else if (prefix == "movie") {
        // A movie element takes its texture from "<stem>.ogv.dds", acquired in the cache, looks up
        // "<stem>.ogv" and reads its subtitles.
        const std::string stem = std::string(nameOf(e->sourceScene->path)) + "/" + std::string(name);
        e->image.texture = world.resources().getTexture(stem + ".ogv.dds", false, false);
        world.resources().acquire(e->image.texture, false);
        world.resources().getVideo(stem + ".ogv");
        readSubtitles(e);
    } else if (prefix == "portal" && name.size() > 7) {
        // The text after "portal_" (seven characters) names the scene, e.g. "portal_cellar" gives
        // "cellar"; an unknown name leaves it null.
        e->portalScene = world.findScene(name.substr(7));
    }
    // An element named "<x>_h" is the hover counterpart of element "<x>": "door_h" becomes door's
    // hover element, and door becomes what it hovers. This happens only when that element exists.
    if (name.size() > 2 && name.substr(name.size() - 2) == "_h") {
        const HoSymbol* hovered = findSymbol(name.substr(0, name.size() - 2));
        if (HoElement* target = hovered != nullptr ? scene->findElement(hovered) : nullptr) {
            target->hoverValue = e->self;
            e->hoveredBy = target;
        }
    }
}

// The largest number the field holds among the element members; it starts at 0, so groups with no
// numbers or only negative ones give 0.
float largestOf(const std::vector<HoValue>& members, HoValue HoElement::*field) {
    float largest = 0;
    for (const HoValue& member : members) {
        if (member.type != HoValueType::element || member.object == nullptr) continue;
        const HoValue& value = static_cast<HoElement*>(member.object)->*field;
        if (value.type == HoValueType::number) largest = std::max(largest, value.number);
    }
    return largest;
}

void prepareGroup(HoScene* scene, HoGroup* group) {
    // A "crop" group makes the element of the group's own name the crop element of every member; a
    // group named "clipping" makes its members occluders.
    const bool crop = nameOf(static_cast<HoSymbol*>(group->prefix.object)) == "crop";
    HoElement* cropElement = crop ? scene->findElement(group->name) : nullptr;
    const bool clipping = nameOf(group->name) == "clipping";
    for (HoValue& member : group->members) {
        HoElement* e = static_cast<HoElement*>(member.object);
        if (cropElement != nullptr) e->cropElement = cropElement;
        if (clipping) e->occluder = true;
    }
    // The group's start and loop times are the largest of its members'.
    group->startTime = numberValue(largestOf(group->members, &HoElement::startTime));
    group->loopTime = numberValue(largestOf(group->members, &HoElement::loopTime));
}

}  // namespace

// Words in order: image, blend mode, frames per second, first frame, pause, column size, row size.
// Example: "pic.png 1 12 0 0.5 0.25 0.5" gives "<scene path>/pic.png", blend 1, 12 fps, frame 0,
// pause 50, 4 columns, 2 rows.
void applyImageReference(HoElement* e, const HoScene* definingScene, std::string_view value) {
    std::vector<std::string_view> w;
    std::string_view word;
    while (w.size() < 7 && nextSceneWord(&value, &word)) w.push_back(word);
    if (e == nullptr || definingScene == nullptr || w.empty()) return;
    std::string image(unquoted(w[0]));
    // An image name without "/" is taken from the defining scene's folder.
    if (image.find('/') == std::string::npos) image = std::string(nameOf(definingScene->path)) + "/" + image;
    e->image.texture = definingScene->world->resources().getTexture(image, false, false);
    // Values are clamped to the byte ranges of their fields.
    if (w.size() > 1) e->image.blendMode = uint8_t(std::clamp(parseInteger(w[1]), 0, 255));
    if (w.size() > 2) e->image.framesPerSecond = parseFloat(w[2]);
    if (w.size() > 3) e->image.firstFrame = int8_t(std::clamp(parseInteger(w[3]), -128, 127));
    if (w.size() > 4) e->image.pause = roundToInt(parseFloat(w[4]) * 100.0f);
    if (w.size() > 5) e->image.columns = cellsFor(parseFloat(w[5]));
    if (w.size() > 6) e->image.rows = cellsFor(parseFloat(w[6]));
}

void loadSceneContent(HoScene* scene) {
    // `loading` also stops a nested call for the same scene while this one runs.
    if (scene == nullptr || scene->loading || scene->loaded) return;
    scene->loading = true;
    loadSceneFile(scene, scene, true);
    // The root is found before the kind templates rename it, so rootElement stays the scene's own
    // root.
    scene->rootElement = scene->findElement(findSymbol("root"));
    applyKindTemplates(scene);
    applyGeneralTemplates(scene);
    // The camera is looked up after the templates, so a camera they add can be found.
    scene->cameraElement = scene->findElement(findSymbol("camera"));
    // The update order holds every non-null element in creation order, template elements included.
    scene->updateOrder.clear();
    for (HoElement* e : scene->elements) {
        if (e != nullptr) scene->updateOrder.push_back(e);
    }
    loadSceneSounds(scene);
    scene->loading = false;
    scene->loaded = true;
}

void prepareScene(HoScene* scene) {
    if (scene == nullptr || scene->preparing || scene->prepared) return;
    scene->preparing = true;
    // Centring comes before the configuration keys and the resource links, and the groups come
    // after the elements, whose times they read.
    centreTopElements(scene);
    applyConfigurationKeys(scene);
    for (HoElement* e : scene->elements) {
        if (e != nullptr) prepareElementResources(scene, e);
    }
    for (HoGroup* group : scene->groups) prepareGroup(scene, group);
    // One update step places every element (time advancing, no sort), so the
    // scene shows correctly from its first frame.
    stepScene(scene, false);
    // These are reset after the update step, so they hold no matter what the step did to them.
    scene->renderAlpha = 1;
    scene->renderBlackness = 0;
    scene->firstDrawnElement = -1;
    scene->stepping = false;
    // The view is computed last, from the positions the step placed.
    computeSceneView(scene);
    scene->preparing = false;
    scene->prepared = true;
}

void compileScene(HoScene* scene) {
    if (scene == nullptr || scene->script == nullptr) return;
    compileSceneScript(scene->script, scene->scriptSource);
}

void initializeScene(HoScene* scene) {
    if (scene == nullptr || scene->script == nullptr) return;
    HoScriptRuntime* runtime = scene->world->runtime();
    // The previous current scene is kept by value and restored after the init bodies run.
    const HoValue previous = runtime->sceneValue;
    runtime->sceneValue = scene->self;
    // The root's script is the global one, saved with every game whatever the
    // root scene's own flag says.
    if (!scene->isRoot) scene->script->serializable = scene->isSerializable();
    checkScript(scene->script);
    runInitBodies(scene->script);
    runtime->sceneValue = previous;
}

void openWorld(HoWorld& world, bool firstWorld, KWindow* window) {
    // The scene list must exist before its atlases are registered; the start-up stages come last.
    loadSceneList(world);
    readSceneAtlases(world);
    world.loadLocalization();
    world.pointer().createPointers(window);
    world.initialize(firstWorld);
}

bool loadWorld(HoWorld& world, HoLoadReport* report) {
    if (world.runtime() == nullptr) return false;
    // Errors are counted as a difference, so faults reported before this load are left out.
    const int32_t errorsBefore = world.reportedErrors();
    openWorld(world, false, nullptr);
    world.startup().finishLoading();
    if (report != nullptr) {
        report->scenes = int32_t(world.scenes().size());
        report->elements = 0;
        for (const HoScene* scene : world.scenes()) {
            // Null element slots are not counted.
            for (const HoElement* e : scene->elements) report->elements += e != nullptr ? 1 : 0;
        }
        report->errors = world.reportedErrors() - errorsBefore;
    }
    return true;
}
