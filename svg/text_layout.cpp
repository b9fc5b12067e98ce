// Text layout: chunks, runs, shaping, glyph placing, vertical writing, anchoring and the box.
#include "svg/text_layout.h"

#include <math.h>

#include "svg/document.h"
#include "svg/font_face.h"
#include "svg/font_match.h"
#include "svg/svg_alloc.h"
#include "svg/text_content.h"
#include "svg/text_path.h"

namespace {

// Both ends belong to the interval.
struct CodePointInterval {
    uint32_t first;
    uint32_t last;
};

// The non-spacing characters (width class 0), sorted.
const CodePointInterval kCombiningIntervals[] = {
    {0x0300, 0x036F},   {0x0483, 0x0486},   {0x0488, 0x0489},   {0x0591, 0x05BD},   {0x05BF, 0x05BF},
    {0x05C1, 0x05C2},   {0x05C4, 0x05C5},   {0x05C7, 0x05C7},   {0x0600, 0x0603},   {0x0610, 0x0615},
    {0x064B, 0x065E},   {0x0670, 0x0670},   {0x06D6, 0x06E4},   {0x06E7, 0x06E8},   {0x06EA, 0x06ED},
    {0x070F, 0x070F},   {0x0711, 0x0711},   {0x0730, 0x074A},   {0x07A6, 0x07B0},   {0x07EB, 0x07F3},
    {0x0901, 0x0902},   {0x093C, 0x093C},   {0x0941, 0x0948},   {0x094D, 0x094D},   {0x0951, 0x0954},
    {0x0962, 0x0963},   {0x0981, 0x0981},   {0x09BC, 0x09BC},   {0x09C1, 0x09C4},   {0x09CD, 0x09CD},
    {0x09E2, 0x09E3},   {0x0A01, 0x0A02},   {0x0A3C, 0x0A3C},   {0x0A41, 0x0A42},   {0x0A47, 0x0A48},
    {0x0A4B, 0x0A4D},   {0x0A70, 0x0A71},   {0x0A81, 0x0A82},   {0x0ABC, 0x0ABC},   {0x0AC1, 0x0AC5},
    {0x0AC7, 0x0AC8},   {0x0ACD, 0x0ACD},   {0x0AE2, 0x0AE3},   {0x0B01, 0x0B01},   {0x0B3C, 0x0B3C},
    {0x0B3F, 0x0B3F},   {0x0B41, 0x0B43},   {0x0B4D, 0x0B4D},   {0x0B56, 0x0B56},   {0x0B82, 0x0B82},
    {0x0BC0, 0x0BC0},   {0x0BCD, 0x0BCD},   {0x0C3E, 0x0C40},   {0x0C46, 0x0C48},   {0x0C4A, 0x0C4D},
    {0x0C55, 0x0C56},   {0x0CBC, 0x0CBC},   {0x0CBF, 0x0CBF},   {0x0CC6, 0x0CC6},   {0x0CCC, 0x0CCD},
    {0x0CE2, 0x0CE3},   {0x0D41, 0x0D43},   {0x0D4D, 0x0D4D},   {0x0DCA, 0x0DCA},   {0x0DD2, 0x0DD4},
    {0x0DD6, 0x0DD6},   {0x0E31, 0x0E31},   {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E},   {0x0EB1, 0x0EB1},
    {0x0EB4, 0x0EB9},   {0x0EBB, 0x0EBC},   {0x0EC8, 0x0ECD},   {0x0F18, 0x0F19},   {0x0F35, 0x0F35},
    {0x0F37, 0x0F37},   {0x0F39, 0x0F39},   {0x0F71, 0x0F7E},   {0x0F80, 0x0F84},   {0x0F86, 0x0F87},
    {0x0F90, 0x0F97},   {0x0F99, 0x0FBC},   {0x0FC6, 0x0FC6},   {0x102D, 0x1030},   {0x1032, 0x1032},
    {0x1036, 0x1037},   {0x1039, 0x1039},   {0x1058, 0x1059},   {0x1160, 0x11FF},   {0x135F, 0x135F},
    {0x1712, 0x1714},   {0x1732, 0x1734},   {0x1752, 0x1753},   {0x1772, 0x1773},   {0x17B4, 0x17B5},
    {0x17B7, 0x17BD},   {0x17C6, 0x17C6},   {0x17C9, 0x17D3},   {0x17DD, 0x17DD},   {0x180B, 0x180D},
    {0x18A9, 0x18A9},   {0x1920, 0x1922},   {0x1927, 0x1928},   {0x1932, 0x1932},   {0x1939, 0x193B},
    {0x1A17, 0x1A18},   {0x1B00, 0x1B03},   {0x1B34, 0x1B34},   {0x1B36, 0x1B3A},   {0x1B3C, 0x1B3C},
    {0x1B42, 0x1B42},   {0x1B6B, 0x1B73},   {0x1DC0, 0x1DCA},   {0x1DFE, 0x1DFF},   {0x200B, 0x200F},
    {0x202A, 0x202E},   {0x2060, 0x2063},   {0x206A, 0x206F},   {0x20D0, 0x20EF},   {0x302A, 0x302F},
    {0x3099, 0x309A},   {0xA806, 0xA806},   {0xA80B, 0xA80B},   {0xA825, 0xA826},   {0xFB1E, 0xFB1E},
    {0xFE00, 0xFE0F},   {0xFE20, 0xFE23},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x10A01, 0x10A03},
    {0x10A05, 0x10A06}, {0x10A0C, 0x10A0F}, {0x10A38, 0x10A3A}, {0x10A3F, 0x10A3F}, {0x1D167, 0x1D169},
    {0x1D173, 0x1D182}, {0x1D185, 0x1D18B}, {0x1D1AA, 0x1D1AD}, {0x1D242, 0x1D244}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
};
const uint32_t kCombiningIntervalCount = sizeof(kCombiningIntervals) / sizeof(kCombiningIntervals[0]);

