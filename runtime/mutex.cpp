/*
 * The mutex wrappers compare the pthread result with zero, so callers learn that a call failed but
 * not which error it was.
 */
#include "runtime/mutex.h"

uint32_t MutexInit(Mutex* mutex) {
    return pthread_mutex_init(&mutex->handle, nullptr) == 0 ? 1u : 0u;
}

uint32_t MutexLock(Mutex* mutex) {
    return pthread_mutex_lock(&mutex->handle) == 0 ? 1u : 0u;
}

uint32_t MutexUnlock(Mutex* mutex) {
    return pthread_mutex_unlock(&mutex->handle) == 0 ? 1u : 0u;
}

uint32_t MutexDestroy(Mutex* mutex) {
    return pthread_mutex_destroy(&mutex->handle) == 0 ? 1u : 0u;
}

pthread_t ThreadSelf() {
    return pthread_self();
}
