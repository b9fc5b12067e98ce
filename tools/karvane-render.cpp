// karvane-render: renders an SVG document to a PNG image through the library's public C
// interface. `karvane-render --help` lists the options and the exit statuses.
#include <errno.h>
#include <math.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "karvane_svg.h"
#include "png_writer.h"
#include "render_fonts.h"
#include "render_input.h"
#include "render_options.h"

namespace {

const char* CodeName(uint32_t code) {
    static const char* const names[] = {"no error",         "not initialised",  "bad handle",
                                        "illegal argument", "out of memory",    "XML parse error",
                                        "invalid SVG",      "packing active",   "packing not active",
                                        "bad font data",    "generic error"};
    return code < sizeof(names) / sizeof(names[0]) ? names[code] : "unknown error";
}

void Say(const std::string& line) {
    fprintf(stderr, "karvane-render: %s\n", line.c_str());
}

// The calling thread's library log: collected after each call and printed to standard error.
class LibraryLog {
public:
    explicit LibraryLog(uint32_t mask) : buffer_(256 * 1024, '\0'), mask_(mask) {}

    uint32_t Start() { return quorLogBufferSet(buffer_.data(), (uint32_t)buffer_.size(), mask_); }

    // The lines written since the last call; the buffer is emptied.
    std::string Take() {
        uint32_t info[4] = {0, 0, 0, 0};
        quorLogBufferInfo(info);
        std::string text = buffer_.data();
        if (info[3] != 0 && !text.empty()) text += "(the library's log was full: later lines are lost)\n";
        quorLogBufferSet(buffer_.data(), (uint32_t)buffer_.size(), mask_);
        return text;
    }

    // Prints lines to standard error, with control characters (which documents may bring)
    // shown as '?'.
    void Print(const std::string& text) {
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            if (line.compare(0, 25, "[W] Missing font resource") == 0) missingFont_ = true;
            for (char& c : line) {
                if ((unsigned char)c < 0x20 && c != '\t') c = '?';
                if (c == 0x7F) c = '?';
            }
            fprintf(stderr, "%s\n", line.c_str());
            start = end + 1;
        }
    }

    void PrintPending() { Print(Take()); }

    bool MissingFont() const { return missingFont_; }

private:
    std::vector<char> buffer_;
    uint32_t mask_;
    bool missingFont_ = false;
};

// The text of the first "[E] " line, or empty.
std::string FirstError(const std::string& log) {
    size_t at = log.compare(0, 4, "[E] ") == 0 ? 0 : log.find("\n[E] ");
    if (at == std::string::npos) return std::string();
    if (at != 0) at++;
    size_t end = log.find('\n', at);
    return log.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4);
}

// "LINE:COLUMN" of a byte offset of text (columns count characters), or empty.
std::string XmlPosition(const std::string& log, const char* text) {
    size_t at = log.find("Error offset: ");
    if (at == std::string::npos) return std::string();
    long long offset = atoll(log.c_str() + at + strlen("Error offset: "));
    const size_t length = strlen(text);
    if (offset < 0) offset = 0;
    if ((unsigned long long)offset > length) offset = (long long)length;
    unsigned long line = 1;
    unsigned long column = 1;
    for (long long i = 0; i < offset; i++) {
        const unsigned char c = (unsigned char)text[i];
        if (c == '\n') {
            line++;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            column++;
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

std::string WithoutPrefix(const std::string& text, const char* prefix) {
    return text.compare(0, strlen(prefix), prefix) == 0 ? text.substr(strlen(prefix)) : text;
}

// Whether path can be created or overwritten, checked before the work starts.
bool CanWrite(const std::string& path, std::string* reason) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            *reason = strerror(EISDIR);
            return false;
        }
        if (access(path.c_str(), W_OK) != 0) {
            *reason = strerror(errno);
            return false;
        }
        return true;
    }
    if (errno != ENOENT) {
        *reason = strerror(errno);
        return false;
    }
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        *reason = strerror(errno);
        return false;
    }
    return true;
}

// A side in pixels from a document length; false when it is not a number or exceeds the
// largest surface (tested before the conversion, which is undefined for values out of range).
bool ToSide(double value, unsigned* side) {
    if (!(value >= 0.0) || value > (double)quorSurfaceMaxDimension()) return false;
    *side = value < 1.0 ? 1u : (unsigned)value;
    return true;
}

struct Run {
    RenderOptions options;
    std::string inputName;
    std::string outputName;
    FontRegistry fonts;  // destroyed after quorDone, which stops the reading of the fonts
};

