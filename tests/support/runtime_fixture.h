// GoogleTest fixture for the runtime: initialises the library for a 640 x 480 screen at 96 dpi
// and shuts it down after each test, so that every test starts from a fresh global context.
// Also helpers to run a call on a thread of its own.
#ifndef KARVANE_TESTS_SUPPORT_RUNTIME_FIXTURE_H
#define KARVANE_TESTS_SUPPORT_RUNTIME_FIXTURE_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <thread>
#include <utility>

#include "engine/base/engine_utils.h"
#include "karvane_svg.h"
#include "runtime/global_context.h"

class RuntimeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        AllocFaultInjectSet(0);
        ASSERT_EQ(quorInit(640, 480, 96.0f), 0u);
    }

    void TearDown() override {
        AllocFaultInjectSet(0);
        quorDone();
    }

    static QuorGlobalContext* Global() { return GetQuorGlobalContext(); }
};

// Runs `body` on a new thread and waits for it.
template <typename Body>
void RunOnNewThread(Body&& body) {
    std::thread thread(std::forward<Body>(body));
    thread.join();
}

#endif  // KARVANE_TESTS_SUPPORT_RUNTIME_FIXTURE_H
