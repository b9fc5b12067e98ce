// The shared library exports exactly the 43 quor* functions: reads the defined symbols of its
// dynamic symbol table straight from the ELF file.
#include <elf.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Compares the names in the library's dynamic symbol table with this list in both directions, so
// an extra export fails the test and so does a missing one. SharedLibraryPath chooses the file,
// ReadDefinedDynamicSymbols copies it into memory and collects the names, and the test compares
// the two as sets. The library is read as plain bytes and not loaded for this. Adding or removing
// an export means changing both this list and the count checked in the test.
const char* const kExported[] = {
    "quorInit",
    "quorDone",
    "quorGetLastError",
    "quorConfigSet",
    "quorConfigGet",
    "quorLanguageSet",
    "quorResourceSet",
    "quorMaxCurrentThreads",
    "quorSurfaceMaxDimension",
    "quorLogBufferSet",
    "quorLogPrint",
    "quorLogBufferInfo",
    "quorSurfaceCreate",
    "quorSurfaceDestroy",
    "quorSurfaceResize",
    "quorSurfaceWidth",
    "quorSurfaceHeight",
    "quorSurfacePixels",
    "quorSurfaceCopy",
    "quorSurfaceTexturePtrSet",
    "quorSurfaceTextureCopyAndDestroyFuncGet",
    "quorSurfaceViewportGet",
    "quorSurfaceViewportSet",
    "quorSurfaceClear",
    "quorDocCreate",
    "quorDocDestroy",
    "quorDocWidth",
    "quorDocHeight",
    "quorDocViewportGet",
    "quorDocViewportSet",
    "quorDocViewportAlignmentGet",
    "quorDocViewportAlignmentSet",
    "quorDocDraw",
    "quorPointMap",
    "quorPackingBegin",
    "quorPackingAdd",
    "quorPackingEnd",
    "quorPackingBinsCount",
    "quorPackingBinInfo",
    "quorPackingBinRects",
    "quorPackingDraw",
    "quorPackingRectsDraw",
    "quorGetString",
};

// A path fixed at build time wins. Otherwise the search starts from the running program and not
// from the working directory, so the test can be started from anywhere.
std::string SharedLibraryPath() {
#ifdef KARVANE_SHARED_LIB_PATH
    return KARVANE_SHARED_LIB_PATH;
#else
    // Beside the test program, or in the directory above it.
    char self[PATH_MAX] = {};
    // readlink writes no closing NUL, so the string is built from the returned length. A failure,
    // -1, falls back to ".".
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string directory = length > 0 ? std::string(self, static_cast<size_t>(length)) : std::string(".");
    // /a/b/test becomes /a/b. In the fallback "." there is no slash: find_last_of gives npos and
    // substr keeps the whole string.
    directory = directory.substr(0, directory.find_last_of('/'));
    for (const std::string& candidate : {directory + "/libKarvaneSVG.so.2", directory + "/../libKarvaneSVG.so.2"}) {
        if (access(candidate.c_str(), R_OK) == 0) return candidate;
    }
    // Neither candidate can be read. A path is returned all the same, so that the failure message
    // of the test can name it.
    return directory + "/libKarvaneSVG.so.2";
#endif
}

// Names of the defined global and weak symbols of the dynamic symbol table; false when the file
// is not a readable 64-bit ELF file.
bool ReadDefinedDynamicSymbols(const std::string& path, std::vector<std::string>* names) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The size is tested first because the magic bytes and the class are read from the header.
    // Other classes are refused, as the Elf64 structures below would not fit them.
    if (bytes.size() < sizeof(Elf64_Ehdr) || memcmp(bytes.data(), ELFMAG, SELFMAG) != 0 ||
        bytes[EI_CLASS] != ELFCLASS64) {
        return false;
    }
    // Compares without adding offset and size, whose sum could wrap around. In a file of 100
    // bytes, offset 90 with size 20 asks whether 20 <= 10 and is refused.
    auto inFile = [&](uint64_t offset, uint64_t size) { return offset <= bytes.size() && size <= bytes.size() - offset; };
    Elf64_Ehdr header;
    // Structures are copied out instead of being cast in place, because a file offset promises no
    // alignment.
    memcpy(&header, bytes.data(), sizeof(header));
    if (header.e_shentsize != sizeof(Elf64_Shdr) || !inFile(header.e_shoff, uint64_t(header.e_shnum) * sizeof(Elf64_Shdr))) {
        return false;
    }
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    memcpy(sections.data(), bytes.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    bool found = false;
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_type != SHT_DYNSYM || section.sh_entsize != sizeof(Elf64_Sym)) continue;
        // For a symbol table, sh_link is the index of the section with its names, so it must be in
        // range before it is used.
        if (section.sh_link >= sections.size() || !inFile(section.sh_offset, section.sh_size)) return false;
        const Elf64_Shdr& strings = sections[section.sh_link];
        if (!inFile(strings.sh_offset, strings.sh_size)) return false;
        // Set before any symbol is read: a table without exports gives true and no names, a file
        // without a table gives false.
        found = true;
        const uint64_t count = section.sh_size / sizeof(Elf64_Sym);
        for (uint64_t i = 1; i < count; ++i) {  // entry 0 is the null symbol
            Elf64_Sym symbol;
            memcpy(&symbol, bytes.data() + section.sh_offset + i * sizeof(Elf64_Sym), sizeof(symbol));
            const unsigned binding = ELF64_ST_BIND(symbol.st_info);
            const unsigned type = ELF64_ST_TYPE(symbol.st_info);
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_shndx == SHN_ABS) continue;  // imports, version nodes
            if (binding == STB_LOCAL || type == STT_SECTION || type == STT_FILE) continue;
            if (symbol.st_name >= strings.sh_size) return false;
            const char* name = bytes.data() + strings.sh_offset + symbol.st_name;
            // The length is bounded by the end of the string table, so a name lacking its NUL
            // cannot run on into other bytes.
            names->push_back(std::string(name, strnlen(name, strings.sh_size - symbol.st_name)));
        }
    }
    return found;
}

TEST(ExportsTest, SharedLibraryExportsExactlyTheInterface) {
    const std::string path = SharedLibraryPath();
    std::vector<std::string> names;
    ASSERT_TRUE(ReadDefinedDynamicSymbols(path, &names)) << "cannot read the dynamic symbols of " << path;
    const std::set<std::string> expected(std::begin(kExported), std::end(kExported));
    // A name listed twice would disappear in the set; the size check catches that.
    ASSERT_EQ(expected.size(), 43u);
    std::set<std::string> seen;
    for (const std::string& name : names) {
        EXPECT_TRUE(expected.count(name) == 1) << "unexpected exported symbol: " << name;
        seen.insert(name);
    }
    for (const std::string& name : expected) EXPECT_TRUE(seen.count(name) == 1) << "not exported: " << name;
}

}  // namespace
