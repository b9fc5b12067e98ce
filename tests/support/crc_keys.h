// CRC-32 as the id map's unseeded hash computes it (reflected 0xEDB88320, zero start, no final
// inversion), with a way to craft keys of any chosen CRC: four bytes appended to a prefix.
#ifndef KARVANE_TESTS_SUPPORT_CRC_KEYS_H
#define KARVANE_TESTS_SUPPORT_CRC_KEYS_H

#include <stdint.h>

#include <string>

struct Crc {
    uint32_t table[256];
    uint8_t indexOfTop[256];
    Crc() {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            table[i] = c;
            indexOfTop[c >> 24] = static_cast<uint8_t>(i);
        }
    }
    uint32_t Of(const std::string& text) const {
        uint32_t c = 0;
        for (unsigned char b : text) c = (c >> 8) ^ table[(c ^ b) & 0xFF];
        return c;
    }
    // Appends four bytes that make the key's CRC `target`; empty when a byte would be NUL (or,
    // with xmlSafe, anything but printable ASCII other than quotes, '<', '>' and '&').
    std::string Force(const std::string& prefix, uint32_t target, bool xmlSafe = false) const {
        uint32_t x = target;
        for (int i = 0; i < 4; i++) {
            uint8_t index = indexOfTop[x >> 24];
            x = ((x ^ table[index]) << 8) | index;
        }
        uint32_t v = x ^ Of(prefix);
        std::string key = prefix;
        for (int k = 0; k < 4; k++) {
            unsigned char byte = static_cast<unsigned char>((v >> (8 * k)) & 0xFF);
            if (byte == 0) return std::string();
            if (xmlSafe && (byte < 0x21 || byte > 0x7E || byte == '\'' || byte == '"' || byte == '<' || byte == '>' ||
                            byte == '&')) {
                return std::string();
            }
            key.push_back(static_cast<char>(byte));
        }
        return key;
    }
};

#endif  // KARVANE_TESTS_SUPPORT_CRC_KEYS_H
