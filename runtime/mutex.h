// The runtime's mutex wrappers and thread identity. Every wrapper returns 1 on success and 0 on
// failure and keeps no lock depth; the mutex is not recursive.
#ifndef KARVANE_RUNTIME_MUTEX_H
#define KARVANE_RUNTIME_MUTEX_H

#include <pthread.h>
#include <stdint.h>

struct Mutex {
    pthread_mutex_t handle;
};

uint32_t MutexInit(Mutex* mutex);
uint32_t MutexLock(Mutex* mutex);
uint32_t MutexUnlock(Mutex* mutex);
uint32_t MutexDestroy(Mutex* mutex);

// The platform identity of the calling thread. Identities of exited threads are reused, so
// thread contexts are not found by it alone (see AcquireThreadContext).
pthread_t ThreadSelf();

#endif  // KARVANE_RUNTIME_MUTEX_H
