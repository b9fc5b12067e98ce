/*
 * Gathers the font files a document's text needs and hands them to the library.
 * DocumentFontFamilies picks names out of the raw text without parsing it as XML or CSS,
 * FindSystemFonts turns names into file paths through fontconfig, and FontRegistry::Add maps each
 * path and registers its bytes. Family names are compared through FamilyKey, so spellings that
 * differ in case or blanks count as one. A generic family's hint bit is its index in
 * kGenericFamilyNames, which ties this code to the order of that table.
 */
#include "render_fonts.h"

#include <ctype.h>
#include <string.h>

#include <fontconfig/fontconfig.h>

#include "karvane_svg.h"
#include "render_options.h"

namespace {

const size_t kMaxFamilies = 32;
const size_t kMaxFamilyBytes = 127;  // the library reads no longer names either
const size_t kMaxValueBytes = 1024;

// Lower case without blanks, as fontconfig compares family names.
std::string FamilyKey(const std::string& name) {
    // "Open Sans" and "opensans" both give the key "opensans". Only the space character is
    // dropped; a tab or line break inside a name stays in the key.
    std::string key;
    for (char c : name) {
        if (c != ' ') key += (char)tolower((unsigned char)c);
    }
    return key;
}

// Expects a key made by FamilyKey; the table's names are already lower case and without blanks, so
// a plain comparison is enough. An empty key counts as a keyword, which makes the caller skip it.
bool IsGenericOrKeyword(const std::string& key) {
    for (const char* generic : kGenericFamilyNames) {
        if (key == generic) return true;
    }
    return key == "inherit" || key == "initial" || key == "unset" || key.empty();
}

// Quotes written as character references count as the quotes they stand for.
std::string DecodeQuotes(const std::string& value) {
    // The text is decoded in one pass and the output is not scanned again, so "&amp;quot;" becomes
    // the literal "&quot;" and not a quote.
    static const char* const kReferences[][2] = {{"&quot;", "\""}, {"&apos;", "'"}, {"&#34;", "\""},
                                                 {"&#39;", "'"},   {"&#x22;", "\""}, {"&#x27;", "'"},
                                                 {"&amp;", "&"}};
    std::string out;
    for (size_t i = 0; i < value.size();) {
        bool replaced = false;
        if (value[i] == '&') {
            for (const auto& reference : kReferences) {
                size_t length = strlen(reference[0]);
                if (value.compare(i, length, reference[0]) == 0) {
                    out += reference[1];
                    i += length;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += value[i++];
    }
    return out;
}

// A comma-separated list of names, each quoted or not; an unquoted name stops at a quote.
void ParseFamilyList(const std::string& list, std::vector<std::string>* names) {
    size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && isspace((unsigned char)list[i])) i++;
        std::string name;
        if (i < list.size() && (list[i] == '"' || list[i] == '\'')) {
            char quote = list[i++];
            while (i < list.size() && list[i] != quote) name += list[i++];
            // Steps over the closing quote. A name whose quote is not closed runs to the end of
            // the list, where there is nothing to step over.
            if (i < list.size()) i++;
        } else {
            while (i < list.size() && list[i] != ',' && list[i] != '"' && list[i] != '\'') name += list[i++];
        }
        while (!name.empty() && isspace((unsigned char)name.back())) name.pop_back();
        // An overlong name is dropped whole rather than cut, since a cut name could match a
        // different family.
        if (!name.empty() && name.size() <= kMaxFamilyBytes) names->push_back(name);
        while (i < list.size() && isspace((unsigned char)list[i])) i++;
        // Anything but a comma after a name ends the list, so '"Open Sans" !important' yields just
        // Open Sans.
        if (i >= list.size() || list[i] != ',') break;
        i++;
    }
}

// A font can carry several family names, for instance in different languages, so up to 16 of them
// are tried; a match on one is enough.
bool FamilyMatches(FcPattern* font, const std::string& key) {
    FcChar8* family = nullptr;
    for (int i = 0; i < 16 && FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; i++) {
        if (FamilyKey(reinterpret_cast<const char*>(family)) == key) return true;
    }
    return false;
}

// The file of font when it is scalable, the first face of its file and, when family is given,
// of that family; else empty.
std::string UsableFile(FcPattern* font, const std::string* family) {
    FcChar8* file = nullptr;
    int index = 0;
    FcBool scalable = FcFalse;
    if (FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch && index == 0 &&
        FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable &&
        (family == nullptr || FamilyMatches(font, FamilyKey(*family)))) {
        // The string belongs to the pattern. Returning a std::string copies it before the caller
        // destroys that pattern.
        return reinterpret_cast<const char*>(file);
    }
    return std::string();
}

// The system's default face of a generic family: the best usable one of fontconfig's sorted
// list (its very best may be a later face of a collection).
std::string GenericDefault(FcConfig* config, FcPattern* request) {
    // Both substitutions must come before the sort, and both change the request in place. That is
    // why FindSystemFonts builds a fresh request for each lookup.
    FcConfigSubstitute(config, request, FcMatchPattern);
    FcDefaultSubstitute(request);
    FcResult result = FcResultNoMatch;
    // FcFalse turns trimming off, so fonts that add no new characters stay in the list as further
    // candidates.
    FcFontSet* sorted = FcFontSort(config, request, FcFalse, nullptr, &result);
    std::string path;
    // Goes from best to worst and stops at the first usable file, giving up with an empty path
    // after 64 candidates.
    for (int i = 0; sorted != nullptr && i < sorted->nfont && i < 64 && path.empty(); i++) {
        // Merges the request with the candidate into a new pattern, which has to be destroyed on
        // its own, apart from the sorted set.
        FcPattern* font = FcFontRenderPrepare(config, request, sorted->fonts[i]);
        if (font == nullptr) continue;
        path = UsableFile(font, nullptr);
        FcPatternDestroy(font);
    }
    if (sorted != nullptr) FcFontSetDestroy(sorted);
    return path;
}

// The installed face of family closest to the request's weight and slant, or empty when the
// family is not installed (fontconfig then offers another family's face).
std::string FamilyFace(FcConfig* config, FcPattern* request, const std::string& family) {
    FcConfigSubstitute(config, request, FcMatchPattern);
    FcDefaultSubstitute(request);
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(config, request, &result);
    if (font == nullptr) return std::string();
    // FcFontMatch settles for the nearest font it has, so the family is compared here to turn down
    // a substitute.
    std::string path = UsableFile(font, &family);
    FcPatternDestroy(font);
    return path;
}

// Keeps one entry per file, in order of first appearance. If one file is the default of serif (bit
// 0) and cursive (bit 3), its hints become 1 | 8 = 9. An empty path, meaning that nothing usable
// was found, adds nothing.
void AddFont(std::vector<SystemFont>* fonts, const std::string& path, unsigned hints) {
    if (path.empty()) return;
    for (SystemFont& font : *fonts) {
        if (font.path == path) {
            font.hints |= hints;
            return;
        }
    }
    fonts->push_back(SystemFont{path, hints});
}

}  // namespace

bool MayHoldText(const char* text) {
    for (const char* p = text; (p = strstr(p, "text")) != nullptr; p += 4) {
        const char before = p == text ? '\0' : p[-1];
        const char after = p[4];
        // "<text>" and "<svg:text x=" pass; "</text>" fails on the slash before the word and
        // "<textPath" on the letter after it. Reading p[4] stays inside the string, because at
        // worst it is the terminating NUL.
        if ((before == '<' || before == ':') && (after == '>' || after == '/' || isspace((unsigned char)after))) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> DocumentFontFamilies(const char* text) {
    std::vector<std::string> families;
    std::vector<std::string> keys;
    const char* p = text;
    while (families.size() < kMaxFamilies && (p = strstr(p, "font-family")) != nullptr) {
        // Moves past the word before anything is checked, so that each continue below still makes
        // progress.
        p += strlen("font-family");
        const char* q = p;
        while (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\r') q++;
        std::string value;
        if (*q == '=') {
            // An attribute: its value between its quotes.
            q++;
            while (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\r') q++;
            if (*q != '"' && *q != '\'') continue;
            const char quote = *q++;
            while (*q != '\0' && *q != quote && value.size() < kMaxValueBytes) value += *q++;
        } else if (*q == ':') {
            // A declaration of a style attribute or a style sheet.
            q++;
            while (*q != '\0' && !strchr(";<>{}\n", *q) && value.size() < kMaxValueBytes) value += *q++;
        } else {
            // Neither "=" nor ":" follows, so the word is not the start of a value, and the search
            // resumes right after it.
            continue;
        }
        p = q;  // each byte is read once: the scan stays linear in the text
        std::vector<std::string> names;
        // A style attribute's value can run on past its closing quote: for
        // style="font-family:Arial" fill="red"> it holds 'Arial" fill="red"'. The list parser
        // stops at the first quote there and returns just Arial.
        ParseFamilyList(DecodeQuotes(value), &names);
        for (const std::string& name : names) {
            const std::string key = FamilyKey(name);
            if (IsGenericOrKeyword(key)) continue;
            bool seen = false;
            for (const std::string& known : keys) seen = seen || known == key;
            // The limit is tested again here because a single list can reach it halfway through.
            if (seen || families.size() >= kMaxFamilies) continue;
            // Keys serve for comparison alone; the family is kept in the spelling in which it
            // first appeared.
            keys.push_back(key);
            families.push_back(name);
        }
    }
    return families;
}

std::vector<SystemFont> FindSystemFonts(const std::vector<std::string>& families) {
    std::vector<SystemFont> fonts;
    // This configuration is a separate object, not fontconfig's current one, so it is passed to
    // each call that needs it and destroyed at the end.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) return fonts;
    // The five generic families whose defaults fontconfig knows (hint bits 0 to 4).
    for (unsigned bit = 0; bit < 5; bit++) {
        FcPattern* request = FcPatternCreate();
        if (request == nullptr) continue;
        FcPatternAddString(request, FC_FAMILY, reinterpret_cast<const FcChar8*>(kGenericFamilyNames[bit]));
        // The bit is the table index: monospace at index 2 gets hint 4.
        AddFont(&fonts, GenericDefault(config, request), 1u << bit);
        FcPatternDestroy(request);
    }
    static const int kStyles[4][2] = {{FC_WEIGHT_REGULAR, FC_SLANT_ROMAN},
                                      {FC_WEIGHT_BOLD, FC_SLANT_ROMAN},
                                      {FC_WEIGHT_REGULAR, FC_SLANT_ITALIC},
                                      {FC_WEIGHT_BOLD, FC_SLANT_ITALIC}};
    for (const std::string& family : families) {
        for (const auto& style : kStyles) {
            FcPattern* request = FcPatternCreate();
            if (request == nullptr) continue;
            FcPatternAddString(request, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
            FcPatternAddInteger(request, FC_WEIGHT, style[0]);
            FcPatternAddInteger(request, FC_SLANT, style[1]);
            // Hint 0 leaves the bits of a file already listed as a generic default unchanged. A
            // family without a bold or italic face may give the same file for several styles, and
            // AddFont folds these into one entry.
            AddFont(&fonts, FamilyFace(config, request, family), 0);
            FcPatternDestroy(request);
        }
    }
    FcConfigDestroy(config);
    return fonts;
}

bool FontRegistry::Add(const std::string& path, unsigned hints, std::string* reason) {
    for (Entry& entry : entries_) {
        if (entry.path != path) continue;
        // Adding a known path again reuses its mapping and registers it with the widened hints.
        entry.hints |= hints;
        // The same identifier replaces the record in place, keeping its position.
        return quorResourceSet(entry.path.c_str(), entry.file->Data(), (uint32_t)entry.file->Size(),
                               QUOR_RESOURCE_FONT, entry.hints) == QUOR_ERR_NONE;
    }
    // The path doubles as the identifier given to the library, hence the limit on its length.
    if (path.size() > kMaxFamilyBytes) {
        *reason = "has a path longer than 127 bytes";
        return false;
    }
    std::unique_ptr<MappedFile> file(new MappedFile);
    if (!file->Open(path, reason)) return false;
    // The cast loses nothing, because MappedFile::Open refuses files whose size does not fit in 32
    // bits. On the failure returns below, the local pointer unmaps the file again.
    uint32_t code = quorResourceSet(path.c_str(), file->Data(), (uint32_t)file->Size(), QUOR_RESOURCE_FONT, hints);
    if (code == QUOR_ERR_BAD_FONT_DATA) {
        *reason = "is not a font file (TrueType, OpenType, a collection, WOFF or WOFF2)";
        return false;
    }
    if (code != QUOR_ERR_NONE) {
        *reason = "cannot be registered (library error " + std::to_string(code) + ")";
        return false;
    }
    // Only a registered file is kept. The entry owns the MappedFile through a pointer, so the
    // mapped address stays the same when the vector grows and moves its entries.
    entries_.push_back(Entry{path, hints, std::move(file)});
    return true;
}
