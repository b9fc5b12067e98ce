// The steps every exported function that works on the calling thread's context shares, written
// once: find or create the thread's context, do the work, record the code the work leaves as
// the thread's last error (success included).
#ifndef KARVANE_RUNTIME_THREAD_ENTRY_H
#define KARVANE_RUNTIME_THREAD_ENTRY_H

#include <stdint.h>

#include <utility>

#include "runtime/global_context.h"
#include "runtime/thread_context.h"

template <typename Work>
using ThreadEntryResult = decltype(std::declval<Work&>()(std::declval<ThreadContext*>(), std::declval<uint32_t&>()));

// For functions that return a value: `work(context, code)` returns it and sets the code (0 to
// start). Without a context nothing runs and `failed` comes back.
template <typename Work>
ThreadEntryResult<Work> RunOnThread(QuorGlobalContext* global, ThreadEntryResult<Work> failed, Work work) {
    uint32_t code = 0;
    ThreadContext* context = global->EnterThread(&code);
    if (context == nullptr) return failed;
    ThreadEntryResult<Work> result = work(context, code);
    context->SetLastError(code);
    return result;
}

// For functions that return their code: `work(context, code)` sets it. Without a context nothing
// runs and the reason (not initialised, out of memory) comes back.
template <typename Work>
uint32_t RunOnThread(QuorGlobalContext* global, Work work) {
    uint32_t code = 0;
    ThreadContext* context = global->EnterThread(&code);
    if (context == nullptr) return code;
    work(context, code);
    context->SetLastError(code);
    return code;
}

#endif  // KARVANE_RUNTIME_THREAD_ENTRY_H
