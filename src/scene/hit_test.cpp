// Hit testing of elements: a scene point is carried into the element's own axes
// and tested against its hit polygons, or against its rectangle when it has none.
//
// An element's own axes turn with its absolute angle the same way its corners do
// (the scene update places the corner (w, 0) at c·w, −s·w from the top left), so
// the point is turned back by the inverse of that rotation; the hit shape then
// covers exactly the quad that is drawn.
#include "scene/hit_test.h"

#include "scene/scene_update.h"

namespace {

// The point relative to the element's position, in its unscaled-size axes:
// x along its width, y along its height.
HoPoint turnedBack(const HoElement* element, HoPoint point) {
    const float angle = numberOr(element->absAngle, 0);
    const float c = tableCos(angle);
    const float s = tableSin(angle);
    const float dx = point.x - numberOr(element->absX, 0);
    const float dy = point.y - numberOr(element->absY, 0);
    return HoPoint{dx * c - dy * s, dx * s + dy * c};
}

// A zero scale collapses the element to its position: every point maps to 0.
float unscaled(float distance, float scale) { return scale != 0.0f ? distance / scale : 0.0f; }

bool isPolygon(const HoHotspot* polygon) {
    return polygon != nullptr && polygon->points != nullptr && polygon->pointCount >= 3;
}

// The polygons are convex and wound so that a point inside lies on the
// non-negative side of every edge. The test is written so that a NaN (from an
// infinite scale or position) counts as outside.
bool insidePolygon(const HoHotspot& polygon, HoPoint local) {
    const int32_t n = polygon.pointCount;
    for (int32_t i = 0; i < n; ++i) {
        const HoPoint& a = polygon.points[i];
        const HoPoint& b = polygon.points[(i + 1) % n];
        const float side = (b.y - a.y) * (local.x - a.x) - (b.x - a.x) * (local.y - a.y);
        if (!(side >= 0.0f)) return false;
    }
    return true;
}

// Whether an offset from the element's top-left edge lies within its size. A
// mirrored element (negative scale) has a negative size and extends the other way.
bool withinSpan(float offset, float size) {
    return size >= 0.0f ? offset >= 0.0f && offset < size : offset <= 0.0f && offset > size;
}

bool insideRectangle(const HoElement* shape, HoPoint turned) {
    const float width = numberOr(shape->absW, 0);
    const float height = numberOr(shape->absH, 0);
    return withinSpan(shape->pivotX * width + turned.x, width) &&
           withinSpan(shape->pivotY * height + turned.y, height);
}

}  // namespace

bool hitShape(const HoElement* shape, HoPoint point) {
    if (shape == nullptr) return false;
    const HoPoint turned = turnedBack(shape, point);
    const HoPoint local{unscaled(turned.x, numberOr(shape->absSx, 0)),
                        unscaled(turned.y, numberOr(shape->absSy, 0))};
    bool hasPolygons = false;
    for (const HoHotspot* polygon : shape->hotspots) {
        if (!isPolygon(polygon)) continue;
        if (insidePolygon(*polygon, local)) return true;
        hasPolygons = true;
    }
    return !hasPolygons && insideRectangle(shape, turned);
}

bool hitTest(const HoElement* element, HoPoint point) {
    if (element == nullptr) return false;
    if (element->cropElement != nullptr && !hitShape(element->cropElement, point)) return false;
    const HoValue& hotspot = element->hotspot;
    const HoElement* shape = hotspot.type == HoValueType::element && hotspot.object != nullptr
                                 ? static_cast<const HoElement*>(hotspot.object)
                                 : element;
    return hitShape(shape, point);
}