// Registers the --font files, then the system's fonts. False (after saying why) when a
// --font file cannot be used.
bool RegisterFonts(Run* run, const char* text) {
    std::string reason;
    for (const FontOption& font : run->options.fonts) {
        if (!run->fonts.Add(font.path, font.hints, &reason)) {
            Say("font " + font.path + " " + (reason.compare(0, 3, "is ") == 0 || reason.compare(0, 4, "has ") == 0
                                                 ? reason
                                                 : "cannot be read: " + reason));
            return false;
        }
    }
    if (run->options.systemFonts && MayHoldText(text)) {
        // A system font that cannot be used is skipped: fontconfig may list stale files.
        for (const SystemFont& font : FindSystemFonts(DocumentFontFamilies(text))) {
            if (!run->fonts.Add(font.path, font.hints, &reason)) continue;
            if (run->options.info) {
                std::string families;
                for (unsigned bit = 0; bit < 13; bit++) {
                    if ((font.hints & (1u << bit)) == 0) continue;
                    families += std::string(families.empty() ? "" : ",") + kGenericFamilyNames[bit];
                }
                Say("system font " + font.path + (families.empty() ? "" : " for " + families));
            }
        }
    }
    return true;
}

// The image size from the options and the document's own size.
bool ImageSize(const RenderOptions& options, uint32_t document, unsigned* width, unsigned* height) {
    double docWidth = quorDocWidth(document);
    double docHeight = quorDocHeight(document);
    if (!(docWidth > 0.0) || !(docHeight > 0.0)) {
        // No absolute width or height: the viewBox gives the size in user units.
        float viewport[4] = {0, 0, 0, 0};
        if (quorDocViewportGet(document, viewport) == QUOR_ERR_NONE && viewport[2] > 0.0f && viewport[3] > 0.0f) {
            docWidth = viewport[2];
            docHeight = viewport[3];
        } else {
            docWidth = docHeight = 0.0;
        }
    }
    *width = options.width;
    *height = options.height;
    if (*width != 0 && *height != 0) return true;
    if (!(docWidth > 0.0) || !(docHeight > 0.0)) {
        Say("the document has no size (no width, height or viewBox): give --width and --height");
        return false;
    }
    const int limit = quorSurfaceMaxDimension();
    bool fits = true;
    if (*width == 0 && *height == 0) {
        const double zoom = options.zoom > 0.0 ? options.zoom : 1.0;
        fits = ToSide(ceil(docWidth * zoom), width) && ToSide(ceil(docHeight * zoom), height);
        if (!fits) {
            char line[256];
            snprintf(line, sizeof(line),
                     "the image would be %.0fx%.0f pixels, larger than the largest image (%d): give --width, "
                     "--height or a smaller --zoom",
                     ceil(docWidth * zoom), ceil(docHeight * zoom), limit);
            Say(line);
        }
    } else if (*height == 0) {
        fits = ToSide(floor(*width * (docHeight / docWidth) + 0.5), height);
        if (!fits) Say("the image would be more than " + std::to_string(limit) + " pixels high: give --height");
    } else {
        fits = ToSide(floor(*height * (docWidth / docHeight) + 0.5), width);
        if (!fits) Say("the image would be more than " + std::to_string(limit) + " pixels wide: give --width");
    }
    return fits;
}

bool WriteImage(const Run& run, uint32_t surface, unsigned width, unsigned height) {
    const uint32_t* pixels = static_cast<const uint32_t*>(quorSurfacePixels(surface));
    if (pixels == nullptr) {
        Say("cannot read the surface: " + std::string(CodeName(quorGetLastError())));
        return false;
    }
    const bool toStdout = run.options.output.empty() || run.options.output == "-";
    // A reader that goes away gives a write error with a reason, not a silent end.
    if (toStdout) signal(SIGPIPE, SIG_IGN);
    FILE* file = toStdout ? stdout : fopen(run.options.output.c_str(), "wb");
    if (file == nullptr) {
        Say("cannot write " + run.outputName + ": " + strerror(errno));
        return false;
    }
    std::string reason;
    bool ok = WriteSurfacePng(file, pixels, width, height, &reason);
    if (!toStdout) {
        struct stat info;
        const bool regular = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
        if (fclose(file) != 0 && ok) {
            reason = strerror(errno);
            ok = false;
        }
        // A half-written file is no image; devices and pipes stay.
        if (!ok && regular) unlink(run.options.output.c_str());
    }
    if (!ok) Say("cannot write " + run.outputName + ": " + reason);
    return ok;
}

