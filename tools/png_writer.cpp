#include "png_writer.h"

#include <errno.h>
#include <png.h>
#include <string.h>

#include <vector>

namespace {

struct WriteState {
    char message[256];
};

void OnPngError(png_structp png, png_const_charp message) {
    WriteState* state = static_cast<WriteState*>(png_get_error_ptr(png));
    // The write callbacks fail on a full disk or a closed pipe: errno says which.
    snprintf(state->message, sizeof(state->message), "%s%s%s", message ? message : "libpng error",
             errno != 0 ? ": " : "", errno != 0 ? strerror(errno) : "");
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

}  // namespace

bool WriteSurfacePng(FILE* file, const uint32_t* pixels, uint32_t width, uint32_t height, std::string* reason) {
    WriteState state;
    state.message[0] = '\0';
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, &info);
        *reason = "out of memory";
        return false;
    }
    // Made before the jump point, so that a libpng error jumping back skips no destructor.
    std::vector<png_byte> row((size_t)width * 4u);
    errno = 0;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *reason = state.message;
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; y++) {
        const uint32_t* source = pixels + (size_t)y * width;
        png_byte* out = row.data();
        // Red and blue change places: the words hold A, R, G, B from the high byte down.
        for (uint32_t x = 0; x < width; x++) {
            const uint32_t p = source[x];
            out[0] = (png_byte)(p >> 16);
            out[1] = (png_byte)(p >> 8);
            out[2] = (png_byte)p;
            out[3] = (png_byte)(p >> 24);
            out += 4;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (fflush(file) != 0 || ferror(file)) {
        *reason = strerror(errno);
        return false;
    }
    return true;
}
