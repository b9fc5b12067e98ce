// quorInit when a lock cannot be created: the library mutex (first pthread_mutex_init) or the
// engine's (second). Either failure is reported as 4 and the library stays uninitialised.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdint.h>

#include <atomic>

#include "karvane_svg.h"
#include "runtime/global_context.h"

namespace {

// 0: off; n > 0: the n-th pthread_mutex_init from now fails (once).
std::atomic<int> gFailMutexInit{0};

}  // namespace

// Takes the place of the C library's function for this test program; the library's code is
// linked into it, so its mutex creation comes here.
extern "C" int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attributes) {
    typedef int (*MutexInitFunction)(pthread_mutex_t*, const pthread_mutexattr_t*);
    static MutexInitFunction real = reinterpret_cast<MutexInitFunction>(dlsym(RTLD_NEXT, "pthread_mutex_init"));
    int countdown = gFailMutexInit.load();
    if (countdown > 0) {
        gFailMutexInit.store(countdown - 1);
        if (countdown == 1) return 12;  // ENOMEM
    }
    return real(mutex, attributes);
}

namespace {

TEST(InitFailureTest, LockFailuresAreReportedAndLeaveTheLibraryUninitialised) {
    // 1: the library mutex; 2: the engine's mutex (created by the engine's start-up).
    for (int which : {1, 2}) {
        gFailMutexInit.store(which);
        EXPECT_EQ(quorInit(640, 480, 96.0f), 4u) << "failing mutex " << which;
        gFailMutexInit.store(0);
        EXPECT_EQ(GetQuorGlobalContext()->initialised, 0u);
        EXPECT_EQ(quorGetLastError(), 1u);
        EXPECT_EQ(quorSurfaceCreate(4, 4), 0u);
        EXPECT_EQ(quorResourceSet("x", "OTTO0", 5, QUOR_RESOURCE_FONT, 0), 1u);
        quorDone();  // nothing to do

        // A later attempt works normally.
        ASSERT_EQ(quorInit(640, 480, 96.0f), 0u);
        EXPECT_NE(quorSurfaceCreate(4, 4), 0u);
        EXPECT_EQ(quorGetLastError(), 0u);
        quorDone();
    }
}

}  // namespace
