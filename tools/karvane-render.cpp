// karvane-render: renders an SVG file to a PNG through the library's public C interface.
//
//   karvane-render input.svg output.png [--width N] [--height N] [--quality 0|1|2]
//                  [--background RRGGBB[AA]] [--dpi D] [--font FILE[:family,family...]]... [--log]
#include <png.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "karvane_svg.h"

namespace {

struct Options {
    const char* input = nullptr;
    const char* output = nullptr;
    unsigned width = 0;
    unsigned height = 0;
    unsigned quality = 2;
    float background[4] = {0, 0, 0, 0};
    float dpi = 96.0f;
    bool printLog = false;
    std::vector<std::string> fonts;  // FILE[:families]
};

const char* ErrorName(unsigned code) {
    static const char* const names[] = {"no error",         "not initialised",  "bad handle",
                                        "illegal argument", "out of memory",    "XML parse error",
                                        "invalid SVG",      "packing active",   "packing not active",
                                        "bad font data",    "generic error"};
    return code < sizeof(names) / sizeof(names[0]) ? names[code] : "unknown error";
}

std::vector<char> logBuffer(64 * 1024, '\0');
bool logRequested = false;

void PrintLog() {
    if (logRequested && logBuffer[0] != '\0') fputs(logBuffer.data(), stderr);
}

[[noreturn]] void Fail(const char* what, unsigned code) {
    PrintLog();
    fprintf(stderr, "karvane-render: %s failed: %s (%u)\n", what, ErrorName(code), code);
    quorDone();
    exit(1);
}

// A side in pixels from a document size; false when it is not a number or would not fit a
// surface (checked before the conversion, which is undefined for out-of-range values).
bool ToSide(double value, unsigned* side) {
    if (!(value >= 0.0) || value > (double)quorSurfaceMaxDimension()) return false;
    *side = (unsigned)value;
    return true;
}

[[noreturn]] void Usage(const char* message) {
    if (message) fprintf(stderr, "karvane-render: %s\n", message);
    fprintf(stderr,
            "usage: karvane-render input.svg output.png [--width N] [--height N] [--quality 0|1|2]\n"
            "       [--background RRGGBB[AA]] [--dpi D] [--font FILE[:family,...]]... [--log]\n"
            "families: serif sans-serif monospace cursive fantasy system-ui ui-serif ui-sans-serif\n"
            "          ui-monospace ui-rounded emoji math fangsong\n");
    exit(2);
}

bool ReadFile(const char* path, std::vector<char>* out) {
    FILE* file = fopen(path, "rb");
    if (!file) return false;
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0) out->insert(out->end(), chunk, chunk + n);
    bool ok = !ferror(file);
    fclose(file);
    return ok;
}

unsigned ParseUnsigned(const char* text, const char* option) {
    char* end = nullptr;
    unsigned long value = strtoul(text, &end, 10);
    if (!end || *end != '\0' || value == 0 || value > 1000000) Usage((std::string("bad value for ") + option).c_str());
    return (unsigned)value;
}

void ParseColor(const char* text, float out[4]) {
    if (*text == '#') text++;
    size_t length = strlen(text);
    if (length != 6 && length != 8) Usage("background must be RRGGBB or RRGGBBAA");
    for (size_t i = 0; i < length; i++)
        if (!strchr("0123456789abcdefABCDEF", text[i])) Usage("background must be hexadecimal");
    unsigned long value = strtoul(text, nullptr, 16);
    if (length == 6) value = (value << 8) | 0xFF;
    for (int i = 0; i < 4; i++) out[i] = (float)((value >> (24 - 8 * i)) & 0xFF) / 255.0f;
}

unsigned FamilyHints(const std::string& list) {
    static const char* const families[] = {"serif",         "sans-serif",   "monospace", "cursive", "fantasy",
                                           "system-ui",     "ui-serif",     "ui-sans-serif",
                                           "ui-monospace",  "ui-rounded",   "emoji",     "math",    "fangsong"};
    unsigned hints = 0;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        bool found = false;
        for (unsigned i = 0; i < sizeof(families) / sizeof(families[0]); i++) {
            if (name == families[i]) {
                hints |= 1u << i;
                found = true;
            }
        }
        if (!found && !name.empty()) Usage(("unknown font family hint: " + name).c_str());
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return hints;
}

Options ParseArguments(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) Usage((std::string("missing value for ") + name).c_str());
            return argv[++i];
        };
        if (!strcmp(arg, "--width")) {
            options.width = ParseUnsigned(value(arg), arg);
        } else if (!strcmp(arg, "--height")) {
            options.height = ParseUnsigned(value(arg), arg);
        } else if (!strcmp(arg, "--quality")) {
            const char* q = value(arg);
            if (strlen(q) != 1 || q[0] < '0' || q[0] > '2') Usage("quality must be 0, 1 or 2");
            options.quality = (unsigned)(q[0] - '0');
        } else if (!strcmp(arg, "--background")) {
            ParseColor(value(arg), options.background);
        } else if (!strcmp(arg, "--dpi")) {
            char* end = nullptr;
            options.dpi = strtof(value(arg), &end);
            if (!end || *end != '\0' || !(options.dpi > 0.0f)) Usage("dpi must be a positive number");
        } else if (!strcmp(arg, "--font")) {
            options.fonts.push_back(value(arg));
        } else if (!strcmp(arg, "--log")) {
            options.printLog = true;
        } else if (!strcmp(arg, "--help") || !strcmp(arg, "-h")) {
            Usage(nullptr);
        } else if (arg[0] == '-' && arg[1] == '-') {
            Usage((std::string("unknown option ") + arg).c_str());
        } else if (!options.input) {
            options.input = arg;
        } else if (!options.output) {
            options.output = arg;
        } else {
            Usage("too many arguments");
        }
    }
    if (!options.input || !options.output) Usage("an input SVG and an output PNG are needed");
    return options;
}

