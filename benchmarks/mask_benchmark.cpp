// Masks at the input size (640 x 640) and on a 1920 x 1080 frame, for 5, 30
// and 100 detections of a 32 x 160 x 160 float32 prototype grid: the library
// beside what a user would otherwise write, a straightforward loop (the
// whole grid summed per detection, the whole plane resampled, then the box
// cut out) and a careful one (only the cells and pixels of each box, each
// pixel interpolated on its own), and beside a floor (writing the windows'
// bytes). Times are thread CPU time, repetitions interleaved, medians.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "benchmark_tables.h"
#include "mask_resampling.h"

namespace {

using lumeno::AxisSamples;
using lumeno::MaskResampler;
using lumeno::MaskWindow;
using lumeno::PlaneBox;

// Prototype k starts at k * kGrid * kGrid, its rows kGrid apart. One grid cell spans kInput /
// kGrid = 4 input pixels. The literals 640, 360, 140, 35 and 90 further down follow from these
// sizes and the frame's, so they have to change together.
constexpr int kPrototypes = 32;
constexpr int kGrid = 160;
constexpr int kInput = 640;

struct Detection {
    std::vector<float> coefficients;
    // One box in two coordinate systems: input_box counts the letterbox bars, frame_box does not.
    // box_of picks the one that matches the plane.
    PlaneBox input_box;
    PlaneBox frame_box;
};

struct Scene {
    lumeno::PrototypeFormat format{kPrototypes, kGrid, kGrid, lumeno::Channels::kFirst, lumeno::ElementType::kFloat32,
                                   1.0f, 0};
    // A 1920 x 1080 frame shrunk by 1/3 is 640 x 360, which leaves (640 - 360) / 2 = 140 input
    // rows of bar above and below it.
    lumeno::FrameGeometry geometry{1920, 1080, 0, 0, 0, 1920, 1080, kInput, kInput, lumeno::Fit::kLetterbox,
                                   640, 360, 0, 140, 0.0f, 140.0f, 1.0f / 3.0f, 1.0f / 3.0f};
    std::vector<float> prototypes;
    std::vector<Detection> detections;
};

// Boxes of 30 to 250 input pixels within the letterboxed frame.
Scene scene_of(int count) {
    Scene scene;
    // Seeded by the count, so a given count draws the same scene each time within one build.
    std::mt19937 random(static_cast<unsigned>(count));
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::uniform_real_distribution<float> side(30.0f, 250.0f), unit(0.0f, 1.0f);
    scene.prototypes.resize(static_cast<std::size_t>(kPrototypes) * kGrid * kGrid);
    for (float& value : scene.prototypes) value = normal(random);
    for (int i = 0; i < count; ++i) {
        Detection d;
        for (int k = 0; k < kPrototypes; ++k) d.coefficients.push_back(normal(random));
        // Sides stay below 250, so 640 - w and 360 - h are positive and the box lies between input
        // rows 140 and 500, clear of the bars.
        const float w = side(random), h = std::min(side(random), 350.0f);
        const float x = unit(random) * (640.0f - w), y = 140.0f + unit(random) * (360.0f - h);
        d.input_box = {x, y, x + w, y + h};
        // Undoes the letterbox: drop the 140-row bar, then scale by 3. Input point (100, 240)
        // becomes frame point (300, 300).
        d.frame_box = {x * 3.0f, (y - 140.0f) * 3.0f, (x + w) * 3.0f, (y + h - 140.0f) * 3.0f};
        scene.detections.push_back(d);
    }
    return scene;
}

// Points into the scene's own storage, so it holds only while the scene lives and its prototypes
// are not resized.
const unsigned char* bytes_of(const Scene& scene) {
    return reinterpret_cast<const unsigned char*>(scene.prototypes.data());
}

// What a user writes: every cell summed, the plane resampled, the box cut out.
struct Straightforward {
    const Scene& scene;
    bool frame;
    // Scratch for the 160 x 160 cell sums, reused from one detection to the next and therefore
    // cleared at the start of mask.
    std::vector<float> sums = std::vector<float>(kGrid * kGrid);
    std::vector<float> plane;
    AxisSamples rows;
    AxisSamples columns;
    // Grid row where the frame's content begins; the row samples count from there, and mask adds
    // it back when it reads sums.
    int first_row = 0;

    Straightforward(const Scene& s, bool on_frame) : scene(s), frame(on_frame) {
        const int width = frame ? 1920 : kInput, height = frame ? 1080 : kInput;
        // In grid cells the bar is 140 / 4 = 35 rows and the content 360 / 4 = 90 rows. Sampling
        // just those 90 over 1080 pixels keeps the bars out of the frame plane.
        first_row = frame ? 35 : 0;
        rows = lumeno::axis_samples(frame ? 90 : kGrid, height);
        columns = lumeno::axis_samples(kGrid, width);
        plane.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    }

