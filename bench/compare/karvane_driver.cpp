// Timing driver of bench/compare: answers one command per line on standard input, so that the
// node script can interleave this library's samples with those of the other renderers.
//
//   load PATH        reads and parses the file and keeps it; answers "ok ID WIDTH HEIGHT" (the
//                    document's size) or "error ..."
//   parse ID         one more quorDocCreate (and destroy) of document ID's text; answers its time
//                    in microseconds
//   draw ID WIDTH    clear + draw of document ID on its surface WIDTH wide (height from the
//                    document's aspect ratio; made when the width changes); answers the time in
//                    microseconds. The document stays, so every draw after the first is a
//                    steady-state draw (paths built)
//   unload           releases every document
//   quit
//
// "--font FILE" first registers a font for every generic family (text needs one).
// Run with "--loop PATH WIDTH SECONDS" it repeats clear + draw for that long instead (for a
// profiler) and prints the draws per second; with "--hash PATH WIDTH" it draws once and prints a
// hash of the pixels (to check that two builds draw the same).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "karvane_svg.h"

namespace {

double NowMicroseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

bool ReadFile(const char* path, std::string* text) {
    FILE* file = fopen(path, "rb");
    if (!file) return false;
    text->clear();
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0) text->append(chunk, n);
    fclose(file);
    return true;
}

struct Loaded {
    std::string text;
    uint32_t document = 0;
    uint32_t surface = 0;
    uint32_t surfaceWidth = 0;
    float width = 0.0f;
    float height = 0.0f;

    void Release() {
        if (surface) quorSurfaceDestroy(surface);
        if (document) quorDocDestroy(document);
        surface = 0;
        document = 0;
        surfaceWidth = 0;
    }

    // The surface for a width, created when the width changes; its height keeps the aspect ratio.
    bool SurfaceFor(uint32_t w) {
        if (surface && surfaceWidth == w) return true;
        if (surface) quorSurfaceDestroy(surface);
        uint32_t h = (uint32_t)(w * (height / width) + 0.5f);
        if (h < 1) h = 1;
        if (h > 4096) h = 4096;
        surface = quorSurfaceCreate(w, h);
        surfaceWidth = surface ? w : 0;
        return surface != 0;
    }

    double Draw() {
        double start = NowMicroseconds();
        quorSurfaceClear(surface, 1.0f, 1.0f, 1.0f, 1.0f);
        uint32_t result = quorDocDraw(document, surface, QUOR_RENDERING_QUALITY_BETTER);
        double elapsed = NowMicroseconds() - start;
        return result == QUOR_ERR_NONE ? elapsed : -1.0;
    }
};

bool Load(Loaded* loaded, const char* path) {
    loaded->Release();
    if (!ReadFile(path, &loaded->text)) return false;
    loaded->document = quorDocCreate(loaded->text.c_str());
    if (!loaded->document) return false;
    loaded->width = quorDocWidth(loaded->document);
    loaded->height = quorDocHeight(loaded->document);
    if (!(loaded->width > 0.0f) || !(loaded->height > 0.0f)) {
        loaded->width = 1.0f;
        loaded->height = 1.0f;
    }
    return true;
}

int Loop(const char* path, uint32_t width, double seconds) {
    Loaded loaded;
    if (!Load(&loaded, path) || !loaded.SurfaceFor(width)) {
        fprintf(stderr, "cannot load %s\n", path);
        return 1;
    }
    double end = NowMicroseconds() + seconds * 1e6;
    long draws = 0;
    double start = NowMicroseconds();
    while (NowMicroseconds() < end) {
        loaded.Draw();
        ++draws;
    }
    printf("%.1f draws/s\n", draws / ((NowMicroseconds() - start) / 1e6));
    loaded.Release();
    return 0;
}

int Hash(const char* path, uint32_t width) {
    Loaded loaded;
    if (!Load(&loaded, path) || !loaded.SurfaceFor(width) || loaded.Draw() < 0.0) {
        fprintf(stderr, "cannot draw %s\n", path);
        return 1;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(quorSurfacePixels(loaded.surface));
    size_t count = (size_t)quorSurfaceWidth(loaded.surface) * quorSurfaceHeight(loaded.surface) * 4;
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    printf("%016llx\n", (unsigned long long)hash);
    loaded.Release();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    quorInit(1920, 1080, 96.0f);
    std::string font;  // read in place by the library until quorDone
    if (argc >= 3 && !strcmp(argv[1], "--font")) {
        if (!ReadFile(argv[2], &font) ||
            quorResourceSet("font", font.data(), (uint32_t)font.size(), QUOR_RESOURCE_FONT, QUOR_FONT_HINT_ALL) != 0) {
            fprintf(stderr, "cannot register the font %s\n", argv[2]);
        }
        argc -= 2;
        argv += 2;
    }
    if (argc >= 5 && !strcmp(argv[1], "--loop")) {
        int code = Loop(argv[2], (uint32_t)atoi(argv[3]), atof(argv[4]));
        quorDone();
        return code;
    }
    if (argc >= 4 && !strcmp(argv[1], "--hash")) {
        int code = Hash(argv[2], (uint32_t)atoi(argv[3]));
        quorDone();
        return code;
    }
    std::vector<Loaded*> loaded;
    char line[4096];
    while (fgets(line, sizeof(line), stdin)) {
        size_t length = strlen(line);
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = 0;
        unsigned id = 0, width = 0;
        if (!strncmp(line, "load ", 5)) {
            Loaded* entry = new Loaded();
            if (Load(entry, line + 5)) {
                loaded.push_back(entry);
                printf("ok %u %g %g\n", (unsigned)(loaded.size() - 1), entry->width, entry->height);
            } else {
                printf("error %u\n", quorGetLastError());
                delete entry;
            }
        } else if (sscanf(line, "parse %u", &id) == 1 && id < loaded.size()) {
            double start = NowMicroseconds();
            uint32_t document = quorDocCreate(loaded[id]->text.c_str());
            double elapsed = NowMicroseconds() - start;
            if (document) quorDocDestroy(document);
            printf("%.3f\n", document ? elapsed : -1.0);
        } else if (sscanf(line, "draw %u %u", &id, &width) == 2 && id < loaded.size()) {
            printf("%.3f\n", loaded[id]->SurfaceFor(width) ? loaded[id]->Draw() : -1.0);
        } else if (!strcmp(line, "unload")) {
            for (Loaded* entry : loaded) {
                entry->Release();
                delete entry;
            }
            loaded.clear();
            printf("ok\n");
        } else if (!strcmp(line, "quit")) {
            break;
        } else {
            printf("error unknown command\n");
        }
        fflush(stdout);
    }
    for (Loaded* entry : loaded) {
        entry->Release();
        delete entry;
    }
    quorDone();
    return 0;
}
