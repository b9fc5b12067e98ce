/*
 * Turns the command line into a RenderOptions and tells the caller whether to run, to exit
 * successfully or to exit with a usage error. ParseRenderArguments walks the arguments once and
 * passes values to small parsers, which print their own message and return false on bad input.
 * Rules that involve several arguments, such as the number of files or zoom against width and
 * height, are checked after the loop, so options may come in any order. The table of generic
 * family names is also used by the font search.
 */
#include "render_options.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include "karvane_svg.h"

// The order matters: a name's index is its hint bit, and FindSystemFonts takes the first five as
// the families to ask fontconfig about. Names must be lower case without blanks, since they are
// compared with keys in that form.
const char* const kGenericFamilyNames[13] = {"serif",    "sans-serif", "monospace",     "cursive",      "fantasy",
                                             "system-ui", "ui-serif",  "ui-sans-serif", "ui-monospace", "ui-rounded",
                                             "emoji",    "math",       "fangsong"};

namespace {

// The size limit and the family names are written out here, whereas ParseSide asks the library for
// the limit and ParseFamilies reads the table. A change to either has to be repeated in this text.
const char kHelp[] =
    "usage: karvane-render [options] INPUT [OUTPUT]\n"
    "Renders an SVG document to a PNG image.\n"
    "\n"
    "  INPUT                 SVG file (gzip-compressed .svgz too); - reads standard input\n"
    "  OUTPUT, -o, --output FILE\n"
    "                        PNG file; - (or no output) writes standard output\n"
    "  -w, --width N         image width in pixels, 1 to 4096\n"
    "  -h, --height N        image height in pixels, 1 to 4096; with only one of the two,\n"
    "                        the other follows the document's aspect ratio\n"
    "  -z, --zoom F          scale the document's own size by F (not with -w or -h)\n"
    "  -b, --background C    RRGGBB or RRGGBBAA (hexadecimal, # optional), white, black or\n"
    "                        none (the default: transparent)\n"
    "      --quality Q       0 no anti-aliasing, 1 faster, 2 better (default)\n"
    "      --dpi D           resolution for absolute units and font sizes (default 96)\n"
    "      --font FILE[:FAMILIES]\n"
    "                        register a font file before the system's fonts; FAMILIES is a\n"
    "                        comma-separated list of the generic families it serves: serif\n"
    "                        sans-serif monospace cursive fantasy system-ui ui-serif\n"
    "                        ui-sans-serif ui-monospace ui-rounded emoji math fangsong.\n"
    "                        Without FAMILIES it serves only its own family name.\n"
    "      --no-system-fonts do not ask fontconfig for the system's fonts\n"
    "      --quiet           print only errors, no warnings\n"
    "      --log             also print the library's information lines\n"
    "      --help            print this help and exit\n"
    "      --version         print the library's version and exit\n"
    "\n"
    "Unless --no-system-fonts is given, the default fonts of serif, sans-serif, monospace,\n"
    "cursive and fantasy, and the installed fonts of every family the document names, are\n"
    "found with fontconfig. Text no registered font serves is left out, with a warning.\n"
    "The library's error and warning lines are printed to standard error.\n"
    "\n"
    "Exit status:\n"
    "  0  the image was written and the whole document was drawn\n"
    "  1  nothing was written: the input, the document, its size, the output or the library failed\n"
    "  2  nothing was written: the command line is wrong\n"
    "  3  the image was written, but the draw stopped early at an element in error, a work\n"
    "     limit or a lack of memory: it holds everything drawn before that point\n";

// The format must be a literal with exactly one %s. Text from the command line belongs in detail,
// where a percent sign in it does no harm.
void UsageError(const char* format, const char* detail) {
    fprintf(stderr, "karvane-render: ");
    fprintf(stderr, format, detail);
    fprintf(stderr, " (see --help)\n");
}

// A whole number of pixels, 1 to the largest surface side.
bool ParseSide(const char* text, const char* option, unsigned* out) {
    const long limit = quorSurfaceMaxDimension();
    char* end = nullptr;
    errno = 0;
    long value = strtol(text, &end, 10);
    // Each test catches a different input: end == text an empty or non-numeric one, *end trailing
    // characters as in "100px", and errno a number too large for long. The last is why errno is
    // cleared first, as strtol leaves it alone on success.
    if (end == text || *end != '\0' || errno != 0 || value < 1 || value > limit) {
        fprintf(stderr, "karvane-render: %s must be a whole number from 1 to %ld, not '%s'\n", option, limit, text);
        return false;
    }
    *out = (unsigned)value;
    return true;
}

bool ParsePositive(const char* text, const char* option, double* out) {
    char* end = nullptr;
    double value = strtod(text, &end);
    // Written as !(value > 0.0) so that NaN is refused too, since any comparison with NaN is
    // false. isfinite turns away "inf" and numbers that overflow, such as 1e999.
    if (end == text || *end != '\0' || !(value > 0.0) || !isfinite(value)) {
        fprintf(stderr, "karvane-render: %s must be a positive number, not '%s'\n", option, text);
        return false;
    }
    *out = value;
    return true;
}

// Fills out with red, green, blue and alpha, each from 0 to 1. On bad input it prints a message
// and leaves out unchanged.
bool ParseColor(const char* text, float out[4]) {
    static const struct {
        const char* name;
        unsigned long rgba;
    } kNames[] = {{"white", 0xFFFFFFFFul}, {"black", 0x000000FFul}, {"none", 0}, {"transparent", 0}};
    for (const auto& entry : kNames) {
        // Names are tried before digits and without regard to case, so "White" works as well.
        if (strcasecmp(text, entry.name) == 0) {
            for (int i = 0; i < 4; i++) out[i] = (float)((entry.rgba >> (24 - 8 * i)) & 0xFF) / 255.0f;
            return true;
        }
    }
    const char* hex = *text == '#' ? text + 1 : text;
    size_t length = strlen(hex);
    bool ok = length == 6 || length == 8;
    // The digits are checked one by one because strtoul alone would also accept a sign, leading
    // blanks or a "0x" prefix.
    for (size_t i = 0; ok && i < length; i++) ok = strchr("0123456789abcdefABCDEF", hex[i]) != nullptr;
    if (!ok) {
        fprintf(stderr, "karvane-render: --background must be RRGGBB, RRGGBBAA, white, black or none, not '%s'\n",
                text);
        return false;
    }
    unsigned long value = strtoul(hex, nullptr, 16);
    // Six digits carry no alpha, so an opaque one is appended: FF8000 becomes FF8000FF.
    if (length == 6) value = (value << 8) | 0xFF;
    // The shifts are 24, 16, 8 and 0, from red down to alpha. FF8000FF gives 1, 128/255 (about
    // 0.5), 0 and 1.
    for (int i = 0; i < 4; i++) out[i] = (float)((value >> (24 - 8 * i)) & 0xFF) / 255.0f;
    return true;
}

// Adds the bit of each listed name to *hints: "serif,math" sets bits 0 and 11, which is 1 + 2048 =
// 2049. Names must match the table exactly, in lower case and without blanks around the commas.
bool ParseFamilies(const std::string& list, unsigned* hints) {
    size_t start = 0;
    // With <= a trailing comma is handled too: start then equals the size, and substr returns an
    // empty name.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Empty names are accepted and add no bit, so an empty list or a doubled comma is no
        // error.
        bool found = name.empty();
        for (unsigned i = 0; i < 13; i++) {
            if (name == kGenericFamilyNames[i]) {
                *hints |= 1u << i;
                found = true;
            }
        }
        if (!found) {
            UsageError("unknown generic family '%s' in --font", name.c_str());
            return false;
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

// FILE[:FAMILIES]; a path that names an existing file is taken whole, colons included.
bool ParseFont(const char* text, FontOption* font) {
    std::string value = text;
    struct stat info;
    // The last colon separates the families, so the path itself may hold colons. "a.ttf:serif"
    // gives the path "a.ttf" and hint 1, unless a file called "a.ttf:serif" exists.
    size_t colon = value.rfind(':');
    if (colon == std::string::npos || stat(text, &info) == 0) {
        font->path = value;
        return true;
    }
    font->path = value.substr(0, colon);
    return ParseFamilies(value.substr(colon + 1), &font->hints);
}

}  // namespace

ParseResult ParseRenderArguments(int argc, char** argv, RenderOptions* options) {
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        // A lone "-" is a file name here, meaning standard input or output. After "--" every
        // argument is one, even if it starts with a dash.
        if (optionsEnded || arg[0] != '-' || arg[1] == '\0') {
            positional.push_back(arg);
            continue;
        }
        if (!strcmp(arg, "--")) {
            optionsEnded = true;
            continue;
        }
        // Takes effect at once: a wrong option before it is reported first, and arguments after it
        // are not looked at.
        if (!strcmp(arg, "--help")) {
            fputs(kHelp, stdout);
            return PARSE_EXIT_OK;
        }
        if (!strcmp(arg, "--version")) {
            printf("karvane-render, libKarvaneSVG %s\n", quorGetString(QUOR_STRING_VERSION));
            return PARSE_EXIT_OK;
        }
        if (!strcmp(arg, "--no-system-fonts")) {
            options->systemFonts = false;
            continue;
        }
        if (!strcmp(arg, "--quiet")) {
            options->quiet = true;
            continue;
        }
        if (!strcmp(arg, "--log")) {
            options->info = true;
            continue;
        }
        // Options with a value: "--name value", "--name=value" or "-x value".
        std::string name = arg;
        const char* value = nullptr;
        size_t equals = name.find('=');
        // Only long options are split at "=", so "-w=5" stays whole and is reported as unknown.
        // The value points into argv and needs no copy.
        if (name.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = arg + equals + 1;
            name = name.substr(0, equals);
        }
        // Short and long spelling of the options that take a value; an empty first entry means
        // there is no short one. Both lead to the long name, which the chain below tests.
        static const char* const kValued[][2] = {{"-w", "--width"},   {"-h", "--height"},     {"-z", "--zoom"},
                                                 {"-o", "--output"},  {"-b", "--background"}, {"", "--quality"},
                                                 {"", "--dpi"},       {"", "--font"}};
        const char* longName = nullptr;
        for (const auto& pair : kValued) {
            if ((pair[0][0] != '\0' && name == pair[0]) || name == pair[1]) longName = pair[1];
        }
        if (longName == nullptr) {
            UsageError("unknown option %s", arg);
            return PARSE_EXIT_USAGE;
        }
        if (value == nullptr) {
            if (i + 1 >= argc) {
                UsageError("%s needs a value", arg);
                return PARSE_EXIT_USAGE;
            }
            // The next argument is taken whatever it looks like, which lets "-o -" name standard
            // output. In "--width -5" the -5 therefore reaches ParseSide, which refuses it.
            value = argv[++i];
        }
        bool ok = true;
        if (!strcmp(longName, "--width")) {
            ok = ParseSide(value, "--width", &options->width);
        } else if (!strcmp(longName, "--height")) {
            ok = ParseSide(value, "--height", &options->height);
        } else if (!strcmp(longName, "--zoom")) {
            ok = ParsePositive(value, "--zoom", &options->zoom);
        } else if (!strcmp(longName, "--output")) {
            options->output = value;
        } else if (!strcmp(longName, "--background")) {
            ok = ParseColor(value, options->background);
        } else if (!strcmp(longName, "--quality")) {
            ok = strlen(value) == 1 && value[0] >= '0' && value[0] <= '2';
            if (ok) options->quality = (unsigned)(value[0] - '0');
            if (!ok) fprintf(stderr, "karvane-render: --quality must be 0, 1 or 2, not '%s'\n", value);
        } else if (!strcmp(longName, "--dpi")) {
            // Parsed into a local first, so that options->dpi changes only once both checks have
            // passed.
            double dpi = 0.0;
            ok = ParsePositive(value, "--dpi", &dpi);
            if (ok && dpi > 1e6) {
                fprintf(stderr, "karvane-render: --dpi must be at most 1000000, not '%s'\n", value);
                ok = false;
            }
            if (ok) options->dpi = (float)dpi;
        } else {
            // Reached for --font, the one name left in the table. Another option with a value
            // needs its own branch above, or it would be read as a font. The option can be
            // repeated, and the fonts keep their order.
            FontOption font;
            ok = ParseFont(value, &font);
            if (ok) options->fonts.push_back(font);
        }
        // The parser that failed has already printed its message.
        if (!ok) return PARSE_EXIT_USAGE;
    }
    if (positional.empty()) {
        fprintf(stderr, "karvane-render: no input file (see --help)\n");
        return PARSE_EXIT_USAGE;
    }
    // The output can be given as the second file or with --output, but not both ways.
    if (positional.size() > 2 || (positional.size() == 2 && !options->output.empty())) {
        fprintf(stderr, "karvane-render: too many files: one input and one output (see --help)\n");
        return PARSE_EXIT_USAGE;
    }
    options->input = positional[0];
    if (positional.size() == 2) options->output = positional[1];
    // Zero stands for "not given" here. ParsePositive and ParseSide accept nothing below or equal
    // to zero, so a value the user gave cannot be mistaken for it.
    if (options->zoom > 0.0 && (options->width != 0 || options->height != 0)) {
        fprintf(stderr, "karvane-render: --zoom cannot be combined with --width or --height (see --help)\n");
        return PARSE_EXIT_USAGE;
    }
    return PARSE_RUN;
}
