// Lenient base64 decoding of clean input against memcpy of the same number of bytes. Throughput
// counts the base64 text read, so both sides move the same bytes through memory.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bridge/base64.hpp"

namespace {

// Clean standard-alphabet text of `size` bytes (a multiple of 4, so no padding is needed).
std::string clean_base64(std::size_t size) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text(size - size % 4, '\0');
    std::uint32_t state = 12345;
    for (char& c : text) {
        state = state * 1664525u + 1013904223u;
        c = kAlphabet[state >> 26];
    }
    return text;
}

void BM_DecodeLenient(benchmark::State& state) {
    const std::string text = clean_base64(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string bytes = dorvan::decode_base64_lenient(text);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

// The decoder allocates its result each time, so the reference does too.
void BM_Memcpy(benchmark::State& state) {
    const std::string text = clean_base64(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string copy(text.size(), '\0');
        std::memcpy(copy.data(), text.data(), text.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

constexpr std::int64_t kMB = 1000 * 1000;

}  // namespace

BENCHMARK(BM_DecodeLenient)
    ->Arg(1 * kMB)
    ->Arg(10 * kMB)
    ->Arg(100 * kMB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Arg(1 * kMB)->Arg(10 * kMB)->Arg(100 * kMB)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
