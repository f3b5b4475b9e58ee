/*
 * Reduces a series of measured rounds to its median and range for the JSON output, and divides two
 * series round by round.
 */
#include "bench_stats.hpp"

#include <algorithm>
#include <cstddef>

namespace dorvan::bench {

Summary summarize(std::vector<double> values) {
    Summary s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An even count averages the two middle values: 1, 2, 4, 9 gives 3.
    s.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.min = values.front();
    s.max = values.back();
    s.rounds = static_cast<int>(n);
    return s;
}

nlohmann::json to_json(const Summary& s) {
    return {{"median", s.median}, {"min", s.min}, {"max", s.max}, {"rounds", s.rounds}};
}

std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> out;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // A zero divisor drops its round, so the result can be shorter than the inputs.
        if (b[i] != 0) out.push_back(a[i] / b[i]);
    }
    return out;
}

}  // namespace dorvan::bench
