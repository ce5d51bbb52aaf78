// Suppression under each overlap rule beside what a user would otherwise
// write (a plain greedy loop) and beside its floor (one read of the records,
// a radix argsort of the scores, writing the kept records), on
// detector-like, scattered, separate and one-object sets from 5 to 25200
// records; intersection over union beside the own-area rule of nms; then
// score order beside the standard sorts. Times are thread CPU time; each
// benchmark is repeated, the repetitions of all benchmarks are interleaved at
// random and the tables, in Markdown, take medians, all from this one run:
// the machines are shared and noisy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <string>

#include "lumeno/suppression.h"
#include "benchmark_tables.h"
#include "bits.h"
#include "candidates.h"
#include "literal_nms.h"
#include "original_geometry.h"
#include "overlap_kernel.h"
#include "suppress.h"

namespace {

using lumeno::OverlapRule;

const float kOverlapThreshold = 0.45f;

// Each rule's name in the benchmarks' names and the tables.
const char* name_of(OverlapRule rule) { return rule == OverlapRule::kIou ? "IoU" : "nms"; }

struct CandidateSet {
    std::string name;
    std::vector<bbox> records;
    std::map<OverlapRule, std::size_t> kept;
};

std::string sized(const std::string& family, int size) { return family + " " + std::to_string(size); }

std::vector<CandidateSet> suppression_sets() {
    const int full = lumeno::original::kRows;
    Random random(4242);
    std::vector<CandidateSet> sets;
    const auto add = [&sets](std::string name, std::vector<bbox> records) {
        sets.push_back({std::move(name), std::move(records), {}});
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

// What a user would write: a stable sort of the scores, a suppressed flag
// per record, each kept record compared with the records after it. The
// overlap arithmetic is the library's own for the rule, one pair at a time,
// each record's area worked out once.
template <OverlapRule rule>
std::vector<bbox> greedy_loop(const std::vector<bbox>& records, float threshold) {
    std::vector<float> areas(records.size());
    std::transform(records.begin(), records.end(), areas.begin(),
                   [](const bbox& record) { return lumeno::area<rule>(lumeno::box_of(record)); });
    return lumeno::greedy_suppression(records, [&](std::size_t kept, std::size_t other) {
        return lumeno::removes<rule>(lumeno::box_of(records[kept]), areas[kept], lumeno::box_of(records[other]),
                                     areas[other], threshold);
    });
}

std::vector<bbox> greedy_loop(const std::vector<bbox>& records, OverlapRule rule) {
    return rule == OverlapRule::kIou ? greedy_loop<OverlapRule::kIou>(records, kOverlapThreshold)
                                       : greedy_loop<OverlapRule::kOwnArea>(records, kOverlapThreshold);
}

// The least any suppression must do: read the records and sort their scores
// (the library's radix argsort), then write as many records as it keeps.
std::vector<bbox> suppression_floor(const std::vector<bbox>& records, std::size_t kept_count) {
    const std::vector<int> ascending = argsort_byscore(records);
    std::vector<bbox> kept(kept_count);
    for (std::size_t k = 0; k < kept_count; ++k) {
        kept[k] = records[static_cast<std::size_t>(ascending[records.size() - 1 - k])];
    }
    return kept;
}

void run_fast(benchmark::State& state, const CandidateSet* set, OverlapRule rule) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(lumeno::suppress(set->records, kOverlapThreshold, rule).data());
    }
}

void run_greedy(benchmark::State& state, const CandidateSet* set, OverlapRule rule) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(greedy_loop(set->records, rule).data());
    }
}

void run_floor(benchmark::State& state, const CandidateSet* set, OverlapRule rule) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(suppression_floor(set->records, set->kept.at(rule)).data());
    }
}

using Ordering = std::vector<int> (*)(const std::vector<bbox>&);

// The stable score order, but from std::sort: positions break no ties.
std::vector<int> with_std_sort(const std::vector<bbox>& records) {
    std::vector<int> order(records.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&records](int i, int j) {
        return lumeno::score_before(records[static_cast<std::size_t>(i)].score,
                                    records[static_cast<std::size_t>(j)].score);
    });
    return order;
}

void run_ordering(benchmark::State& state, Ordering order, const std::vector<bbox>* records) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(order(*records).data());
    }
}

// A benchmark's name: what runs, under which rule, on which set.
std::string benchmark_name(const char* contender, OverlapRule rule, const std::string& set) {
    return std::string(contender) + " " + name_of(rule) + "/" + set;
}

