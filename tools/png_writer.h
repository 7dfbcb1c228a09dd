// Writing screenshots: 32-bit pixels into an RGB PNG file.
#pragma once

#include <cstdint>
#include <string>

// Writes width × height pixels (0xAARRGGBB words, rows top to bottom) to `path`
// as an 8-bit RGB PNG. False with `error` set when the file cannot be written.
bool writePngFile(const std::string& path, const uint32_t* pixels, int32_t width, int32_t height,
                  std::string* error);
