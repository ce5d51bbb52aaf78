// Suppression beside what a user would otherwise write (a plain greedy loop)
// and beside its floor (one read of the records, a radix argsort of the
// scores, writing the kept records), on detector-like, scattered, separate
// and one-object sets from 5 to 25200 records; then score order beside the
// standard sorts. Times are thread CPU time; each benchmark is repeated, the
// repetitions of all benchmarks are interleaved at random and the table takes
// medians, all from this one run: the machines are shared and noisy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <string>

#include "bits.h"
#include "candidates.h"
#include "lumeno/suppression.h"
#include "overlap_kernel.h"
#include "tensor_layout.h"

namespace {

const float kOverlapThreshold = 0.45f;
const int kRepetitions = 9;
const double kMinSecondsPerRepetition = 0.05;

struct CandidateSet {
    std::string name;
    std::vector<bbox> records;
    std::size_t kept;
};

std::string sized(const std::string& family, int size) { return family + " " + std::to_string(size); }

std::vector<CandidateSet> suppression_sets() {
    const int full = lumeno::layout::kRows;
    Random random(4242);
    std::vector<CandidateSet> sets;
    const auto add = [&sets](std::string name, std::vector<bbox> records) {
        sets.push_back({std::move(name), std::move(records), 0});
    };
    for (const int size : {5, 20, 100}) {
        add(sized("detector, 30 objects,", size), clustered_candidates(random, size, 30));
    }
    for (const int size : {300, 1000, 3000}) {
        for (const int objects : {10, 30, 60}) {
            add(sized("detector, " + std::to_string(objects) + " objects,", size),
                clustered_candidates(random, size, objects));
        }
    }
    for (const int size : {5, 20, 100, 1000, 5000, full}) {
        add(sized("scattered", size), scattered_candidates(random, size));
    }
    for (const int size : {5, 20, 100, full}) {
        add(sized("separate", size), separate_candidates(random, size));
    }
    for (const int size : {5, 20, 100, full}) {
        add(sized("one object", size), clustered_candidates(random, size, 1));
    }
    return sets;
}

bool scores_before(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && !std::isnan(b);
    }
    return a < b;
}

// Positions by ascending score, NaN first, ties in position order.
std::vector<int> stably_sorted_positions(const std::vector<bbox>& records) {
    std::vector<int> order(records.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&records](int i, int j) {
        return scores_before(records[static_cast<std::size_t>(i)].score,
                             records[static_cast<std::size_t>(j)].score);
    });
    return order;
}

// What a user would write: a stable sort of the scores, a suppressed flag
// per record, each kept record compared with the records after it. The
// overlap arithmetic is the library's own rule, one pair at a time.
std::vector<bbox> greedy_loop(const std::vector<bbox>& records, const float& threshold) {
    const std::vector<int> order = stably_sorted_positions(records);
    std::vector<float> areas(records.size());
    std::transform(records.begin(), records.end(), areas.begin(),
                   [](const bbox& record) { return lumeno::inclusive_area(lumeno::box_of(record)); });
    std::vector<char> suppressed(records.size(), 0);
    std::vector<bbox> kept;
    for (auto next = order.rbegin(); next != order.rend(); ++next) {
        const auto current = static_cast<std::size_t>(*next);
        if (suppressed[current] != 0) {
            continue;
        }
        kept.push_back(records[current]);
        const lumeno::Box current_box = lumeno::box_of(records[current]);
        for (auto later = next + 1; later != order.rend(); ++later) {
            const auto other = static_cast<std::size_t>(*later);
            if (suppressed[other] == 0 &&
                lumeno::removes(current_box, lumeno::box_of(records[other]), areas[other], threshold)) {
                suppressed[other] = 1;
            }
        }
    }
    return kept;
}

// The least any suppression must do: read the records and sort their scores
// (the library's radix argsort), then write as many records as nms keeps.
std::vector<bbox> suppression_floor(const std::vector<bbox>& records, std::size_t kept_count) {
    const std::vector<int> ascending = argsort_byscore(records);
    std::vector<bbox> kept(kept_count);
    for (std::size_t k = 0; k < kept_count; ++k) {
        kept[k] = records[static_cast<std::size_t>(ascending[records.size() - 1 - k])];
    }
    return kept;
}

