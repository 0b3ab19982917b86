// The raster calls that scenes spend their frames in, on a full 32-bit frame,
// next to the memcpy floor.

#include <benchmark/benchmark.h>

#include "bench/Floor.h"
#include "platform/raster/Bitmap.h"
#include "platform/raster/Canvas.h"

namespace {

using namespace qlx;

// Fills the whole frame with black and white in turn: each pass XORs the colour with 0xFFFFFF, so
// every fill writes values that differ from the last. ClobberMemory keeps those stores from being
// dropped.
void FillRectFrame(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    TBitmap frame(w, h);
    TCanvas& canvas = frame.Canvas();
    TColor color = clBlack;
    for (auto _ : state) {
        canvas.Brush.Color = color;
        canvas.FillRect({0, 0, w, h});
        color ^= 0xFFFFFF;
        benchmark::ClobberMemory();
    }
    // Bytes are counted as 4 per pixel of the 32-bit frame, so the rate compares directly with the
    // floor's.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * w * h * 4);
}

void DrawFrame(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    // The picture is the same size as the frame, with its left half navy, so Draw copies a whole
    // frame with no clipping.
    TBitmap frame(w, h), picture(w, h);
    picture.Canvas().Brush.Color = clNavy;
    picture.Canvas().FillRect({0, 0, w / 2, h});
    for (auto _ : state) {
        frame.Canvas().Draw(0, 0, picture);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * w * h * 4);
}

void CopyRectStretchFrame(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    // The source is about half size, for example 961 x 541 for a 1920 x 1080 frame, so CopyRect
    // both stretches and ANDs each pixel into the frame.
    TBitmap frame(w, h), picture(w / 2 + 1, h / 2 + 1);
    frame.Canvas().CopyMode = cmSrcAnd;
    for (auto _ : state) {
        frame.Canvas().CopyRect({0, 0, w, h}, picture.Canvas(), {0, 0, w / 2 + 1, h / 2 + 1});
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * w * h * 4);
}

// The loaders' first step: the new white frame flood-filled with the
// background colour. Each iteration fills back the colour of the last one.
void FloodFillFrame(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    TBitmap frame(w, h);
    TCanvas& canvas = frame.Canvas();
    TColor from = clWhite;
    for (auto _ : state) {
        canvas.Brush.Color = from ^ 0xFFFFFF;
        // The frame is all one colour, so fsSurface repaints every pixel from (0, 0) on each pass.
        canvas.FloodFill(0, 0, from, fsSurface);
        from ^= 0xFFFFFF;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * w * h * 4);
}

}  // namespace

// The floor is registered at the same size as the calls below, so their times can be read against
// it.
QLX_BENCH_FLOOR(1920, 1080);
BENCHMARK(FillRectFrame)->Args({1920, 1080});
BENCHMARK(DrawFrame)->Args({1920, 1080});
BENCHMARK(CopyRectStretchFrame)->Args({1920, 1080});
BENCHMARK(FloodFillFrame)->Args({1920, 1080});

BENCHMARK_MAIN();