const float kHalfPi = 1.5707963f;

// Binary search for the first interval whose last is not below value; value is combining if that
// interval also starts at or before it. For 0x0487 the search ends at {0x0488, 0x0489}, which
// starts later, so the answer is false. The table must stay sorted and free of overlaps.
bool IsCombining(uint32_t value) {
    // These limits are the start of the first interval and the end of the last one; they have to
    // change together with the ends of the table.
    if (value < 0x0300u || value > 0xE01EFu) return false;
    uint32_t low = 0;
    uint32_t high = kCombiningIntervalCount;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (kCombiningIntervals[middle].last < value) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low < kCombiningIntervalCount && kCombiningIntervals[low].first <= value;
}

// Shapes characters of a run and appends their glyph records to the owner: shapeMode is the
// writing mode handed to HarfBuzz, sideways turns horizontally shaped glyphs of vertical text.
uint32_t BuildGlyphRecords(TextRun* run, uint8_t shapeMode, bool sideways, bool lastRunOfChunk, float pen[2],
                           float pathPen[2], uint32_t* glyphCount) {
    *glyphCount = 0;
    TextPositioningElement* owner = run->owner;
    FontFace* face = run->font;
    ShapedRun shaped;
    const uint32_t error = face->Shape(run->text, run->byteLength, shapeMode, run->fontVariant, &shaped);
    if (error != 0) return error;
    if (shaped.count == 0) return 0;
    // Room for the whole run is made at once, so the loop can append without checking. Up to here
    // neither pen has moved, so a failure leaves both as they were.
    if (!owner->glyphs.MakeRoom(shaped.count)) return owner->glyphs.TakeError();

    // Converts HarfBuzz units to pixels at the run's font size.
    const float k = run->fontSize * kHarfBuzzUnitScale;
    float p[2] = {pen[0], pen[1]};
    float pp[2] = {pathPen[0], pathPen[1]};
    for (uint32_t g = 0; g < shaped.count; g++) {
        // The lists are looked up by an index within the element, not within the run, so the
        // sub-runs of vertical text must carry their own firstCharacter.
        const uint32_t character = run->firstCharacter + g;
        const hb_glyph_position_t& position = shaped.positions[g];
        // No spacing follows the last glyph of a chunk, as it would count as part of the width
        // when the chunk is anchored. Three glyphs of advance 10 with spacing 2 measure 34, not
        // 36.
        const float spacing = (lastRunOfChunk && g + 1 == shaped.count) ? 0.0f : run->letterSpacing;
        float dx = 0.0f;
        float dy = 0.0f;
        // The cursors belong to the owner and keep their state from one character to the next;
        // LayoutOwnCharacters resets them before a new layout.
        if (!AncestorPositionValue(owner, LIST_DX, character, &owner->cursors[LIST_DX], &dx)) dx = 0.0f;
        if (!AncestorPositionValue(owner, LIST_DY, character, &owner->cursors[LIST_DY], &dy)) dy = 0.0f;
        const float rot = CharacterRotation(owner, character);
        const float xo = static_cast<float>(position.x_offset) * k;
        const float yo = static_cast<float>(position.y_offset) * k;
        const float xa = static_cast<float>(position.x_advance) * k;
        const float ya = static_cast<float>(position.y_advance) * k;

        TextGlyph glyph;
        glyph.glyphIndex = shaped.infos[g].codepoint;
        glyph.onPath = 0;
        glyph.along = 0.0f;
        glyph.across = 0.0f;
        glyph.shiftX = 0.0f;
        glyph.shiftY = 0.0f;
        glyph.rotation = rot;
        glyph.x = 0.0f;
        glyph.y = 0.0f;
        glyph.face = face;
        // Runs on a path work with the path pen pp; the ordinary pen p stays where it is for them.
        if (run->path != VG_INVALID_HANDLE) {
            BuildPathGlyph(&glyph, *run, position, dx, dy, rot, spacing, sideways, pp);
        } else if (!sideways) {
            glyph.x = p[0] + dx + xo;
            // HarfBuzz measures y upwards and SVG downwards, hence the minus signs: a vertical
            // advance of -16 moves the pen 16 down. The offsets xo and yo move this glyph alone,
            // while dx and dy also move the pen and so all that follows.
            glyph.y = p[1] + dy - yo;
            p[0] += dx + xa + spacing;
            p[1] += dy - ya;
        } else {
            // After the quarter turn the glyph's up direction points right, so it is moved left by
            // the middle between ascent and descent to centre it on the pen's vertical line. With
            // ascent 0.8, descent -0.2 and font size 20 that is 6 pixels.
            glyph.x = p[0] + dx + xo - (face->Ascent() + face->Descent()) / 2.0f * run->fontSize;
            glyph.y = p[1] + dy - yo;
            glyph.rotation = rot + kHalfPi;
            // The glyph was shaped horizontally, so its x advance is what carries the pen down the
            // line.
            p[1] += dy + xa + spacing;
            p[0] += dx + ya;
        }
        owner->glyphs.data[owner->glyphs.count++] = glyph;
    }
    *glyphCount = shaped.count;
    pen[0] = p[0];
    pen[1] = p[1];
    pathPen[0] = pp[0];
    pathPen[1] = pp[1];
    return 0;
}

