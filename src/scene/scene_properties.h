// The script-visible properties of elements, groups, scene sounds and items, and how
// their values print.
#pragma once

#include "scene/element.h"
#include "scene/item.h"

// The storage of property `name` of the object, or null when it has none. A
// write (`forWriting`) to a read-only property gives null and sets *readOnly, so
// that the script layer reports "Invalid reference". Truth-valued properties
// (is_visible, ...) give the shared constant 1 or 0, never storage.
//
// Elements: a name that is not built in is a custom property, created on a
// write; every write that finds storage marks the element modified. Groups and
// sounds have only their built-in properties: writing any other name counts as
// read-only too.
HoValue* elementMember(HoElement* element, const HoSymbol* name, bool forWriting, bool* readOnly);
HoValue* groupMember(HoGroup* group, const HoSymbol* name, bool forWriting, bool* readOnly);
HoValue* soundMember(HoSceneSound* sound, const HoSymbol* name, bool forWriting, bool* readOnly);
// Items: count and used_count are read-only; other names are custom properties.
HoValue* itemMember(HoItem* item, const HoSymbol* name, bool forWriting, bool* readOnly);

// Installs the printers of element ("$scene:element"), group ("~name") and sound
// ("*scene:sound") and item ("^name") values.
void registerScenePrinters();
