#pragma once

// The floor that frame benchmarks are read against: one memcpy of a whole
// 32-bit frame, measured in the same run. A drawing call that touches every
// pixel of a frame cannot be expected to beat it; its ratio to the floor is
// the figure worth reporting.
//
//     #include "bench/Floor.h"
//     QLX_BENCH_FLOOR(1920, 1080);
//     void Tick(benchmark::State& state) { bench::TimeInFloors(state, [] { DrawOnce(); }); }

#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace qlx::bench {

// state.range(0) x state.range(1) pixels of 4 bytes, copied once per iteration.
inline void FloorMemcpyFrame(benchmark::State& state) {
    const auto bytes = std::size_t(state.range(0)) * std::size_t(state.range(1)) * 4;
    std::vector<std::uint8_t> from(bytes, 0x5A), to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

// CPU time of this thread, so that other programs sharing the machine do
// not count against a ratio as they would in wall-clock time.
inline double ThreadSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// CPU seconds of one memcpy of a w x h 32-bit frame, for benchmarks that
// report their cost as a ratio to it in a counter.
inline double FloorSeconds(int w, int h) {
    const std::size_t bytes = std::size_t(w) * std::size_t(h) * 4;
    std::vector<std::uint8_t> from(bytes, 0x5A), to(bytes, 0);
    std::memcpy(to.data(), from.data(), bytes);  // the pages exist from here on
    constexpr int Runs = 40;
    const double start = ThreadSeconds();
    for (int run = 0; run < Runs; ++run) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    return (ThreadSeconds() - start) / Runs;
}

// Times `timed` once per iteration in this thread's CPU time, after
// `untimed` has run outside the measured time, and reports the mean cost in
// the "floors" counter against a frame of state.range(0) x state.range(1).
// The time also goes to the benchmark for those that UseManualTime().
template <class Timed, class Untimed>
void TimeInFloors(benchmark::State& state, Timed&& timed, Untimed&& untimed) {
    const int w = int(state.range(0)), h = int(state.range(1));
    double total = 0;
    for (auto _ : state) {
        untimed();
        const double start = ThreadSeconds();
        timed();
        benchmark::ClobberMemory();
        const double seconds = ThreadSeconds() - start;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["floors"] = total / double(state.iterations()) / FloorSeconds(w, h);
}

template <class Timed>
void TimeInFloors(benchmark::State& state, Timed&& timed) {
    TimeInFloors(state, timed, [] {});
}

}  // namespace qlx::bench

#define QLX_BENCH_FLOOR(width, height) \
    BENCHMARK(::qlx::bench::FloorMemcpyFrame)->Name("Floor/memcpy")->Args({width, height})