// Starts a run at one character of the element; *noFont is set when no face serves its style.
uint32_t AppendTextRun(TextPositioningElement* element, GrowArray<TextRun>* runs, const char* text,
                       uint32_t firstCharacter, uint32_t byteLength, const StyleRecord& style, TextLayoutState& state,
                       bool* noFont) {
    FontFace* face = nullptr;
    uint32_t error = ResolveFontFamily(element->OwnerContext(), &face, style.FontFamily(), style.FontWeight(),
                                       style.FontStretch(), style.FontStyle(), &state.missingFontLogged);
    if (error != 0) return error;
    // A missing face is no error: the flag tells the caller to leave out the element's characters,
    // and layout goes on.
    if (face == nullptr) {
        *noFont = true;
        return 0;
    }
    TextRun run;
    // The run points into the element's character data and starts with a single character. The
    // caller lengthens it by raising characterCount and byteLength, so the characters of a run
    // must be adjacent in that data.
    run.text = text;
    run.firstCharacter = firstCharacter;
    run.characterCount = 1;
    run.byteLength = byteLength;
    run.font = face;
    run.fontSize = style.FontSize()->Value();
    run.letterSpacing = style.LetterSpacing()->Value();
    run.fontVariant = style.FontVariant();
    // The writing mode is the one chosen for the whole text, whereas the glyph orientation comes
    // from the element's own style.
    run.writingMode = state.writingMode;
    run.glyphOrientation = style.GlyphOrientationVertical();
    run.owner = element;
    run.path = state.path;
    run.pathElement = state.pathElement;
    run.firstGlyph = 0;
    run.glyphCount = 0;
    if (!runs->Append(run)) return runs->TakeError();
    return 0;
}

}  // namespace

