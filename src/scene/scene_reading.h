// The pieces of the scene readers shared by the .scene reader and the loader:
// content text files, lines, words and image references.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class HoConfiguration;
class HoTextFile;
class HoWorld;
struct HoElement;
struct HoScene;

// Reads the content text file `path` whole through the text-file reader, so a
// byte-order mark is dropped and UTF-16 becomes UTF-8. False when it cannot be
// had; a file that is there but cannot be read is also reported to `world` as a
// content fault, while a missing one is left to the caller to judge.
bool readContentText(HoWorld& world, const std::string& path, HoTextFile* file);
// The configuration `path` of the world's resources, acquired; as above, a file
// that is there but cannot be read is reported, a missing one leaves it empty.
HoConfiguration* readContentConfiguration(HoWorld& world, const std::string& path);

// The next line of `text` from `*position` (which moves past its end: "\r",
// "\n" or "\r\n"). False at the end, and for a last line without an end.
bool nextSceneLine(std::string_view text, size_t* position, std::string_view* line);

// The next word of `*rest` (which moves past it): characters up to 0x20
// separate words; a word beginning with a double or single quote runs to the
// matching quote, spaces included, and keeps its quotes. False when none is left.
bool nextSceneWord(std::string_view* rest, std::string_view* word);

// Applies an image reference (image name, blend mode, frames per second, first
// frame, pause, frame width and height as fractions) to the element; words not
// given keep their values, and without an image name nothing changes. A name
// without "/" is taken from `definingScene`'s folder.
void applyImageReference(HoElement* element, const HoScene* definingScene, std::string_view value);