    void mask(const Detection& d, const MaskWindow& window, unsigned char* out) {
        std::fill(sums.begin(), sums.end(), 0.0f);
        // Summed in ascending k, one product at a time. Float addition depends on order, and main
        // compares the resulting masks byte for byte, so reordering could flip a pixel whose value
        // is close to 0.
        for (int k = 0; k < kPrototypes; ++k) {
            const float* p = scene.prototypes.data() + static_cast<std::size_t>(k) * kGrid * kGrid;
            for (int cell = 0; cell < kGrid * kGrid; ++cell) sums[cell] = sums[cell] + d.coefficients[k] * p[cell];
        }
        // On the input plane the box cuts cells before the interpolation, so zeroed cells still
        // blend into pixels near its edge. On the frame the cut is made per pixel, further down.
        if (!frame) {
            const float s = static_cast<float>(kGrid) / static_cast<float>(kInput);
            for (int r = 0; r < kGrid; ++r) {
                for (int c = 0; c < kGrid; ++c) {
                    const auto x = static_cast<float>(c), y = static_cast<float>(r);
                    // Half-open in cell units, with s = 0.25: left 101 gives 25.25, so column 26
                    // is the first kept; right 201 gives 50.25, so column 50 is the last.
                    if (!(d.input_box.left * s <= x && x < d.input_box.right * s && d.input_box.top * s <= y &&
                          y < d.input_box.bottom * s)) {
                        sums[r * kGrid + c] = 0.0f;
                    }
                }
            }
        }
        const auto width = columns.first.size();
        for (std::size_t y = 0; y < rows.first.size(); ++y) {
            // The two grid rows that plane row y blends. Each is interpolated along x first, then
            // the pair along y; Careful does the same operations in the same order.
            const float* a = sums.data() + (rows.first[y] + first_row) * kGrid;
            const float* b = sums.data() + (rows.second[y] + first_row) * kGrid;
            for (std::size_t x = 0; x < width; ++x) {
                const float upper = columns.near[x] * a[columns.first[x]] + columns.far[x] * a[columns.second[x]];
                const float lower = columns.near[x] * b[columns.first[x]] + columns.far[x] * b[columns.second[x]];
                plane[y * width + x] = rows.near[y] * upper + rows.far[y] * lower;
            }
        }
        // Copies the window out with its rows packed window.width bytes apart, not at the plane's
        // stride.
        for (int r = 0; r < window.height; ++r) {
            for (int c = 0; c < window.width; ++c) {
                const auto x = static_cast<std::size_t>(window.left + c), y = static_cast<std::size_t>(window.top + r);
                // The input plane needs no test here because its cells were already cropped. Frame
                // pixels are tested by their integer coordinates, left and top inclusive, right
                // and bottom exclusive.
                const bool in_box = !frame || (d.frame_box.left <= static_cast<float>(x) &&
                                               static_cast<float>(x) < d.frame_box.right &&
                                               d.frame_box.top <= static_cast<float>(y) &&
                                               static_cast<float>(y) < d.frame_box.bottom);
                // Strictly above 0, so a pixel that reads nothing but zeroed cells stays outside.
                out[r * window.width + c] = in_box && plane[y * width + x] > 0.0f ? 1 : 0;
            }
        }
    }
};

// A careful user: the cells the window reads summed, each window pixel
// interpolated from them on its own.
struct Careful {
    const Scene& scene;
    bool frame;
    std::vector<float> sums = std::vector<float>(kGrid * kGrid);
    AxisSamples rows;
    AxisSamples columns;

    Careful(const Scene& s, bool on_frame) : scene(s), frame(on_frame) {
        rows = lumeno::axis_samples(frame ? 90 : kGrid, frame ? 1080 : kInput);
        // The 35-row shift goes into the indices themselves, so mask can use them directly as rows
        // of the full grid; Straightforward adds it at each read instead.
        for (int& r : rows.first) r += frame ? 35 : 0;
        for (int& r : rows.second) r += frame ? 35 : 0;
        columns = lumeno::axis_samples(kGrid, frame ? 1920 : kInput);
    }