bool IsVerticalWritingMode(uint8_t writingMode) {
    return writingMode == WRITING_MODE_TB_RL || writingMode == WRITING_MODE_TB;
}

int32_t CharacterWidthClass(uint32_t u) {
    if (u < 0x20u || (u >= 0x7Fu && u < 0xA0u)) return -1;
    // Tested before the wide ranges because some non-spacing characters lie inside them: 0x3099
    // falls in 0x2E80 to 0xA4CF but has to give 0, not 2.
    if (IsCombining(u)) return 0;
    if ((u >= 0x1100u && u <= 0x115Fu) || u == 0x2329u || u == 0x232Au ||
        (u >= 0x2E80u && u <= 0xA4CFu && u != 0x303Fu) || (u >= 0xAC00u && u <= 0xD7A3u) ||
        (u >= 0xF900u && u <= 0xFAFFu) || (u >= 0xFE10u && u <= 0xFE19u) || (u >= 0xFE30u && u <= 0xFE6Fu) ||
        (u >= 0xFF00u && u <= 0xFF60u) || (u >= 0xFFE0u && u <= 0xFFE6u) || (u >= 0x20000u && u <= 0x2FFFDu) ||
        (u >= 0x30000u && u <= 0x3FFFDu)) {
        return 2;
    }
    return 1;
}

// Opens a chunk at the positions now in state, so the caller must have placed the previous chunk
// and applied any new x or y first.
uint32_t AppendTextChunk(TextChunkArray* chunks, uint8_t anchor, uint8_t anchorVertical, const TextLayoutState& state) {
    TextChunk chunk;
    chunk.runs.Init();
    chunk.startX = state.x;
    chunk.startY = state.y;
    chunk.startAlong = state.along;
    chunk.startAcross = state.across;
    chunk.path = state.path;
    chunk.pathElement = state.pathElement;
    chunk.pathLength = state.pathLength;
    chunk.startOffset = state.startOffset;
    chunk.anchor = anchor;
    chunk.anchorVertical = anchorVertical;
    chunk.placed = 0;
    if (!chunks->Append(chunk)) return chunks->TakeError();
    return 0;
}

void FreeTextChunks(TextChunkArray* chunks) {
    // The run arrays are reached through the chunk array and so are freed before it. The glyphs
    // are not touched: they belong to the elements and are needed for drawing.
    for (uint32_t i = 0; i < chunks->count; i++) chunks->data[i].runs.Free();
    chunks->Free();
}

// Derives both matrices from position, rotation and shift, so it must run again after any of these
// change. The factor multiplied last acts first: shift, rotate, scale, then move. At font size 20
// and position (100, 50), unrotated and unshifted, the em point (0.5, -0.7) lands on (110, 36).
void GlyphMatrix(TextGlyph* glyph, float fontSize) {
    AffineMatrix matrix = AffineMatrix::Translation(glyph->x, glyph->y);
    matrix.Multiply(AffineMatrix::Scale(fontSize, fontSize));
    matrix.Multiply(AffineMatrix::Rotation(glyph->rotation));
    matrix.Multiply(AffineMatrix::Translation(glyph->shiftX, glyph->shiftY));
    glyph->matrix = matrix;
    // A glyph of font size 0 is never drawn; its inverse stays finite.
    const float inverseScale = fontSize != 0.0f ? 1.0f / fontSize : 0.0f;
    // The same four steps undone in the opposite order, which takes (110, 36) back to (0.5, -0.7).
    AffineMatrix inverse = AffineMatrix::Translation(-glyph->shiftX, -glyph->shiftY);
    inverse.Multiply(AffineMatrix::Rotation(-glyph->rotation));
    inverse.Multiply(AffineMatrix::Scale(inverseScale, inverseScale));
    inverse.Multiply(AffineMatrix::Translation(-glyph->x, -glyph->y));
    glyph->inverse = inverse;
}