bool WritePng(const char* path, const std::vector<uint32_t>& argb, unsigned width, unsigned height) {
    FILE* file = fopen(path, "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return false;
    }
    // Made before the jump point, so that a libpng error jumping back skips no destructor.
    std::vector<png_byte> row(width * 4u);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (unsigned y = 0; y < height; y++) {
        for (unsigned x = 0; x < width; x++) {
            uint32_t p = argb[(size_t)y * width + x];  // 0xAARRGGBB, straight alpha
            row[x * 4 + 0] = (png_byte)(p >> 16);
            row[x * 4 + 1] = (png_byte)(p >> 8);
            row[x * 4 + 2] = (png_byte)p;
            row[x * 4 + 3] = (png_byte)(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options = ParseArguments(argc, argv);
    logRequested = options.printLog;

    std::vector<char> text;
    if (!ReadFile(options.input, &text)) {
        fprintf(stderr, "karvane-render: cannot read %s\n", options.input);
        return 1;
    }
    text.push_back('\0');

    // The screen size only sets the default document viewport; the output size is ours.
    unsigned code = quorInit(1920, 1080, options.dpi);
    if (code) Fail("quorInit", code);

    std::vector<std::vector<char>> fontData(options.fonts.size());  // kept until quorDone
    for (size_t i = 0; i < options.fonts.size(); i++) {
        const std::string& fontOption = options.fonts[i];
        size_t colon = fontOption.find(':');
        std::string path = fontOption.substr(0, colon);
        unsigned hints = colon == std::string::npos ? 0 : FamilyHints(fontOption.substr(colon + 1));
        if (!ReadFile(path.c_str(), &fontData[i]) || fontData[i].empty()) {
            fprintf(stderr, "karvane-render: cannot read font %s\n", path.c_str());
            quorDone();
            return 1;
        }
        code = quorResourceSet(path.c_str(), fontData[i].data(), (unsigned)fontData[i].size(), QUOR_RESOURCE_FONT,
                               hints);
        if (code) Fail(("quorResourceSet of " + path).c_str(), code);
    }

    if (options.printLog) {
        code = quorLogBufferSet(logBuffer.data(), (unsigned)logBuffer.size(),
                                QUOR_LOG_ERROR | QUOR_LOG_WARNING | QUOR_LOG_INFO);
        if (code) Fail("quorLogBufferSet", code);
    }

    unsigned document = quorDocCreate(text.data());
    if (!document) Fail("quorDocCreate", quorGetLastError());

    float docWidth = quorDocWidth(document);
    float docHeight = quorDocHeight(document);
    if (!(docWidth > 0.0f) || !(docHeight > 0.0f)) {
        float viewport[4];
        code = quorDocViewportGet(document, viewport);
        if (code) Fail("quorDocViewportGet", code);
        docWidth = viewport[2];
        docHeight = viewport[3];
    }
    unsigned width = options.width;
    unsigned height = options.height;
    bool fits = true;
    if (!width && !height) {
        if (!(docWidth >= 1.0f) || !(docHeight >= 1.0f)) Fail("sizing the output (give --width or --height)", 6);
        fits = ToSide(docWidth + 0.999f, &width) && ToSide(docHeight + 0.999f, &height);
    } else if (!height || !width) {
        if (!(docWidth > 0.0f) || !(docHeight > 0.0f)) Fail("sizing the output (give both --width and --height)", 6);
        double aspect = (double)docHeight / (double)docWidth;
        if (!height) fits = ToSide(width * aspect + 0.5, &height);
        if (!width) fits = ToSide(height / aspect + 0.5, &width);
        if (!width) width = 1;
        if (!height) height = 1;
    }
    if (!fits || width > (unsigned)quorSurfaceMaxDimension() || height > (unsigned)quorSurfaceMaxDimension()) {
        if (fits) {
            fprintf(stderr, "karvane-render: %ux%u is larger than the largest surface (%d)\n", width, height,
                    quorSurfaceMaxDimension());
        } else {
            fprintf(stderr, "karvane-render: the document is larger than the largest surface (%d)\n",
                    quorSurfaceMaxDimension());
        }
        quorDone();
        return 1;
    }

    unsigned surface = quorSurfaceCreate(width, height);
    if (!surface) Fail("quorSurfaceCreate", quorGetLastError());
    code = quorSurfaceClear(surface, options.background[0], options.background[1], options.background[2],
                            options.background[3]);
    if (code) Fail("quorSurfaceClear", code);
    code = quorDocDraw(document, surface, options.quality);
    if (code) Fail("quorDocDraw", code);

    std::vector<uint32_t> pixels((size_t)width * height);
    code = quorSurfaceCopy(surface, pixels.data(), 0, 0);
    if (code) Fail("quorSurfaceCopy", code);

    PrintLog();
    quorDone();
    if (!WritePng(options.output, pixels, width, height)) {
        fprintf(stderr, "karvane-render: cannot write %s\n", options.output);
        return 1;
    }
    return 0;
}
