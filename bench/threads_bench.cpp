// Threads against processes: N threads of one process, each drawing its own small document onto
// its own surface, against N single-thread processes doing the same at once. Engine calls of a
// thread find its binding without a lock, so the threads should reach nearly the processes'
// total. Each benchmark runs both measurements alternately (processes, threads, processes,
// threads) and reports the draws per second of each and their ratio.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "karvane_svg.h"

namespace {

const double kSeconds = 1.0;  // measuring time of each phase

double Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// A small icon of about twenty shapes, different for every worker.
std::string WorkerDocument(int index) {
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='96' height='96' viewBox='0 0 48 48'>";
    char shape[256];
    for (int i = 0; i < 20; ++i) {
        uint32_t color = ((uint32_t)(index * 977 + i) * 2654435761u) & 0xFFFFFF;
        int x = (i * 7 + index * 3) % 40, y = (i * 11 + index) % 40;
        if (i % 3 == 0) {
            snprintf(shape, sizeof(shape), "<circle cx='%d.5' cy='%d' r='%d' fill='#%06x' stroke='#223344'/>", x + 4,
                     y + 4, 2 + i % 5, color);
        } else if (i % 3 == 1) {
            snprintf(shape, sizeof(shape), "<rect x='%d' y='%d.25' width='9' height='6' rx='2' fill='#%06x'/>", x, y,
                     color);
        } else {
            snprintf(shape, sizeof(shape), "<path d='M%d %d q6 -9 12 0 t8 6 l-4 5z' fill='#%06x' fill-opacity='.7'/>",
                     x, y + 5, color);
        }
        text += shape;
    }
    return text + "</svg>";
}

// One worker's document and surface, drawn once before the clock starts.
struct Worker {
    uint32_t document = 0;
    uint32_t surface = 0;
    bool Prepare(int index) {
        document = quorDocCreate(WorkerDocument(index).c_str());
        surface = quorSurfaceCreate(96, 96);
        return document && surface && Draw();
    }
    bool Draw() {
        return quorSurfaceClear(surface, 1.0f, 1.0f, 1.0f, 1.0f) == 0 &&
               quorDocDraw(document, surface, QUOR_RENDERING_QUALITY_BETTER) == 0;
    }
    void Release() {
        quorSurfaceDestroy(surface);
        quorDocDestroy(document);
    }
    // Draws until `end`; the number of draws.
    long DrawUntil(double end) {
        long draws = 0;
        while (Now() < end && Draw()) ++draws;
        return draws;
    }
};

// N threads of this process; total draws per second.
double RunThreads(int count) {
    quorInit(1920, 1080, 96.0f);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<long> total{0};
    double end = 0.0;
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            Worker worker;
            bool ok = worker.Prepare(i);
            ready.fetch_add(1);
            while (!go.load()) std::this_thread::yield();
            if (ok) total.fetch_add(worker.DrawUntil(end));
            worker.Release();
        });
    }
    while (ready.load() < count) std::this_thread::yield();
    end = Now() + kSeconds;  // written before `go`, read after it
    go.store(true);
    for (std::thread& thread : threads) thread.join();
    quorDone();
    return total.load() / kSeconds;
}

// N single-thread processes at once; total draws per second.
double RunProcesses(int count) {
    int start[2], results[2];
    if (pipe(start) != 0 || pipe(results) != 0) return 0.0;
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            close(start[1]);
            close(results[0]);
            quorInit(1920, 1080, 96.0f);
            Worker worker;
            bool ok = worker.Prepare(i);
            char byte = 0;
            if (write(results[1], &byte, 1) != 1) _exit(1);  // ready
            if (read(start[0], &byte, 1) != 1) _exit(1);
            long draws = ok ? worker.DrawUntil(Now() + kSeconds) : 0;
            worker.Release();
            quorDone();
            if (write(results[1], &draws, sizeof(draws)) != (ssize_t)sizeof(draws)) _exit(1);
            _exit(0);
        }
        if (pid > 0) children.push_back(pid);
    }
    close(start[0]);
    close(results[1]);
    char byte = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        if (read(results[0], &byte, 1) != 1) break;
    }
    std::vector<char> go(children.size(), 1);
    if (write(start[1], go.data(), go.size()) != (ssize_t)go.size()) {}
    long total = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        long draws = 0;
        if (read(results[0], &draws, sizeof(draws)) == (ssize_t)sizeof(draws)) total += draws;
    }
    close(start[1]);
    close(results[0]);
    for (pid_t pid : children) waitpid(pid, nullptr, 0);
    return total / kSeconds;
}

void BM_ThreadsAgainstProcesses(benchmark::State& state) {
    int count = static_cast<int>(state.range(0));
    double threads = 0.0, processes = 0.0;
    for (auto _ : state) {
        for (int repeat = 0; repeat < 2; ++repeat) {
            processes += RunProcesses(count);
            threads += RunThreads(count);
        }
    }
    double runs = 2.0 * static_cast<double>(state.iterations());
    state.counters["threads_draws/s"] = threads / runs;
    state.counters["processes_draws/s"] = processes / runs;
    state.counters["threads/processes"] = processes > 0.0 ? threads / processes : 0.0;
}
BENCHMARK(BM_ThreadsAgainstProcesses)->Arg(1)->Arg(4)->Arg(15)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