// Finishes a glyph whose position is final and adds it to the text's box. The box is made of
// advance boxes, not outlines, so a glyph without ink but with an advance box still counts.
uint32_t MeasurePlacedGlyph(TextGlyph* glyph, float fontSize, Box* box) {
    GlyphMatrix(glyph, fontSize);
    const GlyphCacheRecord* record = nullptr;
    uint32_t error = glyph->face->Glyph(glyph->glyphIndex, &record);
    if (error != 0) return error;
    const Box advance = {record->advanceBox[0], record->advanceBox[1], record->advanceBox[2], record->advanceBox[3]};
    if (!advance.IsEmpty()) UnionBox(box, TransformBox(advance, glyph->matrix.Data()));
    return 0;
}

// Shapes one run and records which part of the owner's glyph array it produced. The range is kept
// as an index and a count because the array can grow, and move, while later runs are added.
uint32_t LayoutTextRun(TextRun* run, bool lastRunOfChunk, float pen[2], float pathPen[2]) {
    TextPositioningElement* owner = run->owner;
    run->firstGlyph = owner->glyphs.count;
    run->glyphCount = 0;
    uint32_t made = 0;
    uint32_t error = 0;
    // Horizontal text is shaped as it stands. Vertical text with orientation 90 is shaped
    // horizontally and turned, with orientation 0 it is shaped upright, and with any other value
    // it is split by character width.
    if (!IsVerticalWritingMode(run->writingMode)) {
        error = BuildGlyphRecords(run, run->writingMode, false, lastRunOfChunk, pen, pathPen, &made);
    } else if (run->glyphOrientation == GLYPH_ORIENTATION_90) {
        error = BuildGlyphRecords(run, WRITING_MODE_LR, true, lastRunOfChunk, pen, pathPen, &made);
    } else if (run->glyphOrientation == GLYPH_ORIENTATION_0) {
        error = BuildGlyphRecords(run, run->writingMode, false, lastRunOfChunk, pen, pathPen, &made);
    } else {
        // Narrow characters turn sideways, wide, non-spacing and control ones stay upright.
        uint32_t offset = 0;
        uint32_t character = 0;
        // Two Latin letters followed by an ideograph give two sub-runs: the letters, shaped
        // horizontally and turned, then the ideograph, shaped in the run's own mode. Both append
        // to the same owner, so their glyphs form one unbroken range starting at firstGlyph.
        while (error == 0 && offset < run->byteLength && character < run->characterCount) {
            uint32_t value = 0;
            uint32_t length = Utf8Next(run->text, run->byteLength, offset, &value);
            const bool narrow = CharacterWidthClass(value) == 1;
            TextRun sub = *run;
            sub.text = run->text + offset;
            sub.firstCharacter = run->firstCharacter + character;
            uint32_t count = 1;
            uint32_t end = offset + length;
            while (end < run->byteLength && character + count < run->characterCount) {
                length = Utf8Next(run->text, run->byteLength, end, &value);
                // The character that differs is not consumed; it becomes the first of the next
                // sub-run.
                if ((CharacterWidthClass(value) == 1) != narrow) break;
                end += length;
                count++;
            }
            sub.byteLength = end - offset;
            sub.characterCount = count;
            // Only the sub-run that reaches the end of the chunk's last run may drop its trailing
            // letter spacing; the earlier ones still need theirs.
            const bool last = lastRunOfChunk && (end >= run->byteLength || character + count >= run->characterCount);
            uint32_t subMade = 0;
            error = BuildGlyphRecords(&sub, narrow ? static_cast<uint8_t>(WRITING_MODE_LR) : run->writingMode, narrow,
                                      last, pen, pathPen, &subMade);
            made += subMade;
            offset = end;
            character += count;
        }
    }
    run->glyphCount = made;
    return error;
}