int Render(Run* run) {
    const RenderOptions& options = run->options;
    std::string reason;
    if (!run->options.output.empty() && options.output != "-" && !CanWrite(options.output, &reason)) {
        Say("cannot write " + run->outputName + ": " + reason);
        return RENDER_NOTHING_WRITTEN;
    }
    std::vector<char> text;
    if (!ReadSvgText(options.input, &text, &reason)) {
        const bool described = reason.compare(0, 3, "is ") == 0 || reason.compare(0, 6, "holds ") == 0 ||
                               reason.compare(0, 9, "inflates ") == 0;
        Say(run->inputName + (described ? " " : ": ") + reason);
        return RENDER_NOTHING_WRITTEN;
    }

    // The screen size only sets the default viewport of documents; the image size is ours.
    uint32_t code = quorInit(1920, 1080, options.dpi);
    if (code != QUOR_ERR_NONE) {
        Say(std::string("the library cannot start: ") + CodeName(code));
        return RENDER_NOTHING_WRITTEN;
    }
    // Fonts are registered before the first per-thread call (the log buffer below), which
    // freezes the registry.
    if (!RegisterFonts(run, text.data())) return RENDER_NOTHING_WRITTEN;

    uint32_t mask = QUOR_LOG_ERROR | (options.quiet ? 0u : (uint32_t)QUOR_LOG_WARNING) |
                    (options.info ? (uint32_t)QUOR_LOG_INFO : 0u);
    LibraryLog log(mask);
    code = log.Start();
    if (code != QUOR_ERR_NONE) {
        Say(std::string("the library cannot start: ") + CodeName(code));
        return RENDER_NOTHING_WRITTEN;
    }

    uint32_t document = quorDocCreate(text.data());
    if (document == 0) {
        code = quorGetLastError();
        const std::string lines = log.Take();
        const std::string error = WithoutPrefix(FirstError(lines), "xml parsing: ");
        if (code == QUOR_ERR_XML_PARSE) {
            const std::string position = XmlPosition(lines, text.data());
            Say(run->inputName + (position.empty() ? "" : ":" + position) +
                ": not well-formed XML: " + (error.empty() ? "parse error" : error));
        } else if (code == QUOR_ERR_INVALID_SVG) {
            Say(run->inputName + ": not an SVG document" + (error.empty() ? "" : ": " + error));
        } else {
            Say(run->inputName + ": cannot be read as a document: " + CodeName(code));
        }
        return RENDER_NOTHING_WRITTEN;
    }
    std::vector<char>().swap(text);  // the library keeps its own copy
    log.PrintPending();

    // The document's missing width or height is no fault here: the viewBox stands in.
    LibraryLog sizing(QUOR_LOG_ERROR);
    sizing.Start();
    unsigned width = 0;
    unsigned height = 0;
    const bool sized = ImageSize(options, document, &width, &height);
    sizing.PrintPending();
    log.Start();
    if (!sized) return RENDER_NOTHING_WRITTEN;

    const uint32_t surface = quorSurfaceCreate(width, height);
    if (surface == 0) {
        Say("cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
            " image: " + CodeName(quorGetLastError()));
        return RENDER_NOTHING_WRITTEN;
    }
    code = quorSurfaceClear(surface, options.background[0], options.background[1], options.background[2],
                            options.background[3]);
    if (code != QUOR_ERR_NONE) {
        log.PrintPending();
        Say(std::string("cannot clear the image: ") + CodeName(code));
        return RENDER_NOTHING_WRITTEN;
    }
    const uint32_t drawCode = quorDocDraw(document, surface, options.quality);
    log.PrintPending();
    quorDocDestroy(document);

    // The library keeps what it drew before an element in error (6) or a work limit or lack
    // of memory (4): that image is written.
    const bool drew = drawCode == QUOR_ERR_NONE || drawCode == QUOR_ERR_OUT_OF_MEMORY ||
                      drawCode == QUOR_ERR_INVALID_SVG;
    if (!drew) {
        Say(std::string("drawing failed: ") + CodeName(drawCode) + " (" + std::to_string(drawCode) + ")");
        return RENDER_NOTHING_WRITTEN;
    }
    if (drawCode != QUOR_ERR_NONE) {
        Say(std::string("the draw stopped early: ") + CodeName(drawCode) + " (" + std::to_string(drawCode) +
            "); the image holds what was drawn before");
    }
    if (log.MissingFont()) {
        Say(options.systemFonts ? "text was left out: no installed font serves its font-family (install one, or "
                                  "give --font FILE[:FAMILIES])"
                                : "text was left out: no --font serves its font-family (system fonts are off)");
    }
    if (!WriteImage(*run, surface, width, height)) return RENDER_NOTHING_WRITTEN;
    return drawCode == QUOR_ERR_NONE ? RENDER_COMPLETE : RENDER_PARTIAL;
}

}  // namespace

int main(int argc, char** argv) {
    Run run;
    switch (ParseRenderArguments(argc, argv, &run.options)) {
        case PARSE_EXIT_OK:
            return fflush(stdout) == 0 ? RENDER_COMPLETE : RENDER_NOTHING_WRITTEN;
        case PARSE_EXIT_USAGE:
            return RENDER_USAGE;
        case PARSE_RUN:
            break;
    }
    const RenderOptions& options = run.options;
    const bool toStdout = options.output.empty() || options.output == "-";
    if (options.output.empty() && isatty(1)) {
        Say("no output file, and standard output is a terminal: give -o FILE or OUTPUT (see --help)");
        return RENDER_USAGE;
    }
    run.inputName = options.input == "-" ? "standard input" : options.input;
    run.outputName = toStdout ? "standard output" : options.output;
    const int status = Render(&run);
    quorDone();
    return status;
}