    void mask(const Detection& d, const MaskWindow& w, unsigned char* out) {
        // Needs a window of at least one pixel, since it looks up the last row and column;
        // all_masks skips empty ones. The + 1 turns the last cell read into an exclusive end.
        const int r0 = rows.first[w.top], r1 = rows.second[w.top + w.height - 1] + 1;
        const int c0 = columns.first[w.left], c1 = columns.second[w.left + w.width - 1] + 1;
        const float s = static_cast<float>(kGrid) / static_cast<float>(kInput);
        for (int r = r0; r < r1; ++r) {
            float* row = sums.data() + r * kGrid;
            // Cleared before the skip below: a row outside the box is still read by the
            // interpolation and must count as 0, not hold the previous detection's sums. Cells
            // outside r0..r1 and c0..c1 may be stale, but this window does not read them.
            std::fill(row + c0, row + c1, 0.0f);
            const auto y = static_cast<float>(r);
            if (!frame && !(d.input_box.top * s <= y && y < d.input_box.bottom * s)) continue;
            // The loops nest differently from Straightforward's, yet each cell still gathers its
            // terms in ascending k, which keeps the float results alike.
            for (int k = 0; k < kPrototypes; ++k) {
                const float* p = scene.prototypes.data() + static_cast<std::size_t>(k) * kGrid * kGrid + r * kGrid;
                for (int c = c0; c < c1; ++c) row[c] = row[c] + d.coefficients[k] * p[c];
            }
            // Columns outside the box are zeroed after the summing, which leaves the inner loop
            // free of a branch.
            if (!frame) {
                for (int c = c0; c < c1; ++c) {
                    const auto x = static_cast<float>(c);
                    if (!(d.input_box.left * s <= x && x < d.input_box.right * s)) row[c] = 0.0f;
                }
            }
        }
        for (int j = 0; j < w.height; ++j) {
            const auto y = static_cast<std::size_t>(w.top + j);
            const float* a = sums.data() + rows.first[y] * kGrid;
            const float* b = sums.data() + rows.second[y] * kGrid;
            for (int i = 0; i < w.width; ++i) {
                const auto x = static_cast<std::size_t>(w.left + i);
                const float upper = columns.near[x] * a[columns.first[x]] + columns.far[x] * a[columns.second[x]];
                const float lower = columns.near[x] * b[columns.first[x]] + columns.far[x] * b[columns.second[x]];
                // Thresholded straight away, with no plane stored. The comparison applies to the
                // whole weighted sum.
                out[j * w.width + i] = rows.near[y] * upper + rows.far[y] * lower > 0.0f ? 1 : 0;
            }
        }
    }
};

MaskResampler resampler_for(const Scene& scene, bool frame) {
    return frame ? MaskResampler::at_frame(scene.format, scene.geometry)
                 : MaskResampler::at_input(scene.format, kInput, kInput);
}

const PlaneBox& box_of(const Detection& d, bool frame) { return frame ? d.frame_box : d.input_box; }

// The values index kContenderNames, so both lists must keep the same order.
enum class Contender { kLibrary, kStraightforward, kCareful, kFloor };
const char* const kContenderNames[] = {"library", "straightforward", "careful", "floor"};

// Every mask of the scene, one after another into `out`; its bytes.
template <typename Loop>
std::size_t all_masks(const Scene& scene, bool frame, const MaskResampler& windows, Loop& loop,
                      std::vector<unsigned char>& out) {
    // Masks lie back to back: `at` moves on by each window's bytes, and an empty window adds
    // nothing. The caller must size `out` for the worst case, as nothing is checked here.
    std::size_t at = 0;
    for (const Detection& d : scene.detections) {
        const MaskWindow w = windows.window(box_of(d, frame));
        if (w.bytes() > 0) loop.mask(d, w, out.data() + at);
        at += w.bytes();
    }
    return at;
}

struct LibraryLoop {
    MaskResampler resampler;
    const Scene& scene;
    bool frame;
    // The window is ignored because write gets the box instead. What it stores has to fit the
    // window all_masks computed, since the next mask starts right after that.
    void mask(const Detection& d, const MaskWindow&, unsigned char* out) {
        resampler.write(d.coefficients.data(), box_of(d, frame), bytes_of(scene), out);
    }
};

// Touches the same bytes as the other loops but computes nothing. Its output is no mask, so main
// leaves it out of the comparison.
struct FloorLoop {
    void mask(const Detection&, const MaskWindow& w, unsigned char* out) { std::memset(out, 1, w.bytes()); }
};

std::vector<unsigned char> masks_by(Contender contender, const Scene& scene, bool frame) {
    const MaskResampler windows = resampler_for(scene, frame);
    // Sized by the upper bound per detection, then cut to the bytes used, so that comparing two
    // results covers their lengths as well as their contents.
    std::vector<unsigned char> out(windows.most_mask_bytes() * scene.detections.size());
    std::size_t bytes = 0;
    if (contender == Contender::kLibrary) {
        LibraryLoop loop{resampler_for(scene, frame), scene, frame};
        bytes = all_masks(scene, frame, windows, loop, out);
    } else if (contender == Contender::kStraightforward) {
        Straightforward loop(scene, frame);
        bytes = all_masks(scene, frame, windows, loop, out);
    } else {
        // Reached by any contender other than the first two; main asks only for kCareful here.
        Careful loop(scene, frame);
        bytes = all_masks(scene, frame, windows, loop, out);
    }
    out.resize(bytes);
    return out;
}

// The scene comes by pointer, so registering does not copy it; it must outlive the benchmark run.
void run(benchmark::State& state, Contender contender, const Scene* scene, bool frame) {
    const MaskResampler windows = resampler_for(*scene, frame);
    std::vector<unsigned char> out(windows.most_mask_bytes() * scene->detections.size());
    // Every contender's buffers and samples are built before the timed loop, whichever one is
    // measured, so that setup stays out of the times.
    LibraryLoop library{resampler_for(*scene, frame), *scene, frame};
    Straightforward straightforward(*scene, frame);
    Careful careful(*scene, frame);
    FloorLoop floor;
    for (auto _ : state) {
        switch (contender) {
            case Contender::kLibrary: all_masks(*scene, frame, windows, library, out); break;
            case Contender::kStraightforward: all_masks(*scene, frame, windows, straightforward, out); break;
            case Contender::kCareful: all_masks(*scene, frame, windows, careful, out); break;
            case Contender::kFloor: all_masks(*scene, frame, windows, floor, out); break;
        }
        // Makes the written bytes count as used, so the compiler cannot drop the stores as dead.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

// Serves both as the registered name and as the key for looking up the median, for example
// "library/30/frame".
std::string name_of(Contender contender, int count, bool frame) {
    return std::string(kContenderNames[static_cast<int>(contender)]) + "/" + std::to_string(count) +
           (frame ? "/frame" : "/input");
}

}  // namespace

int main(int argc, char** argv) {
    const int counts[] = {5, 30, 100};
    std::vector<Scene> scenes;
    // Filled completely before any address is taken: a later push_back could reallocate and leave
    // the registered pointers dangling.
    for (const int count : counts) scenes.push_back(scene_of(count));
    for (const Scene& scene : scenes) {
        for (const bool frame : {false, true}) {
            // The library's masks are the reference. One differing byte ends the program before
            // anything is timed, so the table compares loops that give equal results.
            const std::vector<unsigned char> library = masks_by(Contender::kLibrary, scene, frame);
            for (const Contender other : {Contender::kStraightforward, Contender::kCareful}) {
                if (masks_by(other, scene, frame) != library) {
                    std::fprintf(stderr, "the %s loop and the library disagree on %zu detections, %s\n",
                                 kContenderNames[static_cast<int>(other)], scene.detections.size(),
                                 frame ? "frame" : "input");
                    return 1;
                }
            }
            for (const Contender c : {Contender::kLibrary, Contender::kStraightforward, Contender::kCareful,
                                      Contender::kFloor}) {
                // Only registers; run is called later, from run_interleaved, while `scenes` is
                // still in scope.
                register_benchmark(name_of(c, static_cast<int>(scene.detections.size()), frame), run, c, &scene,
                                   frame);
            }
        }
    }
    TableReporter reporter;
    if (!run_interleaved(argc, argv, reporter)) {
        return 1;
    }
    std::printf("\n#### Masks of 32 x 160 x 160 float32 prototypes, thread CPU time (us), medians\n\n");
    std::printf("| plane | detections | library | straightforward | careful | floor | straightforward / library | "
                "careful / library |\n|---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const bool frame : {false, true}) {
        for (const int count : counts) {
            // In the order of the table's columns. A benchmark without a recorded median, such as
            // one filtered out on the command line, yields NaN here and in its ratios.
            const double t[] = {reporter.time(name_of(Contender::kLibrary, count, frame)),
                                reporter.time(name_of(Contender::kStraightforward, count, frame)),
                                reporter.time(name_of(Contender::kCareful, count, frame)),
                                reporter.time(name_of(Contender::kFloor, count, frame))};
            // Ratios are the other loop's time over the library's, so above 1 means the library
            // was faster: 300 us against 100 us prints 3.0x.
            std::printf("| %s | %d | %.1f | %.1f | %.1f | %.1f | %.1fx | %.2fx |\n",
                        frame ? "frame 1920 x 1080" : "input 640 x 640", count, t[0], t[1], t[2], t[3], t[1] / t[0],
                        t[2] / t[0]);
        }
    }
    benchmark::Shutdown();
    return 0;
}
