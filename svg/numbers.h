// Decimal and hexadecimal text to numbers for every attribute parser, and the two rounding
// helpers the value parsers share.
#ifndef KARVANE_SVG_NUMBERS_H
#define KARVANE_SVG_NUMBERS_H

#include <stdint.h>

// The blanks a number may stand after: space and the characters 9 to 14.
inline bool IsNumberBlank(char c) {
    return c == ' ' || (c >= 9 && c <= 14);
}

// The value of a hexadecimal digit, -1 for any other character.
inline int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a decimal number: leading blanks (space and the characters 9 to 14), an optional sign,
// digits with at most one '.', an optional exponent. At most 18 significant digits are used
// (leading zeros are not significant); |exponent| is limited to 511, so overflow gives
// infinity and underflow 0.
// Text without digits gives 0 (-0 after a '-') and consumes nothing. `end` may be null; it
// receives the position after the number.
double StrToDouble(const char* text, const char** end);

// Up to 8 hexadecimal digits after an optional "0x"/"0X" (or a single leading '0'); any other
// character among them gives 0. Null or empty text gives 0.
int32_t HexStrToInt(const char* text);

// Rounds half away from zero by truncating x +- 0.49999997 (exact for every float); NaN gives 0
// and values beyond the int32 range saturate.
int32_t RoundHalfAwayFromZero(float x);

// A parsed double as the f32 the parsers store: NaN gives 0 and values beyond the float range
// give +-3.4028235e38, so no infinity leaves the value parsers.
float ParsedToFloat(double value);

#endif  // KARVANE_SVG_NUMBERS_H
