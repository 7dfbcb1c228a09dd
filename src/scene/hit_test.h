// Hit testing of elements: whether a point of the element's scene lies on its
// hit shape (its hit polygons, or its rectangle without any), within its crop
// element.
#pragma once

#include "scene/element.h"

// True when `point` (scene coordinates) hits the element: inside its crop
// element's shape first when it has one, then inside the shape of the element its
// hotspot value names, or else its own.
bool hitTest(const HoElement* element, HoPoint point);
// The shape test alone (no crop element): `shape` is the element whose polygons
// or rectangle are tested.
bool hitShape(const HoElement* shape, HoPoint point);
