// The allocation and C-string wrappers of the SVG layer and the runtime, and the hook sets handed
// to pugixml, FreeType and HarfBuzz. Every allocation of these layers goes through here, so the
// test-only allocation fault injection of engine_utils.h reaches all of them.
#ifndef KARVANE_SVG_SVG_ALLOC_H
#define KARVANE_SVG_SVG_ALLOC_H

#include <stddef.h>

#include <ft2build.h>
#include FT_SYSTEM_H

// ---- Sys set: the SVG layer and the runtime --------------------------------------------------
// Each forwards to the C function of the same name; the three allocators fail (NULL) while the
// allocation fault injection says so.
void* SysMalloc(size_t size);
void* SysRealloc(void* pointer, size_t size);
void* SysCalloc(size_t count, size_t size);
void SysFree(void* pointer);
void* SysMemset(void* destination, int value, size_t size);
void* SysMemcpy(void* destination, const void* source, size_t size);
void* SysMemmove(void* destination, const void* source, size_t size);
size_t SysStrlen(const char* text);
char* SysStrncpy(char* destination, const char* source, size_t size);
int SysStrcmp(const char* a, const char* b);
int SysStrncmp(const char* a, const char* b, size_t size);
int SysStrncasecmp(const char* a, const char* b, size_t size);
const char* SysStrstr(const char* text, const char* word);
const char* SysStrchr(const char* text, int c);
inline char* SysStrstr(char* text, const char* word) {
    return const_cast<char*>(SysStrstr(static_cast<const char*>(text), word));
}
inline char* SysStrchr(char* text, int c) {
    return const_cast<char*>(SysStrchr(static_cast<const char*>(text), c));
}

// ---- Xml set: pugixml's allocation and deallocation functions ---------------------------------
void* XmlMalloc(size_t size);
void XmlFree(void* pointer);

// ---- Ft set: FreeType's memory callbacks -------------------------------------------------------
// FreeType carries on past some failed allocations (a module left out of a library, a table
// skipped in a face), so each failure is also noted in the u32 that the memory record's `user`
// points at, when it points at one; FtMemTakeFailure reads and clears that note.
void* FtMemAlloc(FT_Memory memory, long size);
void* FtMemRealloc(FT_Memory memory, long currentSize, long newSize, void* block);
void FtMemFree(FT_Memory memory, void* block);
bool FtMemTakeFailure(FT_Memory memory);

// ---- Allocation failures HarfBuzz passes over --------------------------------------------------
// HarfBuzz allocates from the C library and answers a failure by carrying on with less: an empty
// face or font in place of the one asked for, a table or shape plan left out for the rest of a
// face's life. The C library reports every failed allocation in errno (ENOMEM), so a watch kept
// around HarfBuzz calls tells whether one happened; the caller's errno comes back afterwards.
class HbAllocationWatch {
public:
    HbAllocationWatch();
    ~HbAllocationWatch();
    HbAllocationWatch(const HbAllocationWatch&) = delete;
    HbAllocationWatch& operator=(const HbAllocationWatch&) = delete;
    // True once an allocation failed since the watch began.
    bool Failed() const;

private:
    int saved_;
};

// ---- Hb set: HarfBuzz's allocation functions --------------------------------------------------
void* HbMalloc(size_t size);
void* HbRealloc(void* pointer, size_t size);
void* HbCalloc(size_t count, size_t size);
void HbFree(void* pointer);

#endif  // KARVANE_SVG_SVG_ALLOC_H
