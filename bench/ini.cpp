// Reading the settings from a huge QLX.ini: the reader must stay linear in
// the file size, however the lines fall into sections.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "settings/Settings.h"

namespace {

constexpr std::size_t FileBytes = 50u << 20;

const char* const RealSections[] = {"PATH",         "PASS",
                                    "MAIN_SEL",     "SUB_SEL",
                                    "RAMDOM CEKED", "SCHEMATIC_COLOR",
                                    "CAL_USA_BACK", "OTHER_ROGO_ROUND"};

std::string RandomWord(std::mt19937& rng, std::size_t maxLength) {
    std::uniform_int_distribution<std::size_t> length(1, maxLength);
    std::uniform_int_distribution<int> letter('A', 'Z');
    std::string word(length(rng), ' ');
    for (char& c : word) c = static_cast<char>(letter(rng));
    return word;
}

// oneSection: every key line in one section that the settings read, the
// worst case for indexing keys; otherwise a mix of sections (some real),
// keys, comments and junk lines.
std::string MakeFile(bool oneSection) {
    const std::string path = "/tmp/qlx-bench-ini-" + std::to_string(::getpid()) +
                             (oneSection ? "-one.ini" : "-mixed.ini");
    std::mt19937 rng(12345);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::size_t written = 0;
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<std::size_t> real(0, std::size(RealSections) - 1);
    if (oneSection) written += (out << "[RAMDOM CEKED]\r\n", 16);
    while (written < FileBytes) {
        std::string line;
        int k = kind(rng);
        if (!oneSection && k < 3) {
            line =
                "[" + (k == 0 ? std::string(RealSections[real(rng)]) : RandomWord(rng, 16)) + "]";
        } else if (!oneSection && k < 6) {
            line = "; " + RandomWord(rng, 60);
        } else if (!oneSection && k < 8) {
            line = RandomWord(rng, 40);
        } else {
            line = RandomWord(rng, 12) + " = " + RandomWord(rng, 50);
        }
        line += "\r\n";
        out << line;
        written += line.size();
    }
    return path;
}

void BM_LoadSettingsFrom50MB(benchmark::State& state) {
    const std::string path = MakeFile(state.range(0) != 0);
    for (auto _ : state) {
        qlx::SaverSettings s = qlx::LoadSettingsFrom(path);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(FileBytes));
    std::remove(path.c_str());
}
BENCHMARK(BM_LoadSettingsFrom50MB)
    ->ArgName("oneSection")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
