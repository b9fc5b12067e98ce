// Text layout and drawing through the public interface: a paragraph of 1000 Latin characters and
// one of 1000 CJK characters at 16 px. FirstDraw starts from a fresh thread context each time
// (font loading, shaping, layout, outline conversion and drawing); NewDocument lays out and draws
// a fresh document with the outlines already cached; Redraw draws the same document again (layout
// and outlines cached).
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "karvane_svg.h"

namespace {

// Measures drawing the same 1000-character paragraph at three levels of reuse, for Latin and for
// CJK text. Prepare loads a font and builds a document naming its family, Start initialises the
// library and registers the font, and each benchmark then times quorDocDraw alone. They differ in
// what survives between iterations: nothing, the library's state with a new document, or the
// document itself. The font must be registered before a document using it is drawn, and quorDone
// ends each initialised session.
std::vector<char> ReadFile(const char* path) {
    std::vector<char> bytes;
    FILE* file = fopen(path, "rb");
    if (!file) return bytes;
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(file);
    return bytes;
}

// Writes one to three bytes, so c must be below 0x10000; the caller's values end at 0x9DFF. For
// example, 0x4E00 becomes E4 B8 80.
void AppendUtf8(std::string* text, uint32_t c) {
    if (c < 0x80) {
        *text += static_cast<char>(c);
    } else if (c < 0x800) {
        *text += static_cast<char>(0xC0 | (c >> 6));
        *text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *text += static_cast<char>(0xE0 | (c >> 12));
        *text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// 1000 characters in lines of `perLine`, each line a tspan placed by x and dy.
std::string Paragraph(bool cjk, const char* family) {
    // Sized to fit the 512 x 720 page: 25 CJK characters at 16 px take about 400 px, and their 40
    // lines at 17 px reach y = 680. Latin text gives 20 lines.
    const int perLine = cjk ? 25 : 50;
    std::string text =
        "<svg xmlns='http://www.w3.org/2000/svg' width='512' height='720'><text font-size='16' "
        "font-family='" +
        std::string(family) + "' y='0'>";
    static const char kWords[] = "the quick brown fox jumps over a lazy dog and then ";
    // A fixed start value makes the CJK text the same in every run, so timings stay comparable.
    uint32_t state = 1;
    for (int i = 0; i < 1000; i++) {
        if (i % perLine == 0) {
            if (i != 0) text += "</tspan>";
            text += "<tspan x='4' dy='17'>";
        }
        if (cjk) {
            // Takes the upper bits, since the low bits of such a generator repeat quickly. The
            // first step gives 16838 after the shift, hence the character 0x8FC6.
            state = state * 1103515245u + 12345u;
            AppendUtf8(&text, 0x4E00u + (state >> 16) % 0x5000u);  // CJK unified ideographs
        } else {
            // The phrase has 51 characters without its terminating zero, one more than a line
            // holds, so each line starts one character earlier in the phrase than the line before.
            text += kWords[i % (sizeof(kWords) - 1)];
        }
    }
    text += "</tspan></text></svg>";
    return text;
}

// The family is written into the document's font-family, so it has to belong to the font at this
// path.
struct FontChoice {
    const char* path;
    const char* family;
};

// KARVANE_SOURCE_DIR has to be a string literal, as it is joined to the rest of the path at
// compile time.
const FontChoice kLatin[] = {{KARVANE_SOURCE_DIR "/../shared/refsuite/fonts/NotoSans-Regular.ttf", "Noto Sans"}};
const FontChoice kCjk[] = {{"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", "WenQuanYi Zen Hei"},
                           {KARVANE_SOURCE_DIR "/../shared/refsuite/fonts/MPLUS1p-Regular.ttf", "M PLUS 1p"}};

struct Setup {
    std::vector<char> font;
    std::string text;
};

// Tries the candidates in order and keeps the first file that yields any bytes, building the text
// for that font's family. If none does, the benchmark is marked as skipped and the caller must
// return without entering its loop.
bool Prepare(benchmark::State& state, bool cjk, Setup* setup) {
    const FontChoice* choices = cjk ? kCjk : kLatin;
    // Must match the lengths of kCjk and kLatin, as the pointer carries no size.
    const int count = cjk ? 2 : 1;
    for (int i = 0; i < count && setup->font.empty(); i++) {
        setup->font = ReadFile(choices[i].path);
        if (!setup->font.empty()) setup->text = Paragraph(cjk, choices[i].family);
    }
    if (setup->font.empty()) {
        state.SkipWithError("font not installed");
        return false;
    }
    return true;
}

// Initialises the library with the font registered (before the thread's first call).
void Start(const Setup& setup) {
    quorInit(1920, 1080, 96.0f);
    quorResourceSet("font", setup.font.data(), static_cast<uint32_t>(setup.font.size()), QUOR_RESOURCE_FONT,
                    QUOR_FONT_HINT_SANS_SERIF);
}

void BM_TextFirstDraw(benchmark::State& state, bool cjk) {
    Setup setup;
    if (!Prepare(state, cjk, &setup)) return;
    for (auto _ : state) {
        state.PauseTiming();
        Start(setup);
        const uint32_t surface = quorSurfaceCreate(512, 720);
        const uint32_t document = quorDocCreate(setup.text.c_str());
        state.ResumeTiming();
        if (quorDocDraw(document, surface, 2) != 0) state.SkipWithError("draw failed");
        state.PauseTiming();
        // Ends the session so that the next iteration's Start begins afresh; paused, like the
        // set-up, to leave only the draw in the timing.
        quorDone();
        state.ResumeTiming();
    }
}

void BM_TextNewDocument(benchmark::State& state, bool cjk) {
    Setup setup;
    if (!Prepare(state, cjk, &setup)) return;
    Start(setup);
    const uint32_t surface = quorSurfaceCreate(512, 720);
    // An untimed draw of the same text fills the outline cache; this document is then destroyed,
    // so only the shared state carries over into the loop.
    uint32_t warm = quorDocCreate(setup.text.c_str());
    quorDocDraw(warm, surface, 2);
    quorDocDestroy(warm);
    for (auto _ : state) {
        state.PauseTiming();
        const uint32_t document = quorDocCreate(setup.text.c_str());
        state.ResumeTiming();
        if (quorDocDraw(document, surface, 2) != 0) state.SkipWithError("draw failed");
        state.PauseTiming();
        quorDocDestroy(document);
        state.ResumeTiming();
    }
    quorDone();
}

void BM_TextRedraw(benchmark::State& state, bool cjk) {
    Setup setup;
    if (!Prepare(state, cjk, &setup)) return;
    Start(setup);
    const uint32_t surface = quorSurfaceCreate(512, 720);
    const uint32_t document = quorDocCreate(setup.text.c_str());
    // The first draw does the layout and outline work before timing starts, leaving repeat draws
    // to be measured.
    quorDocDraw(document, surface, 2);
    for (auto _ : state) {
        if (quorDocDraw(document, surface, 2) != 0) state.SkipWithError("draw failed");
    }
    quorDone();
}

// The last argument is passed on as cjk, and the middle one becomes part of the benchmark's
// reported name.
BENCHMARK_CAPTURE(BM_TextFirstDraw, Latin1000, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextNewDocument, Latin1000, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextRedraw, Latin1000, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextFirstDraw, Cjk1000, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextNewDocument, Cjk1000, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextRedraw, Cjk1000, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
