// The native part of a save: "dorvan-save-file" payload text in, file renamed into place,
// against memcpy of the payload plus write() of the decoded bytes into the same folder.
// Rounds are interleaved (the order of the two sides alternates); the first is a warm-up and
// is discarded. Prints one JSON object on stdout.
//
//   save_bench FOLDER [ROUNDS]
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "bench_stats.hpp"
#include "process_tree.hpp"
#include "saving/dosya_kaydet.hpp"
#include "saving/save_listeners.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using dorvan::bench::summarize;
using dorvan::bench::to_json;

// The fixed seed gives the same bytes on each run, so results can be compared. Bytes come in
// blocks of eight; a remainder below eight would stay zero, but both sizes main uses divide
// evenly.
std::string random_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::mt19937_64 gen(42);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t v = gen();
        std::memcpy(bytes.data() + i, &v, 8);
    }
    return bytes;
}

// Standard base64 with padding: three bytes become 24 bits and then four symbols, so "Man" gives
// "TWFu". A tail of one byte gives two symbols and "==", so "M" gives "TQ==".
std::string encode_base64(const std::string& bytes) {
    static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups of four: 10,000,000 bytes make 3,333,334 groups, or 13,333,336
    // symbols.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The cast to uint8_t comes first because char may be signed: a byte of 0x80 or more would
        // otherwise widen to a negative number and push the table index out of range.
        const std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16 |
                                std::uint32_t(std::uint8_t(bytes[i + 1])) << 8 |
                                std::uint8_t(bytes[i + 2]);
        out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], k[v & 63]};
    }
    if (i < bytes.size()) {
        std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        out += k[v >> 18];
        out += k[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? k[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Side {
    std::vector<double> seconds;
};

struct NativeTimes {
    double total = 0;
    double parse = 0;  // read_save_request: the payload's JSON into name and base64
};

// Payload text in, file in place: the listener's parsing and dosya_kaydet.
NativeTimes run_native(const fs::path& folder, const std::string& payload, std::size_t expect) {
    const auto start = Clock::now();
    auto request = dorvan::read_save_request(payload);
    const double parsed = seconds_since(start);
    auto path =
        request ? dorvan::dosya_kaydet(folder, request->name, request->b64.raw) : std::nullopt;
    // The clock stops before the size check and the removal, so neither counts as saving time.
    // parsed was taken from the same start and is therefore a part of this total, not an addition
    // to it.
    const double s = seconds_since(start);
    if (!path || fs::file_size(*path) != expect) {
        std::cerr << "save_bench: the native save failed\n";
        std::exit(1);
    }
    fs::remove(*path);
    return {s, parsed};
}

double run_reference(const fs::path& folder, const std::string& payload, const std::string& bytes) {
    const auto start = Clock::now();
    std::string copy(payload.size(), '\0');
    std::memcpy(copy.data(), payload.data(), payload.size());
    const fs::path path = folder / "reference.bin";
    // O_EXCL makes the open fail if the file already exists, so each round has to remove its file
    // for the next one to work.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from done. After a failed open
    // the loop is skipped, done stays 0 and the size check below ends the program.
    while (fd >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += std::size_t(n);
    }
    if (fd >= 0) ::close(fd);
    const double s = seconds_since(start);
    if (done != bytes.size()) {
        std::cerr << "save_bench: the reference write failed\n";
        std::exit(1);
    }
    fs::remove(path);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: save_bench FOLDER [ROUNDS]\n";
        return 2;
    }
    const fs::path folder = argv[1];
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 7;
    fs::create_directories(folder);

    nlohmann::json sizes = nlohmann::json::array();
    for (const std::size_t size : {std::size_t{10'000'000}, std::size_t{100'000'000}}) {
        const std::string bytes = random_bytes(size);
        const std::string payload = R"({"name":"bench.bin","b64":")" + encode_base64(bytes) + "\"}";
        std::vector<double> native, reference, peak_ratio, parse_share;
        // Runs rounds + 1 times, as round 0 is thrown away: the default of 7 means 8 passes and 7
        // samples. Even rounds run the native side first, odd ones the reference.
        for (int round = 0; round <= rounds; ++round) {
            NativeTimes n;
            double r = 0;
            const bool native_first = round % 2 == 0;
            if (!native_first) r = run_reference(folder, payload, bytes);
            // The memory readings enclose run_native alone. If the reference ran between the reset
            // and the VmHWM reading, its copy of the payload would count towards the native peak.
            const auto rss_before = dorvan::bench::status_kb(::getpid(), "VmRSS");
            const bool peak_ok = dorvan::bench::reset_peak(::getpid());
            n = run_native(folder, payload, size);
            const auto hwm = dorvan::bench::status_kb(::getpid(), "VmHWM");
            if (native_first) r = run_reference(folder, payload, bytes);
            if (round == 0) continue;  // warm-up
            // Decimal megabytes per second: 10,000,000 bytes in 0.02 s is 500.
            native.push_back(double(size) / n.total / 1e6);
            parse_share.push_back(n.parse / n.total);
            reference.push_back(double(size) / r / 1e6);
            if (peak_ok && hwm && rss_before) {
                // The readings are in units of 1024 bytes. For a 10,000,000-byte file, 19,532 kB
                // above the starting size gives about 2.0, or twice the file. Rounds without
                // usable readings add no sample, so this list can be shorter than the others.
                peak_ratio.push_back(double(*hwm - *rss_before) * 1024.0 / double(size));
            }
        }
        sizes.push_back({
            {"file_bytes", size},
            {"payload_bytes", payload.size()},
            {"native_MBps", to_json(summarize(native))},
            {"reference_MBps", to_json(summarize(reference))},
            {"ratio_native_to_reference",
             to_json(summarize(dorvan::bench::ratios(native, reference)))},
            {"peak_extra_memory_to_file_size", to_json(summarize(peak_ratio))},
            {"share_of_native_time_in_json_parse", to_json(summarize(parse_share))},
        });
    }
    std::cout << nlohmann::json{{"warmup_rounds_discarded", 1}, {"sizes", sizes}}.dump(2) << "\n";
    return 0;
}
