// Lenient base64 decoding of clean input against memcpy of the same number of bytes. Throughput
// counts the base64 text read, so both sides move the same bytes through memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "saving/base64.hpp"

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

// As a save decodes: a piece of text at a time into one reused buffer, so no fresh memory is
// touched and the figure is the decoder's own speed at any size.
constexpr std::size_t kPiece = std::size_t{1} << 20;

void BM_DecodeLenientPieces(benchmark::State& state) {
    const std::string text = clean_base64(static_cast<std::size_t>(state.range(0)));
    std::string buffer(dorvan::base64_decoded_bound(kPiece), '\0');
    for (auto _ : state) {
        dorvan::Base64Carry carry;
        for (std::size_t at = 0; at < text.size(); at += kPiece) {
            const std::string_view piece = std::string_view(text).substr(at, kPiece);
            benchmark::DoNotOptimize(dorvan::decode_base64_lenient(piece, carry, buffer.data()));
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

void BM_MemcpyPieces(benchmark::State& state) {
    const std::string text = clean_base64(static_cast<std::size_t>(state.range(0)));
    std::string buffer(kPiece, '\0');
    for (auto _ : state) {
        for (std::size_t at = 0; at < text.size(); at += kPiece) {
            const std::size_t n = std::min(kPiece, text.size() - at);
            std::memcpy(buffer.data(), text.data() + at, n);
            benchmark::DoNotOptimize(buffer.data());
            benchmark::ClobberMemory();
        }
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
BENCHMARK(BM_DecodeLenientPieces)
    ->Arg(1 * kMB)
    ->Arg(10 * kMB)
    ->Arg(100 * kMB)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyPieces)
    ->Arg(1 * kMB)
    ->Arg(10 * kMB)
    ->Arg(100 * kMB)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
