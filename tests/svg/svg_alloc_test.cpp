// The allocation wrappers of the SVG layer and the runtime take part in the allocation fault
// injection, and the library hook sets allocate through them.
#include "svg/svg_alloc.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdint.h>

#include "engine/base/engine_utils.h"

namespace {

TEST(SvgAllocTest, FaultInjectionReachesEveryAllocator) {
    struct Allocator {
        const char* name;
        void* (*allocate)();
    };
    const Allocator allocators[] = {
        {"SysMalloc", [] { return SysMalloc(16); }},
        {"SysCalloc", [] { return SysCalloc(4, 4); }},
        {"SysRealloc", [] { return SysRealloc(nullptr, 16); }},
        {"XmlMalloc", [] { return XmlMalloc(16); }},
        {"FtMemAlloc", [] { return FtMemAlloc(nullptr, 16); }},
        {"FtMemRealloc", [] { return FtMemRealloc(nullptr, 0, 16, nullptr); }},
        {"HbMalloc", [] { return HbMalloc(16); }},
        {"HbCalloc", [] { return HbCalloc(4, 4); }},
        {"HbRealloc", [] { return HbRealloc(nullptr, 16); }},
    };
    for (const Allocator& allocator : allocators) {
        AllocFaultInjectSet(2);  // the first succeeds, the second fails
        void* first = allocator.allocate();
        void* second = allocator.allocate();
        AllocFaultInjectSet(0);
        EXPECT_NE(first, nullptr) << allocator.name;
        EXPECT_EQ(second, nullptr) << allocator.name;
        SysFree(first);
    }
}

TEST(SvgAllocTest, ReallocKeepsTheContentAndFreeTypeSizesAreChecked) {
    char* block = static_cast<char*>(SysMalloc(4));
    ASSERT_NE(block, nullptr);
    SysMemcpy(block, "abc", 4);
    block = static_cast<char*>(FtMemRealloc(nullptr, 4, 64, block));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "abc");
    FtMemFree(nullptr, block);
    EXPECT_EQ(FtMemAlloc(nullptr, 0), nullptr);
    EXPECT_EQ(FtMemAlloc(nullptr, -5), nullptr);
}

TEST(SvgAllocTest, StringWrappers) {
    char text[16] = "Hello, world";
    EXPECT_EQ(SysStrlen(text), 12u);
    EXPECT_EQ(SysStrchr(text, ','), text + 5);
    EXPECT_EQ(SysStrstr(text, "wor"), text + 7);
    EXPECT_EQ(SysStrchr(text, 'z'), nullptr);
    EXPECT_EQ(SysStrncasecmp("SVG", "svg", 3), 0);
    EXPECT_LT(SysStrcmp("a", "b"), 0);
    EXPECT_EQ(SysStrncmp("abcd", "abce", 3), 0);
    char copy[8];
    SysStrncpy(copy, "xyz", sizeof(copy));
    EXPECT_STREQ(copy, "xyz");
    SysMemmove(text + 1, text, 5);
    EXPECT_EQ(SysMemset(copy, 0, sizeof(copy)), copy);
    EXPECT_EQ(text[1], 'H');
}

// The watch sees ENOMEM (a failed C-library allocation) set while it is kept, whatever errno held
// before, and gives the caller's errno back when it ends.
TEST(SvgAllocTest, AllocationWatchSeesENOMEMAndRestoresErrno) {
    const struct {
        int before;
        int during;
        bool failed;
    } cases[] = {{0, 0, false}, {ENOMEM, 0, false}, {EINVAL, ENOMEM, true}, {0, EINVAL, false}};
    for (const auto& c : cases) {
        errno = c.before;
        {
            HbAllocationWatch watch;
            EXPECT_FALSE(watch.Failed());
            errno = c.during;
            EXPECT_EQ(watch.Failed(), c.failed) << c.before << " " << c.during;
        }
        EXPECT_EQ(errno, c.before);
    }
}

}  // namespace
