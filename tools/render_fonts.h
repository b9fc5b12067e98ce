// Fonts of karvane-render: the families a document names, the system's fonts for them (found
// with fontconfig) and their registration with the library.
#ifndef KARVANE_TOOLS_RENDER_FONTS_H
#define KARVANE_TOOLS_RENDER_FONTS_H

#include <memory>
#include <string>
#include <vector>

#include "render_input.h"

// The font-family names of a document's attributes, style attributes and style sheets, in order
// of appearance, without generic names and duplicates (compared without case), at most 32.
std::vector<std::string> DocumentFontFamilies(const char* text);

// Whether the text may hold a text element (with or without a namespace prefix); false only
// when it surely holds none, so that no fonts need to be found.
bool MayHoldText(const char* text);

struct SystemFont {
    std::string path;
    unsigned hints = 0;  // the generic families it is the system's default face of
};

// Asks fontconfig for the default faces of serif, sans-serif, monospace, cursive and fantasy,
// then for the regular, bold, italic and bold italic faces of each named family that is
// installed. Only scalable faces that are the first of their file are taken (the library reads
// the first face of a collection). Empty when fontconfig cannot start.
std::vector<SystemFont> FindSystemFonts(const std::vector<std::string>& families);

// Font files mapped into memory and registered with quorResourceSet; the mappings stay until
// the registry is destroyed, which must come after quorDone.
class FontRegistry {
public:
    // Maps and registers a font file with the given hints; a file already registered gets the
    // union of both hints. False with a one-line reason when the file cannot be used.
    bool Add(const std::string& path, unsigned hints, std::string* reason);

private:
    struct Entry {
        std::string path;
        unsigned hints;
        std::unique_ptr<MappedFile> file;
    };
    std::vector<Entry> entries_;
};

#endif
