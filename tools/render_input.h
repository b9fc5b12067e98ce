// Reading karvane-render's input document and its font files.
#ifndef KARVANE_TOOLS_RENDER_INPUT_H
#define KARVANE_TOOLS_RENDER_INPUT_H

#include <stddef.h>

#include <string>
#include <vector>

// Reads the SVG text of path ("-": standard input) into text, NUL-terminated, inflating gzip
// data (.svgz). On failure returns false with a one-line reason (without the tool's name).
bool ReadSvgText(const std::string& path, std::vector<char>* text, std::string* reason);

// A read-only mapping of a whole file; unmapped by its destructor.
class MappedFile {
public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();
    // False with a reason (strerror, or "is empty") when the file cannot be mapped.
    bool Open(const std::string& path, std::string* reason);
    const void* Data() const { return data_; }
    size_t Size() const { return size_; }

private:
    void* data_ = nullptr;
    size_t size_ = 0;
};

#endif