uint32_t PlaceTextChunk(TextChunk* chunk, bool final, TextLayoutState& state) {
    float pen[2] = {chunk->startX, chunk->startY};
    float pathPen[2] = {chunk->startAlong, chunk->startAcross};
    // Works on a copy of the bounds gathered so far, which is stored back once the whole chunk has
    // been placed.
    Box box = state.bounds;
    GrowArray<TextRun>& runs = chunk->runs;

    // Only the last chunk of the text is trimmed. A final run that is just one space goes whatever
    // the white-space mode; a longer run loses its last space in collapse mode, so "ab " shrinks
    // from 3 characters and bytes to 2.
    if (final && runs.count != 0) {
        TextRun& last = runs.data[runs.count - 1];
        const unsigned char lastByte =
            last.byteLength != 0 ? static_cast<unsigned char>(last.text[last.byteLength - 1]) : 0;
        if (last.characterCount == 1 && IsWordSpaceByte(lastByte)) {
            runs.count--;
        } else if (last.owner->whiteSpaceMode == WHITE_SPACE_COLLAPSE && IsWordSpaceByte(lastByte)) {
            last.characterCount--;
            last.byteLength--;
            if (last.characterCount == 0) runs.count--;
        }
    }
    // Nothing to place, for instance because no face served the characters: the pen returns to the
    // chunk's start and the bounds stay as they are.
    if (runs.count == 0) {
        state.x = chunk->startX;
        state.y = chunk->startY;
        return 0;
    }

    // Every run is laid out before any glyph is shifted, because the anchor shift depends on where
    // the pen stops after the last one.
    for (uint32_t r = 0; r < runs.count; r++) {
        uint32_t error = LayoutTextRun(&runs.data[r], r + 1 == runs.count, pen, pathPen);
        if (error != 0) return error;
    }

    if (chunk->path != VG_INVALID_HANDLE) {
        uint32_t error = PlaceChunkOnPath(chunk, state, &box, pathPen, pen);
        if (error != 0) return error;
    } else {
        float shiftX = 0.0f;
        float shiftY = 0.0f;
        if (chunk->anchor != TEXT_ANCHOR_START || chunk->anchorVertical != TEXT_ANCHOR_START) {
            const TextRun& first = runs.data[0];
            // The dx and dy of the chunk's first character measure its advance.
            PositionCursor cursor = {first.owner, 0};
            float dx0 = 0.0f;
            float dy0 = 0.0f;
            if (!AncestorPositionValue(first.owner, LIST_DX, first.firstCharacter, &cursor, &dx0)) dx0 = 0.0f;
            // The lookup for dx may have moved the cursor to another element, so it is reset
            // before dy is looked up. A local cursor is used to leave the owner's own cursors
            // alone.
            cursor.source = first.owner;
            cursor.offset = 0;
            if (!AncestorPositionValue(first.owner, LIST_DY, first.firstCharacter, &cursor, &dy0)) dy0 = 0.0f;
            if (!IsVerticalWritingMode(state.writingMode)) {
                if (chunk->anchor != TEXT_ANCHOR_START) {
                    // The first dx counts as part of the start, not of the width. With start 100,
                    // dx 5 and the pen at 165 the width is 60: the shift is -60 for an end anchor
                    // and -30 for a middle one.
                    shiftX = (dx0 + chunk->startX) - pen[0];
                    if (chunk->anchor == TEXT_ANCHOR_MIDDLE) shiftX /= 2.0f;
                }
            } else if (chunk->anchorVertical != TEXT_ANCHOR_START) {
                shiftY = (dy0 + chunk->startY) - pen[1];
                if (chunk->anchorVertical == TEXT_ANCHOR_MIDDLE) shiftY /= 2.0f;
            }
        }
        for (uint32_t r = 0; r < runs.count; r++) {
            const TextRun& run = runs.data[r];
            // Fetched for each run, since the runs of one chunk can belong to different elements
            // with separate glyph arrays.
            TextGlyph* glyphs = run.owner->glyphs.data;
            for (uint32_t g = run.firstGlyph; g < run.firstGlyph + run.glyphCount; g++) {
                glyphs[g].x += shiftX;
                glyphs[g].y += shiftY;
                // Measured after the shift, so that the glyph's matrices and the box use the
                // anchored position.
                uint32_t error = MeasurePlacedGlyph(&glyphs[g], run.fontSize, &box);
                if (error != 0) return error;
            }
        }
        // The pen moves with the glyphs, so text that follows without its own position joins the
        // anchored chunk.
        pen[0] += shiftX;
        pen[1] += shiftY;
    }

    state.x = pen[0];
    state.y = pen[1];
    state.along = pathPen[0];
    state.across = pathPen[1];
    state.bounds = box;
    chunk->placed = 1;
    return 0;
}

