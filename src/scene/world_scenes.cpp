// HoWorld's scene side: creating scenes and the elements, groups, sounds,
// tracks and hit polygons in them, and finding scenes by name.
#include <algorithm>
#include <cmath>
#include <string>

#include "scene/world.h"
#include "script/compiler.h"

namespace {

// Compares by the symbol's stored length rather than a terminator, and a null symbol never
// matches.
bool nameIs(const HoSymbol* name, std::string_view text) {
    return name != nullptr && std::string_view(name->name, size_t(name->length)) == text;
}

// $P_ALL[] of the scene's script gets a cell holding the element.
void appendToPrefixAll(HoScript* script, HoElement* element, const HoSymbol* prefix) {
    // A prefix "book" gives the name "book_ALL[]".
    std::string allName(prefix->name, size_t(prefix->length));
    allName += "_ALL[]";
    HoVariable* all = nullptr;
    findVariable(script, HO_KIND_ELEMENT, intern(allName), nullptr, &all, true);
    // When the list variable is missing or is not an array, the element simply joins no list.
    if (all == nullptr || all->array == nullptr) return;
    // The cell comes from the scene script's value storage and holds a copy of the element's self
    // value, so the array can refer to the element like any other element value.
    HoValue* cell = script->newValues(1);
    *cell = element->self;
    all->array->push(cell);
}

// Moves every point farther than a hair from the centroid outward by `grow`.
void growPolygon(HoHotspot* polygon, float grow) {
    for (int32_t i = 0; i < polygon->pointCount; ++i) {
        HoPoint& p = polygon->points[i];
        const float dx = p.x - polygon->centroid.x;
        const float dy = p.y - polygon->centroid.y;
        const float squared = dx * dx + dy * dy;
        // Points within a squared distance of 0.001 of the centroid have no usable direction, and
        // dividing by their tiny length would blow up, so they stay put. For a point 3 right of
        // and 4 above the centroid, the length is 5, and a grow of 2 moves it by (1.2, 1.6).
        if (squared <= 0.001f) continue;
        const float length = std::sqrt(squared);
        p.x += dx / length * grow;
        p.y += dy / length * grow;
    }
}

// Closes the polygon, places its centroid, grows it, and sums its triangles.
void finishPolygon(HoHotspot* polygon, float grow) {
    // n is at least 3 because addHotspot clamps the count, so the division below is defined. The
    // centroid is the mean of the vertices, not the area centroid.
    const int32_t n = polygon->pointCount;
    HoPoint sum;
    for (int32_t i = 0; i < n; ++i) {
        sum.x += polygon->points[i].x;
        sum.y += polygon->points[i].y;
    }
    polygon->centroid = HoPoint{sum.x / float(n), sum.y / float(n)};
    // Growing happens before closing, so the closing point below copies the grown first vertex.
    if (grow != 0) growPolygon(polygon, grow);
    // points has n + 1 slots, as allocated in addHotspot, so the last slot can repeat the first
    // and the loop can read points[i + 1] for the final edge.
    polygon->points[n] = polygon->points[0];
    polygon->area = 0;
    const HoPoint c = polygon->centroid;
    for (int32_t i = 0; i < n; ++i) {
        const HoPoint& a = polygon->points[i];
        const HoPoint& b = polygon->points[i + 1];
        // Each edge and the centroid form a triangle whose area is half the absolute cross
        // product. With c = (0,0), a = (2,0) and b = (0,2), the cross product is 4 and the area is
        // 2.
        const float cross = (a.x - c.x) * (b.y - c.y) - (b.x - c.x) * (a.y - c.y);
        polygon->triangleAreas[i] = std::fabs(cross) * 0.5f;
        polygon->area += polygon->triangleAreas[i];
    }
}

}  // namespace

