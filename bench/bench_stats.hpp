// Median and range of repeated rounds, the form every figure is reported in.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

namespace dorvan::bench {

struct Summary {
    double median = 0;
    double min = 0;
    double max = 0;
    int rounds = 0;
};

Summary summarize(std::vector<double> values);

// {"median", "min", "max", "rounds"}.
nlohmann::json to_json(const Summary& s);

// Per-round ratios a[i] / b[i] of two interleaved series of the same length.
std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace dorvan::bench
