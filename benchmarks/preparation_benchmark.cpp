// The network's input prepared by the library beside OpenCV's own chain on
// one thread (cvtColor, resize, copyMakeBorder, convertTo, and split for a
// channel-first tensor), and beside the floor, a copy of the finished
// tensor: a 1920 x 1080 NV21 camera frame into a 640 x 640 float32 NCHW
// letterbox, and a 1280 x 720 RGBA bitmap into a 320 x 320 uint8 NHWC one.
// Contenders run interleaved, round after round; the figures are medians of
// thread CPU time. OpenCV's uint8 tensor from RGBA must equal the library's
// byte for byte, or the benchmark stops.
// usage: preparation-benchmarks [ROUNDS_FACTOR]
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "preparation.h"

namespace lumeno {
namespace {

// Counts only CPU time spent by the calling thread, so work a contender handed to other threads
// would go unmeasured. Only the difference between two readings has meaning.
double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The calls built below capture their function's locals by reference, so a Contender must not
// outlive the function that made it. time() appends to ms, one entry per counted round.
struct Contender {
    std::string name;
    std::function<void()> call;
    std::vector<double> ms;
};

// Sorts its own copy, so the caller's samples keep their order. With an even count it takes the
// upper middle value, index 100 of 200, without averaging. The input must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void time(const char* title, std::vector<Contender>& contenders, int rounds) {
    // Negative rounds are a warm-up that runs but is not recorded: 200 rounds start at -40, and 5
    // rounds start at -1.
    for (int round = -rounds / 5; round < rounds; ++round) {
        for (Contender& c : contenders) {
            const double start = thread_cpu_ms();
            c.call();
            const double elapsed = thread_cpu_ms() - start;
            if (round >= 0) {
                c.ms.push_back(elapsed);
            }
        }
    }
    std::printf("\n#### %s; median thread CPU time of %d interleaved rounds\n\n", title, rounds);
    std::printf("| contender | thread CPU ms | over the library |\n|---|---:|---:|\n");
    // The first contender is the baseline of the last column, so the library's entry must stay at
    // the front of the list.
    const double library = median(contenders.front().ms);
    for (const Contender& c : contenders) {
        std::printf("| %s | %.3f | %.2f |\n", c.name.c_str(), median(c.ms), median(c.ms) / library);
    }
}

std::vector<std::uint8_t> frame_bytes(std::size_t count) {
    // Smooth content with a little noise, as a camera gives.
    std::vector<std::uint8_t> bytes(count);
    // The fixed seed gives the same bytes on every run, so figures from different runs rest on the
    // same input.
    std::mt19937 random(1);
    for (std::size_t i = 0; i < count; ++i) {
        // The sum is at most 199 + 39 = 238, so the cast to a byte never wraps.
        bytes[i] = static_cast<std::uint8_t>((i / 7 + i / 3000) % 200 + random() % 40);
    }
    return bytes;
}

// The plan is written into memory, so memory must live as long as the plan and must not be resized
// after it is written.
struct Planned {
    std::vector<unsigned char> memory;
    Plan plan;
    std::vector<unsigned char> tensor;
};

// The families' letterbox of a 16:9 frame into a square input: the resized
// frame spans the width, centred down.
Planned letterbox(int width, int height, int input, const InputTensor& tensor) {
    // Multiplies before dividing, in 64 bits, to keep precision without overflow: 1080 * 640 /
    // 1920 = 360 rows, leaving a top pad of 140; 720 * 320 / 1280 = 180 rows, with a pad of 70.
    const int resized_height = static_cast<int>(static_cast<long long>(height) * input / width);
    const Fitting f{width, height, frame_walk(0, 0, 0, width, height), width, height, input, input, input,
                    resized_height, 0, (input - resized_height) / 2};
    Planned p;
    p.memory.resize(plan_bytes(f.resized_width, f.resized_height));
    p.plan = write_plan(f, tensor, p.memory.data());
    // The tensor's size is read from the plan's header, so this has to follow write_plan.
    p.tensor.resize(tensor_bytes(*p.plan.header));
    return p;
}

void camera_frame(int rounds) {
    const int width = 1920;
    const int height = 1080;
    // NV21 holds a full plane of luma and then half as many bytes of interleaved chroma, hence 3 /
    // 2 bytes per pixel.
    const std::vector<std::uint8_t> nv21 = frame_bytes(static_cast<std::size_t>(width) * height * 3 / 2);
    Planned ours = letterbox(width, height, 640,
                             {ElementType::kFloat32, TensorLayout::kNchw, ChannelOrder::kRgb, 114, 1.0f / 255, 0});
    const int top = ours.plan.header->fitting.pad_top;
    const int resized_height = ours.plan.header->fitting.resized_height;
    const std::uint8_t* chroma = nv21.data() + static_cast<std::size_t>(width) * height;
    // NV21 stores V before U, so U starts at chroma + 1 and V at chroma, each sample 2 bytes after
    // the last.
    const YuvFrame frame{nv21.data(), width, chroma + 1, chroma, width, 2};
    std::vector<float> opencv_tensor(3 * 640 * 640);
    std::vector<unsigned char> copied(ours.tensor.size());
    // Declared outside the lambda so that OpenCV reuses their buffers from round to round instead
    // of allocating in each timed call.
    cv::Mat rgb, small, padded, floats;
    std::vector<Contender> contenders{
        {"InputPreparation's native pass", [&] { prepare(ours.plan, frame, ours.tensor.data()); }, {}},
        {"OpenCV: cvtColor, resize, copyMakeBorder, convertTo, split",
         [&] {
             // A header over the existing bytes, with no copy; the const_cast is needed for the
             // constructor, and cvtColor only reads its source. The 1620 rows cover luma and
             // chroma together.
             const cv::Mat yuv(height * 3 / 2, width, CV_8UC1, const_cast<std::uint8_t*>(nv21.data()));
             cv::cvtColor(yuv, rgb, cv::COLOR_YUV2RGB_NV21);
             cv::resize(rgb, small, cv::Size(640, resized_height), 0, 0, cv::INTER_LINEAR);
             cv::copyMakeBorder(small, padded, top, 640 - resized_height - top, 0, 0, cv::BORDER_CONSTANT,
                                cv::Scalar(114, 114, 114));
             // Scaling comes after padding, so the border is scaled too, from 114 to about 0.447.
             padded.convertTo(floats, CV_32FC3, 1.0 / 255);
             std::vector<cv::Mat> planes;
             for (int c = 0; c < 3; ++c) {
                 // Each plane is a view into opencv_tensor, at offsets of 0, 409600 and 819200
                 // floats. Size and type already match what split produces, so it writes there
                 // directly.
                 planes.emplace_back(640, 640, CV_32FC1, opencv_tensor.data() + c * 640 * 640);
             }
             cv::split(floats, planes);
         },
         {}},
        {"floor: a copy of the finished tensor",
         [&] { std::memcpy(copied.data(), ours.tensor.data(), copied.size()); }, {}},
    };
    time("A 1920 x 1080 NV21 frame into a 640 x 640 float32 NCHW letterbox", contenders, rounds);
}

void bitmap(int rounds) {
    const int width = 1280;
    const int height = 720;
    const std::vector<std::uint8_t> rgba = frame_bytes(static_cast<std::size_t>(width) * height * 4);
    Planned ours = letterbox(width, height, 320,
                             {ElementType::kUint8, TensorLayout::kNhwc, ChannelOrder::kRgb, 114, 1.0f / 255, 0});
    const int top = ours.plan.header->fitting.pad_top;
    const int resized_height = ours.plan.header->fitting.resized_height;
    std::vector<unsigned char> opencv_tensor(ours.tensor.size());
    std::vector<unsigned char> copied(ours.tensor.size());
    cv::Mat rgb, small, padded;
    std::vector<Contender> contenders{
        {"InputPreparation's native pass",
         [&] { prepare(ours.plan, RgbaFrame{rgba.data(), 4 * width}, ours.tensor.data()); }, {}},
        {"OpenCV: cvtColor, resize, copyMakeBorder, convertTo",
         [&] {
             const cv::Mat pixels(height, width, CV_8UC4, const_cast<std::uint8_t*>(rgba.data()));
             cv::cvtColor(pixels, rgb, cv::COLOR_RGBA2RGB);
             cv::resize(rgb, small, cv::Size(320, resized_height), 0, 0, cv::INTER_LINEAR);
             cv::copyMakeBorder(small, padded, top, 320 - resized_height - top, 0, 0, cv::BORDER_CONSTANT,
                                cv::Scalar(114, 114, 114));
             // Wraps opencv_tensor, so convertTo, finding the size and type it needs, fills that
             // buffer rather than a new one.
             cv::Mat out(320, 320, CV_8UC3, opencv_tensor.data());
             padded.convertTo(out, CV_8UC3);
         },
         {}},
        {"floor: a copy of the finished tensor",
         [&] { std::memcpy(copied.data(), ours.tensor.data(), copied.size()); }, {}},
    };
    // Both tensors must be filled before they are compared, and the indices rely on the order of
    // the list above.
    contenders[0].call();
    contenders[1].call();
    if (ours.tensor != opencv_tensor) {
        std::fprintf(stderr, "the library's uint8 tensor differs from OpenCV's\n");
        std::exit(1);
    }
    time("A 1280 x 720 RGBA bitmap into a 320 x 320 uint8 NHWC letterbox", contenders, rounds);
}

}  // namespace
}  // namespace lumeno

int main(int argc, char** argv) {
    const double factor = argc > 1 ? std::atof(argv[1]) : 1.0;
    // atof returns 0 for text that is no number, which ends here too; the negated comparison also
    // refuses NaN.
    if (argc > 2 || !(factor > 0)) {
        std::fprintf(stderr, "usage: preparation-benchmarks [ROUNDS_FACTOR]\n");
        return 2;
    }
    // Keeps OpenCV's work on the calling thread, the only one whose clock thread_cpu_ms() reads.
    cv::setNumThreads(1);
    // The floor of 5 keeps the median defined and one warm-up round in place: a factor of 0.01
    // would otherwise give 2 rounds of 200.
    const auto rounds = [factor](int full) { return std::max(5, static_cast<int>(full * factor)); };
    lumeno::camera_frame(rounds(200));
    lumeno::bitmap(rounds(400));
    return 0;
}