// ---- The walk ------------------------------------------------------------------------------------

uint32_t TextContentElement::LayoutTree(TextChunkArray* chunks, TextLayoutState& state,
                                        const StyleRecord& parentStyle) {
    // Glyph positions are in the text element's user space: transforms of the parts inside a
    // text have no effect, also on the bounds measured before the first draw.
    if (Type() != ELEMENT_TEXT) MutableTransform()->SetIdentity();
    // The lists are converted with this element's resolved style before any character is laid out,
    // because the characters of its descendants may take their values from them too.
    StyleRecord computed = parentStyle;
    ResolveStyle(computed);
    uint32_t error = ResolveLengthLists(computed);
    if (error != 0) return error;
    // Leaves out the element's own characters and its whole subtree.
    if (computed.Display() == DISPLAY_NONE) return 0;
    error = LayoutOwnCharacters(chunks, state, computed);
    if (error != 0) return error;
    for (uint32_t i = 0; i < ChildCount(); i++) {
        Element* child = ChildElement(i);
        if (!TakesPartInText(child)) continue;
        // The same state goes to each child, so it carries on at the pen and in the chunk where
        // the text before it stopped.
        error = static_cast<TextContentElement*>(child)->LayoutTree(chunks, state, computed);
        if (error != 0) return error;
    }
    return 0;
}

uint32_t TextElement::LayoutTree(TextChunkArray* chunks, TextLayoutState& state, const StyleRecord& parentStyle) {
    if (IsNested()) return 0;
    return TextContentElement::LayoutTree(chunks, state, parentStyle);
}

uint32_t TextPositioningElement::LayoutOwnCharacters(TextChunkArray* chunks, TextLayoutState& state,
                                                     const StyleRecord& style) {
    // Starts afresh for each layout: old glyphs are dropped, and the position and rotation lookups
    // begin again at this element.
    glyphs.count = 0;
    for (uint32_t i = 0; i < LIST_COUNT; i++) {
        cursors[i].source = this;
        cursors[i].offset = 0;
    }
    rotateSource = nullptr;
    rotateOffset = -1;
    // Returns before the pending flags are taken, so an element without characters passes them on
    // to the next one that has some.
    if (characterCount == 0 || text == nullptr) return 0;

    // The flags are taken over and cleared at once; they apply to the element's first character
    // and are dropped at the end of its turn in the loop.
    bool newChunk = state.newChunkPending != 0;
    bool afterPath = state.chunkAfterPath != 0;
    state.newChunkPending = 0;
    state.chunkAfterPath = 0;
    // Every character of the element has the same style: once no face serves it, the others
    // are left out without asking again.
    bool noFont = false;

    const uint64_t textLength = SysStrlen(text);
    const uint32_t byteLength = textLength > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(textLength);
    uint32_t offset = 0;
    uint32_t error = 0;
    for (uint32_t i = 0; i < characterCount && offset < byteLength && error == 0; i++) {
        uint32_t value = 0;
        const uint32_t length = Utf8Next(text, byteLength, offset, &value);
        if (value == 0) break;
        float x = 0.0f;
        float y = 0.0f;
        const bool hasX = AncestorPositionValue(this, LIST_X, i, &cursors[LIST_X], &x);
        const bool hasY = AncestorPositionValue(this, LIST_Y, i, &cursors[LIST_Y], &y);
        // A character without its own x or y and without a pending break continues the current
        // chunk; any other one starts a new chunk.
        if (!hasX && !hasY && !newChunk && !afterPath) {
            if (chunks->count == 0) error = AppendTextChunk(chunks, TEXT_ANCHOR_START, TEXT_ANCHOR_START, state);
            if (error == 0) {
                TextChunk& chunk = chunks->data[chunks->count - 1];
                TextRun* last = chunk.runs.count != 0 ? &chunk.runs.data[chunk.runs.count - 1] : nullptr;
                // Characters are visited in order, so if the last run belongs to this element its
                // text ends exactly where this character begins and can simply be lengthened. A
                // run of another element cannot, as style and character data differ.
                if (last != nullptr && last->owner == this) {
                    last->characterCount++;
                    last->byteLength += length;
                } else if (!noFont) {
                    error = AppendTextRun(this, &chunk.runs, text + offset, i, length, style, state, &noFont);
                }
            }
        } else {
            // The previous chunk is placed first because the new one may need its final pen: a
            // character with only a y value keeps the x at which the anchored chunk before it
            // ended.
            if (chunks->count != 0) error = PlaceTextChunk(&chunks->data[chunks->count - 1], false, state);
            if (error == 0) {
                if (newChunk) {
                    state.along = 0.0f;
                    state.across = 0.0f;
                }
                // On a path an x value sets the distance along it and y is ignored; elsewhere each
                // given value replaces that coordinate of the pen.
                if (state.path != VG_INVALID_HANDLE) {
                    if (hasX) state.along = x;
                } else {
                    if (hasX) state.x = x;
                    if (hasY) state.y = y;
                }
                const uint8_t anchor = style.TextAnchor();
                error = AppendTextChunk(chunks, anchor, anchor, state);
            }
            // The chunk has been added even if no face serves the element, so its position still
            // holds for the characters that come after.
            if (error == 0 && !noFont) {
                TextChunk& chunk = chunks->data[chunks->count - 1];
                error = AppendTextRun(this, &chunk.runs, text + offset, i, length, style, state, &noFont);
            }
        }
        newChunk = false;
        afterPath = false;
        offset += length;
    }
    return error;
}

