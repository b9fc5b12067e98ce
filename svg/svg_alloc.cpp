/*
 * Wraps the C library's memory and string functions, with the three Sys allocators asking
 * AllocFaultShouldFail() first. The Xml, Ft and Hb functions call the Sys ones, so an injected
 * failure reaches them as a null result. The Ft allocators also record that null in the flag
 * behind memory->user, which FtMemTakeFailure hands out and clears. HbAllocationWatch works from
 * errno instead: it clears it, reads it in Failed() and puts the caller's value back at the end.
 */
#include "svg/svg_alloc.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "engine/base/engine_utils.h"

// ---- Sys set -----------------------------------------------------------------------------------

void* SysMalloc(size_t size) {
    if (AllocFaultShouldFail()) return nullptr;
    return malloc(size);
}

void* SysRealloc(void* pointer, size_t size) {
    // Failing before realloc runs leaves the old block allocated and unchanged, as a real realloc
    // failure does, so the caller still owns it.
    if (AllocFaultShouldFail()) return nullptr;
    return realloc(pointer, size);
}

void* SysCalloc(size_t count, size_t size) {
    if (AllocFaultShouldFail()) return nullptr;
    return calloc(count, size);
}

void SysFree(void* pointer) {
    free(pointer);
}

void* SysMemset(void* destination, int value, size_t size) {
    return memset(destination, value, size);
}

void* SysMemcpy(void* destination, const void* source, size_t size) {
    return memcpy(destination, source, size);
}

void* SysMemmove(void* destination, const void* source, size_t size) {
    return memmove(destination, source, size);
}

size_t SysStrlen(const char* text) {
    return strlen(text);
}

char* SysStrncpy(char* destination, const char* source, size_t size) {
    return strncpy(destination, source, size);
}

int SysStrcmp(const char* a, const char* b) {
    return strcmp(a, b);
}

int SysStrncmp(const char* a, const char* b, size_t size) {
    return strncmp(a, b, size);
}

int SysStrncasecmp(const char* a, const char* b, size_t size) {
    return strncasecmp(a, b, size);
}

const char* SysStrstr(const char* text, const char* word) {
    return strstr(text, word);
}

const char* SysStrchr(const char* text, int c) {
    return strchr(text, c);
}

// ---- Xml set -----------------------------------------------------------------------------------
// Through the Sys set, so that XML parsing takes part in the allocation fault injection.

void* XmlMalloc(size_t size) {
    return SysMalloc(size);
}

void XmlFree(void* pointer) {
    SysFree(pointer);
}

// ---- Ft set ------------------------------------------------------------------------------------
// FreeType never asks for a size of 0 or below; such a request is refused rather than passed on.

namespace {

void* NoteFtFailure(FT_Memory memory, void* block) {
    if (block == nullptr && memory != nullptr && memory->user != nullptr) *static_cast<uint32_t*>(memory->user) = 1;
    return block;
}

}  // namespace

void* FtMemAlloc(FT_Memory memory, long size) {
    // A refused size skips NoteFtFailure, so the null returned here does not count as an
    // allocation failure.
    if (size <= 0) return nullptr;
    return NoteFtFailure(memory, SysMalloc(static_cast<size_t>(size)));
}

void* FtMemRealloc(FT_Memory memory, long, long newSize, void* block) {
    if (newSize <= 0) return nullptr;
    return NoteFtFailure(memory, SysRealloc(block, static_cast<size_t>(newSize)));
}

// Several failures before a call merge into one report, because the flag holds no count.
bool FtMemTakeFailure(FT_Memory memory) {
    if (memory == nullptr || memory->user == nullptr) return false;
    uint32_t* note = static_cast<uint32_t*>(memory->user);
    const bool failed = *note != 0;
    *note = 0;
    return failed;
}

void FtMemFree(FT_Memory, void* block) {
    SysFree(block);
}

// ---- HbAllocationWatch ----------------------------------------------------------------------

HbAllocationWatch::HbAllocationWatch() : saved_(errno) {
    // Successful calls need not reset errno, so an ENOMEM from before the watch would otherwise
    // show up in Failed().
    errno = 0;
}

HbAllocationWatch::~HbAllocationWatch() {
    errno = saved_;
}

// Ask before other code can overwrite errno, as just its latest value is seen.
bool HbAllocationWatch::Failed() const {
    return errno == ENOMEM;
}

// ---- Hb set ------------------------------------------------------------------------------------

void* HbMalloc(size_t size) {
    return SysMalloc(size);
}

void* HbRealloc(void* pointer, size_t size) {
    return SysRealloc(pointer, size);
}

void* HbCalloc(size_t count, size_t size) {
    return SysCalloc(count, size);
}

void HbFree(void* pointer) {
    SysFree(pointer);
}