// The scene's full name is built from its parent and base name. A scene without a given script
// gets one it owns. The name is then bound as a scene variable of the global script, and the scene
// joins scenes_, which findScene searches.
HoScene* HoWorld::newScene(const HoSceneSetup& setup, HoScript* script) {
    HoScene* scene = pools_->scenes.allocate();
    scene->world = this;
    scene->self = HoValue{HoValueType::scene, 0.0f, scene};
    scene->parent = setup.parent;
    scene->path = intern(setup.path);
    scene->baseName = intern(setup.baseName);
    scene->name = intern(sceneNameOf(setup.parent, setup.baseName));
    scene->kinds = classifyScene(setup);
    scene->district = districtOf(scene);
    if (script == nullptr) {
        scene->ownedScript = std::make_unique<HoScript>(runtime_.get(), scene->name);
        script = scene->ownedScript.get();
    }
    scene->script = script;
    // The back link lets the script find its owning scene and that scene's value.
    script->owner = scene;
    script->ownerValue = scene->self;
    declareSceneNames(scene);
    findVariable(runtime_->globalScript.get(), HO_KIND_SCENE, scene->name, &scene->self, nullptr,
                 true);
    scenes_.push_back(scene);
    return scene;
}

HoScene* HoWorld::createScene(const HoSceneSetup& setup) {
    // Returns null until the runtime exists, because newScene builds scripts and variables through
    // it.
    if (!runtime_) return nullptr;
    HoScene* scene = newScene(setup, nullptr);
    // substr(0, 12) on a shorter name yields the whole name, so short names simply do not match.
    if (setup.baseName.substr(0, 12) == "template_zz_") templateZzScenes_.push_back(scene);
    return scene;
}

HoScene* HoWorld::addScene(HoSymbol* name) {
    if (name == nullptr) return nullptr;
    const std::string_view base(name->name, size_t(name->length));
    // A name "intro" gives the path "data/intro", with the name itself as the base name.
    const std::string path = "data/" + std::string(base);
    return createScene(HoSceneSetup{path, base});
}

HoScene* HoWorld::findScene(const HoSymbol* name) const {
    // Compares symbol pointers, relying on interned names: equal text means the same symbol. The
    // search is linear and the first match wins.
    const auto found = std::find_if(scenes_.begin(), scenes_.end(),
                                    [name](const HoScene* scene) { return scene->name == name; });
    return found != scenes_.end() ? *found : nullptr;
}

HoScene* HoWorld::findScene(std::string_view name) const {
    // A name that was never interned can name no scene, so the search is skipped.
    const HoSymbol* symbol = findSymbol(name);
    return symbol != nullptr ? findScene(symbol) : nullptr;
}

// Each pointer is null when no scene of that name exists, so this must run after the scenes are
// created.
void HoWorld::recordSpecialScenes() {
    guiImagesScene_ = findScene("gui_images");
    hudScene_ = findScene("hud");
    overHudScene_ = findScene("over_hud");
    inventoryScene_ = findScene("inventory");
    particlesScene_ = findScene("particles");
}

HoElement* HoWorld::createElement(HoScene* scene, HoScene* source, HoSymbol* name) {
    if (scene == nullptr || scene->script == nullptr || name == nullptr) return nullptr;
    HoElement* element = pools_->elements.allocate();
    element->scene = scene;
    // An element without a source counts as coming from its own scene.
    element->sourceScene = source != nullptr ? source : scene;
    element->self = HoValue{HoValueType::element, 0.0f, element};
    element->name = name;
    HoSymbol* prefix = namePrefix(name);
    // Names without a prefix get the none value, which finishHotspots treats as not "ps".
    element->prefix = prefix != nullptr ? prefix->asValue : kNoneValue;
    scene->elements.push_back(element);
    // Names ending in _N also tell the element its array and index (noteArrayMember).
    findVariable(scene->script, HO_KIND_ELEMENT, name, &element->self, nullptr, true);
    if (prefix != nullptr) appendToPrefixAll(scene->script, element, prefix);
    return element;
}

HoGroup* HoWorld::createGroup(HoScene* scene, HoSymbol* name) {
    if (scene == nullptr || scene->script == nullptr || name == nullptr) return nullptr;
    HoGroup* group = pools_->groups.allocate();
    group->scene = scene;
    group->sceneValue = scene->self;
    group->name = name;
    HoSymbol* prefix = namePrefix(name);
    group->prefix = prefix != nullptr ? prefix->asValue : kNoneValue;
    group->self = HoValue{HoValueType::group, 0.0f, group};
    scene->groups.push_back(group);
    findVariable(scene->script, HO_KIND_GROUP, name, &group->self, nullptr, true);
    return group;
}

