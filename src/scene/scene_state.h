// The saved state of one scene: what play changed in its elements and groups,
// its script state, its step count and the scene open in its own slot.
//
// A record holds changes against the game start only (an element that a script
// hid stores "visibility changed", not its visibility), so it applies over a
// freshly loaded world. One routine reads and writes each record, so the
// layouts cannot drift apart. Reading collects a whole element or group record
// before it stores anything, and stores nothing while the stream's reading flag
// is clear: a loader can walk a whole saved game once to check it and only then
// walk it again to apply it.
#pragma once

class HoSaveStream;
struct HoScene;

// The scene record, in both directions. False as soon as a primitive fails; a
// record read only partly may have stored its first parts (with the reading
// flag set).
[[nodiscard]] bool serializeSceneState(HoScene* scene, HoSaveStream* stream);

// The element records of the scene, ended by a null symbol. Writing covers the
// modified elements, skipping (and clearing the modified flag of) one whose
// record would be empty; reading stores each record in the element of its
// name, reading and dropping one whose element no longer exists.
[[nodiscard]] bool serializeElementStates(HoScene* scene, HoSaveStream* stream);
// The group records (each a name and a property list), ended by a null symbol.
[[nodiscard]] bool serializeGroupStates(HoScene* scene, HoSaveStream* stream);