void run_nms(benchmark::State& state, const CandidateSet* set) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(nms(set->records, kOverlapThreshold).data());
    }
}

void run_greedy(benchmark::State& state, const CandidateSet* set) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(greedy_loop(set->records, kOverlapThreshold).data());
    }
}

void run_floor(benchmark::State& state, const CandidateSet* set) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(suppression_floor(set->records, set->kept).data());
    }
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

void run_ordering(benchmark::State& state, Ordering order, const std::vector<bbox>* records) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(order(*records).data());
    }
}

// Remembers each benchmark's median CPU time (microseconds) for the table.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times_[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double time(const std::string& name) const {
        const auto found = times_.find(name);
        return found == times_.end() ? NAN : found->second;
    }

private:
    std::map<std::string, double> times_;
};

void print_table(const TableReporter& reporter, const std::vector<CandidateSet>& sets,
                 const std::vector<int>& ordering_sizes) {
    std::printf("\n%-32s %6s %10s %12s %10s %14s %12s\n", "suppression, threshold 0.45", "kept", "nms (us)",
                "greedy (us)", "floor (us)", "greedy / nms", "nms / floor");
    for (const CandidateSet& set : sets) {
        const double fast = reporter.time("nms/" + set.name);
        const double greedy = reporter.time("greedy/" + set.name);
        const double floor = reporter.time("floor/" + set.name);
        std::printf("%-32s %6zu %10.2f %12.2f %10.2f %13.2fx %11.2fx\n", set.name.c_str(), set.kept, fast, greedy,
                    floor, greedy / fast, fast / floor);
    }
    std::printf("\n%-32s %12s %14s %18s\n", "score order", "argsort (us)", "std::sort (us)",
                "std::stable_sort (us)");
    for (const int size : ordering_sizes) {
        const std::string suffix = "/" + std::to_string(size);
        std::printf("%-32s %12.1f %14.1f %18.1f\n", (std::to_string(size) + " records").c_str(),
                    reporter.time("argsort_byscore" + suffix), reporter.time("std::sort" + suffix),
                    reporter.time("std::stable_sort" + suffix));
    }
}

template <typename Function, typename... Arguments>
void register_benchmark(const std::string& name, Function function, Arguments... arguments) {
    benchmark::RegisterBenchmark(name.c_str(), function, arguments...)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(kMinSecondsPerRepetition)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly();
}

// The greedy loop is a fair contender only if it gives the same records.
bool greedy_agrees(const std::vector<CandidateSet>& sets) {
    for (const CandidateSet& set : sets) {
        if (!same_bits(greedy_loop(set.records, kOverlapThreshold), nms(set.records, kOverlapThreshold))) {
            std::fprintf(stderr, "the greedy loop and nms disagree on %s\n", set.name.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<CandidateSet> sets = suppression_sets();
    for (CandidateSet& set : sets) {
        set.kept = nms(set.records, kOverlapThreshold).size();
    }
    if (!greedy_agrees(sets)) {
        return 1;
    }
    for (const CandidateSet& set : sets) {
        register_benchmark("nms/" + set.name, run_nms, &set);
        register_benchmark("greedy/" + set.name, run_greedy, &set);
        register_benchmark("floor/" + set.name, run_floor, &set);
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
        {"std::stable_sort", stably_sorted_positions},
    };
    for (std::size_t i = 0; i < ordering_sizes.size(); ++i) {
        for (const auto& [name, ordering] : orderings) {
            register_benchmark(std::string(name) + "/" + std::to_string(ordering_sizes[i]), run_ordering,
                               ordering, &ordering_sets[i]);
        }
    }

    // Repetitions interleaved unless the command line says otherwise.
    std::vector<char*> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
        return 1;
    }
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_table(reporter, sets, ordering_sizes);
    benchmark::Shutdown();
    return 0;
}
