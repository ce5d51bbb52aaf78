// Suppression and score order side by side with their references, then a
// short table of the speed-ups measured in this one run. Each benchmark is
// repeated a few times and the table takes the median: the machines are
// shared and a single repetition can catch a neighbour's burst.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <string>

#include "candidates.h"
#include "literal_nms.h"
#include "lumeno/suppression.h"
#include "tensor_layout.h"

namespace {

const float kOverlapThreshold = 0.45f;
const int kRepetitions = 3;

struct CandidateSet {
    std::string name;
    std::vector<bbox> records;
};

std::vector<CandidateSet> suppression_sets() {
    Random random(4242);
    std::vector<CandidateSet> sets;
    sets.push_back({"clustered 1000, 30 objects", clustered_candidates(random, 1000, 30)});
    sets.push_back({"clustered 5000, 30 objects", clustered_candidates(random, 5000, 30)});
    sets.push_back({"scattered 5000", scattered_candidates(random, 5000)});
    const int full = lumeno::layout::kRows;
    sets.push_back({"scattered " + std::to_string(full), scattered_candidates(random, full)});
    sets.push_back({"separate " + std::to_string(full), separate_candidates(random, full)});
    return sets;
}

using Suppression = std::vector<bbox> (*)(const std::vector<bbox>&, const float&);

void run_suppression(benchmark::State& state, Suppression suppress, const std::vector<bbox>* records) {
    std::size_t kept = 0;
    for (auto _ : state) {
        const std::vector<bbox> result = suppress(*records, kOverlapThreshold);
        kept = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["kept"] = static_cast<double>(kept);
}

bool scores_before(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && !std::isnan(b);
    }
    return a < b;
}

template <typename Sort>
std::vector<int> sorted_positions(const std::vector<bbox>& records, Sort sort) {
    std::vector<int> order(records.size());
    std::iota(order.begin(), order.end(), 0);
    sort(order.begin(), order.end(), [&records](int i, int j) {
        return scores_before(records[static_cast<std::size_t>(i)].score,
                             records[static_cast<std::size_t>(j)].score);
    });
    return order;
}

using Ordering = std::vector<int> (*)(const std::vector<bbox>&);

std::vector<int> with_std_sort(const std::vector<bbox>& records) {
    return sorted_positions(records, [](auto first, auto last, auto less) { std::sort(first, last, less); });
}

std::vector<int> with_std_stable_sort(const std::vector<bbox>& records) {
    return sorted_positions(records,
                            [](auto first, auto last, auto less) { std::stable_sort(first, last, less); });
}

void run_ordering(benchmark::State& state, Ordering order, const std::vector<bbox>* records) {
    for (auto _ : state) {
        const std::vector<int> result = order(*records);
        benchmark::DoNotOptimize(result.data());
    }
}

// Remembers each benchmark's median real time (microseconds) for the table.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times_[run.run_name.function_name] = run.GetAdjustedRealTime();
                kept_[run.run_name.function_name] =
                    run.counters.count("kept") ? run.counters.at("kept").value : 0;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double time(const std::string& name) const {
        const auto found = times_.find(name);
        return found == times_.end() ? NAN : found->second;
    }
    double kept(const std::string& name) const {
        const auto found = kept_.find(name);
        return found == kept_.end() ? NAN : found->second;
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, double> kept_;
};

void print_table(const TableReporter& reporter, const std::vector<CandidateSet>& sets,
                 const std::vector<int>& ordering_sizes) {
    std::printf("\n%-28s %6s %12s %14s %9s\n", "suppression, threshold 0.45", "kept", "nms (us)",
                "literal (us)", "speed-up");
    for (const CandidateSet& set : sets) {
        const double fast = reporter.time("nms/" + set.name);
        const double literal = reporter.time("literal/" + set.name);
        std::printf("%-28s %6.0f %12.1f %14.1f %8.1fx\n", set.name.c_str(),
                    reporter.kept("nms/" + set.name), fast, literal, literal / fast);
    }
    std::printf("\n%-28s %12s %14s %18s\n", "score order", "argsort (us)", "std::sort (us)",
                "std::stable_sort (us)");
    for (const int size : ordering_sizes) {
        const std::string suffix = "/" + std::to_string(size);
        std::printf("%-28s %12.1f %14.1f %18.1f\n", (std::to_string(size) + " records").c_str(),
                    reporter.time("argsort_byscore" + suffix), reporter.time("std::sort" + suffix),
                    reporter.time("std::stable_sort" + suffix));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<CandidateSet> sets = suppression_sets();
    for (const CandidateSet& set : sets) {
        benchmark::RegisterBenchmark(("nms/" + set.name).c_str(), run_suppression, nms, &set.records)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly();
        benchmark::RegisterBenchmark(("literal/" + set.name).c_str(), run_suppression, literal_nms,
                                     &set.records)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly();
    }

    const std::vector<int> ordering_sizes{1000, lumeno::layout::kRows};
    Random random(77);
    std::vector<std::vector<bbox>> ordering_sets;
    for (const int size : ordering_sizes) {
        ordering_sets.push_back(scattered_candidates(random, size));
    }
    const std::pair<const char*, Ordering> orderings[] = {
        {"argsort_byscore", argsort_byscore},
        {"std::sort", with_std_sort},
        {"std::stable_sort", with_std_stable_sort},
    };
    for (std::size_t i = 0; i < ordering_sizes.size(); ++i) {
        for (const auto& [name, ordering] : orderings) {
            benchmark::RegisterBenchmark((std::string(name) + "/" + std::to_string(ordering_sizes[i])).c_str(),
                                         run_ordering, ordering, &ordering_sets[i])
                ->Unit(benchmark::kMicrosecond)
                ->Repetitions(kRepetitions)
                ->ReportAggregatesOnly();
        }
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_table(reporter, sets, ordering_sizes);
    benchmark::Shutdown();
    return 0;
}