uint32_t TextElement::Layout(const StyleRecord& parentStyle) {
    const StyleRecord& specified = Style();
    const uint8_t anchor = specified.IsSet(STYLE_TEXT_ANCHOR) ? specified.TextAnchor() : parentStyle.TextAnchor();
    const uint8_t writingMode =
        specified.IsSet(STYLE_WRITING_MODE) ? specified.WritingMode() : parentStyle.WritingMode();
    // Done once per element, since the character data is rewritten in place. Starting with
    // previousWasSpace at 1 makes the start of the text count as following a space.
    if (prepared_ == 0) {
        uint32_t previousWasSpace = 1;
        PrepareTextContent(this, parentStyle.WhiteSpace(), &previousWasSpace);
        uint32_t counter = 0;
        AssignTextOffsets(this, &counter);
        prepared_ = 1;
    }
    // The anchor decides whether the stored layout can be used again. kNoLayout lies outside the
    // range of the 8-bit anchor, so it never matches and forces a layout.
    if (layoutKey_ == anchor) return 0;

    TextLayoutState state;
    state.x = 0.0f;
    state.y = 0.0f;
    state.along = 0.0f;
    state.across = 0.0f;
    state.path = VG_INVALID_HANDLE;
    state.pathElement = nullptr;
    state.pathLength = -1.0f;
    state.startOffset = 0.0f;
    state.newChunkPending = 0;
    state.chunkAfterPath = 0;
    state.bounds = EmptyBox();
    state.writingMode = writingMode;
    state.missingFontLogged = 0;
    TextChunkArray chunks;
    chunks.Init();

    uint32_t error = LayoutTree(&chunks, state, parentStyle);
    // A chunk is otherwise placed when the next one begins; the last has no successor, so it is
    // placed here, with its trailing space trimmed.
    if (error == 0 && chunks.count != 0) error = PlaceTextChunk(&chunks.data[chunks.count - 1], true, state);
    if (error == 0) {
        layoutKey_ = anchor;
        bounds_ = state.bounds;
        // Empty means that no chunk was ever started. Characters without a usable face still start
        // one, so such a text does not count as empty.
        empty_ = chunks.count == 0 ? 1u : 0u;
    } else {
        // The glyphs of the earlier layout are partly rebuilt by now: the next request lays the
        // text out again, whatever its anchor.
        layoutKey_ = kNoLayout;
    }
    // Chunks and runs serve only this layout pass and are released after success and failure
    // alike.
    FreeTextChunks(&chunks);
    return error;
}
