// Command line of karvane-render: the options, their parsing and the help text.
#ifndef KARVANE_TOOLS_RENDER_OPTIONS_H
#define KARVANE_TOOLS_RENDER_OPTIONS_H

#include <string>
#include <vector>

// Exit statuses of the tool.
enum RenderStatus {
    RENDER_COMPLETE = 0,      // the image was written and the whole document was drawn
    RENDER_NOTHING_WRITTEN = 1,  // input, document, size, output or library failure: no image
    RENDER_USAGE = 2,         // the command line is wrong: no image
    RENDER_PARTIAL = 3        // the image was written, but the draw stopped early
};

struct FontOption {
    std::string path;
    unsigned hints = 0;  // QuorFontHint bits
};

struct RenderOptions {
    std::string input;   // "-" for standard input
    std::string output;  // "-" for standard output; empty: standard output unless it is a terminal
    unsigned width = 0;  // 0: from the document
    unsigned height = 0;
    double zoom = 0.0;   // 0: not given
    unsigned quality = 2;
    float background[4] = {0, 0, 0, 0};
    float dpi = 96.0f;
    bool systemFonts = true;
    bool quiet = false;
    bool info = false;
    std::vector<FontOption> fonts;
};

enum ParseResult { PARSE_RUN, PARSE_EXIT_OK, PARSE_EXIT_USAGE };

// Parses argv into options. --help and --version print to standard output and give
// PARSE_EXIT_OK; a mistake prints one line to standard error and gives PARSE_EXIT_USAGE.
ParseResult ParseRenderArguments(int argc, char** argv, RenderOptions* options);

// The generic family names of the font hints, in bit order (bit 0 is serif).
extern const char* const kGenericFamilyNames[13];

#endif
