// Process-wide settings: curve quality and the two read-only limits, the preferred languages and
// the resource registry. Changes are taken only until the first thread context exists, so that
// no thread ever sees a setting change under it.
#include "engine/base/engine_utils.h"
#include "engine/core/engine_globals.h"
#include "runtime/global_context.h"
#include "svg/attributes.h"
#include "svg/font_match.h"
#include "svg/svg_alloc.h"

namespace {

bool IsLanguageSpace(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

}  // namespace

// Each tag, taken up to the next ';', fills one slot: "en; de" gives "en" in slot 0 and "de" in
// slot 1. An empty tag still uses up a slot, and tags beyond the last slot are ignored.
void ParseLanguageList(char slots[LANGUAGE_SLOT_COUNT][LANGUAGE_SLOT_SIZE], const char* text) {
    // Clearing first means that a shorter list leaves no tags of the previous one behind, and null
    // text yields an empty list.
    SysMemset(slots, 0, LANGUAGE_SLOT_COUNT * LANGUAGE_SLOT_SIZE);
    if (text == nullptr) return;
    const char* p = text;
    for (uint32_t slot = 0; slot < LANGUAGE_SLOT_COUNT && *p != '\0'; ++slot) {
        while (IsLanguageSpace(*p)) ++p;
        uint32_t length = 0;
        while (*p != '\0' && *p != ';') {
            // The rest of an over-long tag is dropped.
            if (length < LANGUAGE_SLOT_SIZE - 1) slots[slot][length++] = *p;
            ++p;
        }
        slots[slot][length] = '\0';
        // At the end of the text p stays on the terminator, which ends the outer loop.
        if (*p == ';') ++p;
    }
}

// ---- Configuration ----------------------------------------------------------------------------------

uint32_t QuorGlobalContext::ConfigSet(uint32_t id, float value) {
    // The range test relies on the config ids being consecutive, with curve quality first and the
    // surface dimension last.
    if (id < QUOR_CONFIG_CURVES_QUALITY || id > QUOR_CONFIG_MAX_SURFACE_DIMENSION) return QUOR_ERR_ILLEGAL_ARGUMENT;
    value = SanitizeFloat(value);
    if (id != QUOR_CONFIG_CURVES_QUALITY) return QUOR_ERR_NONE;  // read-only limits

    // Before initialisation the mutex is not used, so the same path runs without locking.
    const bool locked = initialised != 0;
    if (locked && !MutexLock(&mutex)) return QUOR_ERR_OUT_OF_MEMORY;
    uint32_t code = QUOR_ERR_NONE;
    // Once a thread context exists the value is ignored, and the call still returns QUOR_ERR_NONE.
    if (threadContextCount == 0) {
        code = VgErrorToResult(EngineConfigSet(VG_CONFIG_FLATTENING_QUALITY_TVX, value));
        // Stored after the engine has accepted the value, so a refused one leaves the old setting
        // in place.
        if (code == QUOR_ERR_NONE) settings.curvesQuality = value;
    }
    if (locked) MutexUnlock(&mutex);
    return code;
}

float QuorGlobalContext::ConfigGet(uint32_t id) {
    switch (id) {
        case QUOR_CONFIG_CURVES_QUALITY: {
            if (!initialised) return settings.curvesQuality;
            // A failed lock gives the same 1.0f as an unknown id, so a caller cannot tell the two
            // apart.
            if (!MutexLock(&mutex)) return 1.0f;
            float value = settings.curvesQuality;
            MutexUnlock(&mutex);
            return value;
        }
        case QUOR_CONFIG_MAX_CURRENT_THREADS:
            return EngineConfigGet(VG_CONFIG_MAX_CURRENT_THREADS_TVX);
        case QUOR_CONFIG_MAX_SURFACE_DIMENSION:
            return EngineConfigGet(VG_CONFIG_MAX_SURFACE_DIMENSION_TVX);
        default:
            return 1.0f;
    }
}

// ---- Languages ----------------------------------------------------------------------------------------

uint32_t QuorGlobalContext::LanguageSet(const char* languages) {
    if (languages == nullptr || languages[0] == '\0') return QUOR_ERR_ILLEGAL_ARGUMENT;
    if (!initialised) {
        ParseLanguageList(settings.languages, languages);
        return QUOR_ERR_NONE;
    }
    if (!MutexLock(&mutex)) return QUOR_ERR_OUT_OF_MEMORY;
    // As in ConfigSet, a list that comes too late is dropped without an error.
    if (threadContextCount == 0) ParseLanguageList(settings.languages, languages);
    MutexUnlock(&mutex);
    return QUOR_ERR_NONE;
}

// ---- Resources ----------------------------------------------------------------------------------------

ResourceRecord* QuorGlobalContext::FindResource(const char* id, uint32_t type) {
    // Font and image records share this array, so one id can name one of each. The comparison
    // stops at the length ResourceSet stores, so an over-long id still finds its shortened record.
    // ResourceSet calls this with the mutex held.
    for (uint32_t i = 0; i < resources.count; ++i) {
        ResourceRecord* record = &resources.data[i];
        if (record->type == type && SysStrncmp(record->id, id, RESOURCE_ID_SIZE - 1) == 0) return record;
    }
    return nullptr;
}

uint32_t QuorGlobalContext::ResourceSet(const char* id, const void* data, uint32_t size, uint32_t type,
                                        uint32_t hints) {
    if (!initialised) return QUOR_ERR_NOT_INITIALISED;
    if (id == nullptr || id[0] == '\0' || data == nullptr || size == 0 ||
        (type != QUOR_RESOURCE_FONT && type != QUOR_RESOURCE_IMAGE) || hints > QUOR_FONT_HINT_ALL ||
        (type == QUOR_RESOURCE_IMAGE && hints != 0)) {
        return QUOR_ERR_ILLEGAL_ARGUMENT;
    }
    // Looks at the caller's bytes alone, so it can run before the mutex is taken.
    if (type == QUOR_RESOURCE_FONT && !IsFontData(data, size)) return QUOR_ERR_BAD_FONT_DATA;

    if (!MutexLock(&mutex)) return QUOR_ERR_OUT_OF_MEMORY;
    uint32_t code = QUOR_ERR_NONE;
    if (threadContextCount == 0) {
        ResourceRecord* record = FindResource(id, type);
        if (record == nullptr) {
            if (resources.MakeRoom(1)) {
                // The element's address is taken after MakeRoom, because growing the array may
                // move its records.
                record = &resources.data[resources.count++];
                SysMemset(record->id, 0, RESOURCE_ID_SIZE);
                // Copies one byte less than the field holds; the zero fill above supplies the
                // terminator.
                SysStrncpy(record->id, id, RESOURCE_ID_SIZE - 1);
            } else {
                code = resources.TakeError();
            }
        }
        if (record != nullptr) {
            // An existing record is overwritten in place. The pointer is stored and the bytes are
            // not copied here, so the buffer has to stay valid for as long as the record is used.
            record->data = static_cast<const uint8_t*>(data);
            record->size = size;
            record->type = type;
            record->hints = hints;
        }
    }
    MutexUnlock(&mutex);
    return code;
}