void HoWorld::addGroupMember(HoGroup* group, HoElement* element) {
    // The member is stored as the element's value. Nothing checks for repeats, so adding an
    // element twice lists it twice.
    if (group != nullptr && element != nullptr) group->members.push_back(element->self);
}

HoSceneSound* HoWorld::createSound(HoScene* scene, HoSymbol* name) {
    if (scene == nullptr || scene->script == nullptr || name == nullptr) return nullptr;
    HoSceneSound* sound = pools_->sounds.allocate();
    sound->scene = scene;
    sound->sceneValue = scene->self;
    sound->name = name;
    sound->self = HoValue{HoValueType::sound, 0.0f, sound};
    scene->sounds.push_back(sound);
    HoVariable* variable = nullptr;
    findVariable(scene->script, HO_KIND_SOUND, name, &sound->self, &variable, true);
    // Only a sound whose name is an array member remembers its array variable and index.
    if (name->arrayBase != nullptr && variable != nullptr) {
        sound->array = variable;
        sound->index = name->arrayIndex;
    }
    return sound;
}

HoTrack* HoWorld::createTrack(HoElement* element, float* target, int32_t capacity) {
    // capacity is the number of keys, and times and values each get that many slots. The track is
    // listed in the element's scene.
    if (element == nullptr || target == nullptr || capacity < 1) return nullptr;
    HoTrack* track = pools_->tracks.allocate();
    track->element = element;
    track->target = target;
    track->capacity = capacity;
    track->times = pools_->keyTimes.allocate(size_t(capacity));
    track->values = pools_->floats.allocate(size_t(capacity));
    element->scene->tracks.push_back(track);
    return track;
}

HoHotspot* HoWorld::addHotspot(HoElement* element, int32_t kind, int32_t pointCount) {
    // Returns null once the element already has kMaxHotspots polygons.
    if (element == nullptr || int32_t(element->hotspots.size()) >= HoElement::kMaxHotspots) {
        return nullptr;
    }
    // A count of 2 becomes 3, and 150 becomes 100. The extra allocated point is the closing copy
    // that finishPolygon writes.
    const int32_t n = std::clamp(pointCount, 3, 100);
    HoHotspot* polygon = pools_->hotspots.allocate();
    polygon->kind = kind;
    polygon->pointCount = n;
    polygon->points = pools_->points.allocate(size_t(n) + 1);
    polygon->triangleAreas = pools_->floats.allocate(size_t(n));
    element->hotspots.push_back(polygon);
    return polygon;
}

void HoWorld::finishHotspots(HoElement* element) {
    if (element == nullptr || element->hotspots.empty()) return;
    const bool particles = element->prefix.type == HoValueType::string &&
                           nameIs(static_cast<const HoSymbol*>(element->prefix.object), "ps");
    // Particle elements (prefix "ps") keep their exact outline, and all others grow by
    // hotspotSizeIncrement_.
    const float grow = particles ? 0.0f : hotspotSizeIncrement_;
    element->hotspotArea = 0;
    // The infinite starting bounds make the first point set the box. The centre is the middle of
    // the box around all grown points, so points spanning x = 10 to 30 give x = 20.
    HoPoint low{INFINITY, INFINITY}, high{-INFINITY, -INFINITY};
    for (HoHotspot* polygon : element->hotspots) {
        finishPolygon(polygon, grow);
        element->hotspotArea += polygon->area;
        for (int32_t i = 0; i < polygon->pointCount; ++i) {
            low = HoPoint{std::min(low.x, polygon->points[i].x), std::min(low.y, polygon->points[i].y)};
            high = HoPoint{std::max(high.x, polygon->points[i].x), std::max(high.y, polygon->points[i].y)};
        }
    }
    element->hotspotCentre = HoPoint{(low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f};
}
