// Writing a library surface as a PNG file, one row at a time.
#ifndef KARVANE_TOOLS_PNG_WRITER_H
#define KARVANE_TOOLS_PNG_WRITER_H

#include <stdint.h>
#include <stdio.h>

#include <string>

// Writes the surface's pixels (rows top-down, 0xAARRGGBB words with straight alpha) to file as
// an 8-bit RGBA PNG, reading them in place and converting one row at a time, so that no copy of
// the whole image is made. False with a one-line reason when writing fails.
bool WriteSurfacePng(FILE* file, const uint32_t* pixels, uint32_t width, uint32_t height, std::string* reason);

#endif
