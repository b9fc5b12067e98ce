// Number parsing for the SVG value parsers.
#include "svg/numbers.h"

#include <float.h>

namespace {

// 10 to the power 2^i: the factors of the decimal scale, applied for the set bits of |exp|.
const double kPowersOfTen[9] = {10.0, 100.0, 1.0e4, 1.0e8, 1.0e16, 1.0e32, 1.0e64, 1.0e128, 1.0e256};

const int kMaxSignificantDigits = 18;
const int64_t kMaxExponent = 511;
// Exponent digits beyond this value cannot change the (already saturated) result.
const int64_t kExponentSaturation = 100000;

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

double StrToDouble(const char* text, const char** end) {
    if (text == nullptr) {
        if (end != nullptr) *end = text;
        return 0.0;
    }
    const char* p = text;
    while (IsNumberBlank(*p)) p++;

    bool negative = false;
    if (*p == '-') {
        negative = true;
        p++;
    } else if (*p == '+') {
        p++;
    }

    // Mantissa: digits with at most one point.
    const char* mantissa = p;
    int64_t digitCount = 0;
    int64_t digitsBeforePoint = -1;
    for (;; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (IsDigit(c)) {
            digitCount++;
        } else if (c == '.' && digitsBeforePoint < 0) {
            digitsBeforePoint = digitCount;
        } else {
            break;
        }
    }
    const char* afterMantissa = p;
    if (digitCount == 0) {
        if (end != nullptr) *end = text;
        return negative ? -0.0 : 0.0;
    }
    if (digitsBeforePoint < 0) digitsBeforePoint = digitCount;

    // Leading zeros carry no precision; skipping them keeps tiny values like 1e-19 exact.
    const char* q = mantissa;
    int64_t leadingZeros = 0;
    while (q < afterMantissa && (*q == '0' || *q == '.')) {
        if (*q == '0') leadingZeros++;
        q++;
    }
    int64_t significant = digitCount - leadingZeros;
    int64_t used = significant < kMaxSignificantDigits ? significant : kMaxSignificantDigits;
    int64_t fracExp = digitsBeforePoint - leadingZeros - used;

    // All but the last 9 used digits go to frac1, the last 9 (or fewer) to frac2.
    uint32_t frac1 = 0;
    uint32_t frac2 = 0;
    for (int64_t k = 0; k < used; q++) {
        if (*q == '.') continue;
        uint32_t digit = static_cast<uint32_t>(*q - '0');
        if (k < used - 9) {
            frac1 = frac1 * 10u + digit;
        } else {
            frac2 = frac2 * 10u + digit;
        }
        k++;
    }
    double fraction = 1.0e9 * static_cast<double>(frac1) + static_cast<double>(frac2);

    // Exponent: only when a digit or a sign follows the 'e'.
    p = afterMantissa;
    int64_t exponent = fracExp;
    if ((*p == 'e' || *p == 'E') && (IsDigit(static_cast<unsigned char>(p[1])) || p[1] == '+' || p[1] == '-')) {
        p++;
        bool exponentNegative = false;
        if (*p == '-') {
            exponentNegative = true;
            p++;
        } else if (*p == '+') {
            p++;
        }
        int64_t n = 0;
        while (IsDigit(static_cast<unsigned char>(*p))) {
            if (n < kExponentSaturation) n = n * 10 + (*p - '0');
            p++;
        }
        exponent = exponentNegative ? fracExp - n : fracExp + n;
    }
    if (end != nullptr) *end = p;

    // Zero stays zero for any exponent (0 times an overflowed scale would be NaN).
    if (fraction == 0.0) return negative ? -0.0 : 0.0;

    bool exponentNegative = exponent < 0;
    int64_t magnitude = exponentNegative ? -exponent : exponent;
    if (magnitude > kMaxExponent) magnitude = kMaxExponent;
    double scale = 1.0;
    for (int i = 0; magnitude != 0; i++, magnitude >>= 1) {
        if (magnitude & 1) scale *= kPowersOfTen[i];
    }
    double result = exponentNegative ? fraction / scale : fraction * scale;
    return negative ? -result : result;
}

int32_t HexStrToInt(const char* text) {
    if (text == nullptr || text[0] == '\0') return 0;
    const char* p = text;
    if (p[0] == '0') {
        if (p[1] == 'x' || p[1] == 'X') {
            p += 2;
        } else if (p[1] != '\0') {
            p += 1;
        } else {
            return 0;
        }
    }
    if (*p == '\0') return 0;
    uint32_t value = 0;
    for (int i = 0; i < 8 && p[i] != '\0'; i++) {
        int digit = HexDigitValue(p[i]);
        if (digit < 0) return 0;
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return static_cast<int32_t>(value);
}

int32_t RoundHalfAwayFromZero(float x) {
    if (x != x) return 0;
    if (x >= 0.0f) {
        float t = x + 0.49999997f;
        if (t >= 2147483648.0f) return INT32_MAX;
        return static_cast<int32_t>(t);
    }
    float t = x - 0.49999997f;
    if (t <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(t);
}

float ParsedToFloat(double value) {
    if (value != value) return 0.0f;
    if (value > static_cast<double>(FLT_MAX)) return FLT_MAX;
    if (value < -static_cast<double>(FLT_MAX)) return -FLT_MAX;
    return static_cast<float>(value);
}
