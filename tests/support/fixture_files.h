// Reads a fixture file of the source tree whole (empty when it cannot be read).
#ifndef KARVANE_TESTS_SUPPORT_FIXTURE_FILES_H
#define KARVANE_TESTS_SUPPORT_FIXTURE_FILES_H

#include <stdio.h>

#include <string>

// `name` relative to tests/fixtures/.
inline std::string ReadFixtureFile(const std::string& name) {
    std::string path = std::string(KARVANE_SOURCE_DIR "/tests/fixtures/") + name;
    std::string text;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return text;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0) text.append(chunk, n);
    fclose(file);
    return text;
}

#endif  // KARVANE_TESTS_SUPPORT_FIXTURE_FILES_H
