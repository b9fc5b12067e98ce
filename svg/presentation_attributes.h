// The dispatcher every XML attribute of an element goes through: presentation attributes into
// the element's specified style, `transform` and the conditional-processing texts into the
// element; with the keyword parsers, the opacity, miter-limit, paint, dash-array, font-size and
// `font` shorthand parsers behind it. Values that do not parse change nothing.
#ifndef KARVANE_SVG_PRESENTATION_ATTRIBUTES_H
#define KARVANE_SVG_PRESENTATION_ATTRIBUTES_H

#include <stdint.h>

#include "svg/length.h"
#include "svg/style_record.h"

class Element;

// 0, or 4 when a dash array cannot be allocated.
uint32_t ParsePresentationAttribute(Element* element, const char* name, char* value);

// Keyword parsers: true when a value was recognised and written to *out.
bool ParseDisplay(const char* text, uint8_t* out);
bool ParseVisibility(const char* text, uint8_t* out);
bool ParseFillRule(const char* text, uint8_t* out);
bool ParseClipRule(const char* text, uint8_t* out);
bool ParseLineCap(const char* text, uint8_t* out);
bool ParseLineJoin(const char* text, uint8_t* out);
bool ParseVectorEffect(const char* text, uint8_t* out);
bool ParseFontWeight(const char* text, uint16_t* out);
bool ParseFontStretch(const char* text, uint8_t* out);
bool ParseFontStyle(const char* text, uint8_t* out);
bool ParseFontVariant(const char* text, uint8_t* out);
bool ParseTextAnchor(const char* text, uint8_t* out);
bool ParseWritingMode(const char* text, uint8_t* out);
bool ParseWhiteSpace(const char* text, uint8_t* out);
bool ParseXmlSpace(const char* text, uint8_t* out);
bool ParseGlyphOrientation(const char* text, uint8_t* out);

// "inherit" gives -1; otherwise a number or percentage clamped to [0, 1] (1 for non-numbers).
bool ParseOpacity(const char* text, float* out);
// "inherit" gives -1; otherwise a number of at least 1 followed only by blanks.
bool ParseMiterLimit(const char* text, float* out);
// Every non-empty value is recognised; out must be fresh from the PaintValue constructor.
bool ParsePaint(char* text, PaintValue* out);
// The text just after "url(", or null.
char* ParseUrlReference(char* text);
// Writes the element's dash array record and flags; 0 or 4.
uint32_t ParseDashArray(Element* element, const char* text);
// out must be a cleared Length.
void ParseFontSize(const char* text, Length* out);
void ParseFontShorthand(Element* element, char* text);

#endif  // KARVANE_SVG_PRESENTATION_ATTRIBUTES_H