// One rule's times on every set, in Markdown; for intersection over union
// also its time over that of nms on the same set.
void print_suppression_table(const TableReporter& reporter, const std::vector<CandidateSet>& sets, OverlapRule rule) {
    const char* fast_name = name_of(rule);
    const bool beside_nms = rule != OverlapRule::kOwnArea;
    std::printf("\n#### %s, threshold %.2f\n\n", rule == OverlapRule::kIou ? "Intersection over union" : "nms",
                static_cast<double>(kOverlapThreshold));
    std::printf("| candidates | kept | %s (us) | greedy (us) | floor (us) | greedy / %s | %s / floor |%s\n",
                fast_name, fast_name, fast_name, beside_nms ? " IoU / nms |" : "");
    std::printf("|---|---:|---:|---:|---:|---:|---:|%s\n", beside_nms ? "---:|" : "");
    for (const CandidateSet& set : sets) {
        const double fast = reporter.time(benchmark_name("fast", rule, set.name));
        const double greedy = reporter.time(benchmark_name("greedy", rule, set.name));
        const double floor = reporter.time(benchmark_name("floor", rule, set.name));
        std::printf("| %s | %zu | %.2f | %.2f | %.2f | %.2fx | %.2fx |", set.name.c_str(), set.kept.at(rule), fast,
                    greedy, floor, greedy / fast, fast / floor);
        if (beside_nms) {
            std::printf(" %.2fx |", fast / reporter.time(benchmark_name("fast", OverlapRule::kOwnArea, set.name)));
        }
        std::printf("\n");
    }
}

void print_ordering_table(const TableReporter& reporter, const std::vector<int>& ordering_sizes) {
    std::printf("\n#### Score order\n\n| records | argsort_byscore (us) | std::sort (us) | std::stable_sort (us) |\n");
    std::printf("|---:|---:|---:|---:|\n");
    for (const int size : ordering_sizes) {
        const std::string suffix = "/" + std::to_string(size);
        std::printf("| %d | %.1f | %.1f | %.1f |\n", size, reporter.time("argsort_byscore" + suffix),
                    reporter.time("std::sort" + suffix), reporter.time("std::stable_sort" + suffix));
    }
}

const OverlapRule kRules[] = {OverlapRule::kOwnArea, OverlapRule::kIou};

// The greedy loops are fair contenders only if they give the same records.
bool greedy_agrees(const std::vector<CandidateSet>& sets) {
    for (const CandidateSet& set : sets) {
        for (const OverlapRule rule : kRules) {
            if (!same_bits(greedy_loop(set.records, rule), lumeno::suppress(set.records, kOverlapThreshold, rule))) {
                std::fprintf(stderr, "the greedy loop and %s disagree on %s\n", name_of(rule), set.name.c_str());
                return false;
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<CandidateSet> sets = suppression_sets();
    for (CandidateSet& set : sets) {
        for (const OverlapRule rule : kRules) {
            set.kept[rule] = lumeno::suppress(set.records, kOverlapThreshold, rule).size();
        }
    }
    if (!greedy_agrees(sets)) {
        return 1;
    }
    for (const CandidateSet& set : sets) {
        for (const OverlapRule rule : kRules) {
            register_benchmark(benchmark_name("fast", rule, set.name), run_fast, &set, rule);
            register_benchmark(benchmark_name("greedy", rule, set.name), run_greedy, &set, rule);
            register_benchmark(benchmark_name("floor", rule, set.name), run_floor, &set, rule);
        }
    }

    const std::vector<int> ordering_sizes{1000, lumeno::original::kRows};
    Random random(77);
    std::vector<std::vector<bbox>> ordering_sets;
    for (const int size : ordering_sizes) {
        ordering_sets.push_back(scattered_candidates(random, size));
    }
    const std::pair<const char*, Ordering> orderings[] = {
        {"argsort_byscore", argsort_byscore},
        {"std::sort", with_std_sort},
        {"std::stable_sort", lumeno::stable_score_order},
    };
    for (std::size_t i = 0; i < ordering_sizes.size(); ++i) {
        for (const auto& [name, ordering] : orderings) {
            register_benchmark(std::string(name) + "/" + std::to_string(ordering_sizes[i]), run_ordering,
                               ordering, &ordering_sets[i]);
        }
    }

    TableReporter reporter;
    if (!run_interleaved(argc, argv, reporter)) {
        return 1;
    }
    for (const OverlapRule rule : kRules) {
        print_suppression_table(reporter, sets, rule);
    }
    print_ordering_table(reporter, ordering_sizes);
    benchmark::Shutdown();
    return 0;
}
