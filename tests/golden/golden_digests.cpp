// Digests of every output bit of the library over a fixed set of generated
// inputs. The checked-in digests were produced on x86-64; every architecture
// must reproduce them, which catches fused multiply-add and any other
// platform-dependent rounding.
//
// usage: golden-digests --print          print the digests
//        golden-digests --check FILE     compare with FILE
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "lumeno/bridge.h"
#include "lumeno/suppression.h"
#include "bits.h"
#include "candidates.h"
#include "fake_jni.h"
#include "format_tensors.h"
#include "native_methods.h"
#include "original_geometry.h"
#include "original_tensor.h"
#include "output_format.h"

namespace {

// FNV-1a over 32-bit words.
class Digest {
public:
    // Takes the bytes from the lowest up by shifting, so the hash does not depend on the machine's
    // byte order: 0x7FC00000 goes in as 00, 00, C0, 7F. The product wraps modulo 2^64, which is
    // defined for unsigned integers.
    void add(std::uint32_t word) {
        for (int byte = 0; byte < 4; ++byte) {
            hash_ = (hash_ ^ ((word >> (8 * byte)) & 0xFFu)) * 0x100000001B3ull;
        }
    }
    // Computed NaNs differ in sign between architectures; their bits carry
    // no meaning here, so every NaN hashes alike.
    void add_computed(float value) { add(value != value ? 0x7FC00000u : bits_of(value)); }
    template <typename Allocator>
    void add(const std::vector<float, Allocator>& values) {
        // The length goes in first, so that the same values split differently between two vectors,
        // such as {1} and {2, 3} against {1, 2} and {3}, give different digests.
        add(static_cast<std::uint32_t>(values.size()));
        for (const float v : values) add_computed(v);
    }
    void add(const std::vector<int>& values) {
        add(static_cast<std::uint32_t>(values.size()));
        for (const int v : values) add(static_cast<std::uint32_t>(v));
    }
    void add(const std::vector<bbox>& records) {
        add(static_cast<std::uint32_t>(records.size()));
        for (const bbox& r : records) {
            // Hashes field by field instead of the struct's memory, so padding bytes cannot enter
            // the digest.
            for (const float v : {r.x1, r.y1, r.x2, r.y2, r.score}) add_computed(v);
            add(static_cast<std::uint32_t>(r.label));
        }
    }
    // Leading zeros are not written, so the text can be shorter than 16 digits. That does no harm,
    // as digests are compared as text and --print writes them with this same method.
    std::string hex() const {
        std::ostringstream out;
        out << std::hex << hash_;
        return out.str();
    }

private:
    // Carries over from one add to the next, so a digest covers the whole sequence of results and
    // changes if two of them swap places.
    std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

using Digests = std::map<std::string, std::string>;

// Beyond ordinary values the list has a negative number, both ends of the 0 to 1 range and NaN,
// for which every ordering comparison is false. A new entry changes the nms and WhereLarger
// digests.
const float kThresholds[] = {-0.5f, 0.0f, 0.1f, 0.45f, 0.7f, 1.0f,
                             std::numeric_limits<float>::quiet_NaN()};

// The fixed seed gives each caller the same 15 sets, three for each count, including empty ones.
// All sets draw from one generator, so changing a count or the order of the calls also changes the
// sets that follow.
std::vector<std::vector<bbox>> candidate_sets() {
    Random random(20261214);
    std::vector<std::vector<bbox>> sets;
    for (const int count : {0, 1, 7, 60, 400}) {
        sets.push_back(scattered_candidates(random, count));
        sets.push_back(clustered_candidates(random, count, 6));
        sets.push_back(degenerate_candidates(random, count));
    }
    return sets;
}

void digest_suppression(Digests& digests) {
    Digest order, kept;
    for (const std::vector<bbox>& records : candidate_sets()) {
        order.add(argsort_byscore(records));
        // Every set is suppressed at all seven thresholds, 105 results in one digest.
        for (const float threshold : kThresholds) kept.add(nms(records, threshold));
    }
    digests["argsort_byscore"] = order.hex();
    digests["nms"] = kept.hex();
}

void digest_primitives(Digests& digests) {
    Digest area, subtract, multiply, divide, maximum, minimum, larger;
    for (const std::vector<bbox>& records : candidate_sets()) {
        // The indexes 0 to 3 fetch left, right, top and bottom, but ComputeArea takes left, top,
        // right, bottom. Keep the two orders apart when editing.
        const auto left = GetPointFromRect(records, 0), right = GetPointFromRect(records, 1);
        const auto top = GetPointFromRect(records, 2), bottom = GetPointFromRect(records, 3);
        area.add(ComputeArea(left, top, right, bottom));
        subtract.add(Subtract(right, left));
        multiply.add(Multiply(right, bottom));
        divide.add(Divide(right, bottom));
        // The two zeros compare equal but have different bits, so the digest can show which
        // operand is returned on a tie. NaN does the same for the outcome of a comparison that is
        // always false.
        for (const float scalar : {0.0f, -0.0f, 3.0f, std::numeric_limits<float>::quiet_NaN()}) {
            maximum.add(Maximum(scalar, left));
            minimum.add(Minimum(scalar, right));
        }
        for (const float threshold : kThresholds) larger.add(WhereLarger(Divide(left, right), threshold));
    }
    // These names are the keys in the checked-in file, so renaming one makes --check report it as
    // missing there.
    digests["ComputeArea"] = area.hex();
    digests["Subtract"] = subtract.hex();
    digests["Multiply"] = multiply.hex();
    digests["Divide"] = divide.hex();
    digests["Maximum"] = maximum.hex();
    digests["Minimum"] = minimum.hex();
    digests["WhereLarger"] = larger.hex();
}

// Draws one value for a place in a row: 0 and 1 are the centre, 2 and 3 the extents, 4 and above
// the scores. About one value in 50 is a NaN, an infinity or a zero of either sign. The number of
// draws depends on the path taken, so a change here alters every later value as well.
float tensor_value(Random& random, int position) {
    if (random.below(50) == 0) {
        const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(), -0.0f, 0.0f};
        return specials[random.below(4)];
    }
    if (position >= 4) {
        // Coarse scores, so that class ties and threshold equality occur.
        return static_cast<float>(random.below(9)) / 8.0f;
    }
    // Centres range up to 1 and extents up to 0.4 of the input, so boxes are often large enough to
    // overlap.
    return random.uniform(0.0f, position < 2 ? 1.0f : 0.4f);
}

fake_jni::Object* random_tensor(fake_jni::FakeJvm& jvm, Random& random) {
    using lumeno::original::kRows;
    using lumeno::original::kValuesPerRow;
    fake_jni::Object* tensor = jvm.make_tensor(kRows, kValuesPerRow, 0.0f);
    for (int row = 0; row < kRows; ++row) {
        // Values are drawn row by row and in position order. That order is part of the input, and
        // another loop order would give another tensor from the same seed.
        auto& values = fake_jni::tensor_row(tensor, row)->floats;
        for (int position = 0; position < kValuesPerRow; ++position) {
            values[static_cast<std::size_t>(position)] = tensor_value(random, position);
        }
    }
    return tensor;
}

void digest_tensor(Digest& digest, fake_jni::Object* tensor) {
    for (const fake_jni::Object* row : tensor->elements[0]->elements) digest.add(row->floats);
}

// Decoding through a fake JVM: the records, the scaled tensor rows, and the
// rows postprocess hands back.
void digest_bridge(Digests& digests) {
    // One generator serves all the settings, so each tensor depends on those before it. The input
    // sizes include -640, which turns the boxes inside out, and 0, which collapses finite ones to
    // a point.
    Digest records, write_back, results;
    Random random(7680);
    const struct {
        int input_size;
        float confidence;
    } settings[] = {{640, 0.25f}, {416, 0.5f}, {320, 0.0f}, {-640, 0.25f}, {0, 0.125f}};
    for (const auto& setting : settings) {
        fake_jni::FakeJvm jvm;
        fake_jni::Object* tensor = random_tensor(jvm, random);
        std::vector<bbox> decoded;
        // Each call gets a new local reference, because postprocess deletes the one it is given.
        detector(&decoded, jvm.env(), static_cast<jobjectArray>(jvm.local_ref(tensor)),
                 setting.input_size, setting.confidence);
        records.add(decoded);
        // Must come before the next call, which scales accepted rows again and would change what
        // is hashed here.
        digest_tensor(write_back, tensor);

        // Runs on the tensor that detector has already scaled, not on a fresh one. At size 640 an
        // accepted centre of 0.5 is 320 by now and is multiplied by 640 once more. Rebuilding the
        // tensor here would change the digest of the result rows.
        const jobject rows = Java_com_tovu_ai_lumeno_od_TfliteRunner_postprocess(
            jvm.env(), nullptr, static_cast<jobjectArray>(jvm.local_ref(tensor)), setting.input_size,
            setting.confidence, 0.45f);
        for (const fake_jni::Object* row : jvm.object_of(rows)->elements) results.add(row->floats);
    }
    digests["detector-records"] = records.hex();
    digests["detector-write-back"] = write_back.hex();
    digests["postprocess-rows"] = results.hex();
}

// postprocessInto on other geometries: the rows written and the scaled tensor.
void digest_into(Digests& digests) {
    Digest rows, write_back;
    Random random(2185);
    const struct {
        int rows;
        int classes;
        int input_size;
        float confidence;
    } settings[] = {{6300, 5, 320, 0.25f},
                    {10647, 80, 416, 0.5f},
                    {25200, 80, 640, 0.25f},
                    {300, lumeno::original::kMaxClasses, 640, 0.0f}};
    for (const auto& setting : settings) {
        const std::size_t width = lumeno::original::values_per_row(setting.classes);
        std::vector<float> values(static_cast<std::size_t>(setting.rows) * width);
        for (std::size_t i = 0; i < values.size(); ++i) {
            // The remainder is the position within the row, which decides the kind of value drawn:
            // with a width of 10, index 23 is position 3, an extent.
            values[i] = tensor_value(random, static_cast<int>(i % width));
        }
        fake_jni::FakeJvm jvm;
        fake_jni::Object* tensor = jvm.make_byte_buffer({values.size() * sizeof(float)});
        fake_jni::put_floats(tensor, 0, values.data(), values.size());
        // Six floats for each input row, enough even if every row were kept.
        fake_jni::Object* detections =
            jvm.make_byte_buffer({static_cast<std::size_t>(setting.rows) * 6 * sizeof(float)});

        const jint count = Java_com_tovu_ai_lumeno_od_TfliteRunner_postprocessInto(
            jvm.env(), nullptr, jvm.local_ref(tensor), setting.rows, setting.classes, setting.input_size,
            setting.confidence, 0.45f, jvm.local_ref(detections));
        // Only the rows reported by count are hashed; the rest of the buffer is not part of the
        // result. The tensor below is hashed in full, since scaling can touch any row.
        rows.add(fake_jni::floats_in(detections, 0, static_cast<std::size_t>(count) * 6));
        write_back.add(fake_jni::floats_in(tensor, 0, values.size()));
    }
    digests["postprocess-into-rows"] = rows.hex();
    digests["postprocess-into-write-back"] = write_back.hex();
}

// Turns the scoped option into an int, so that options can be joined with | and passed as one
// number.
constexpr int bit(lumeno::FormatOption option) { return static_cast<int>(option); }

// postprocessInto with an OutputFormat: the rows written, for float32 rows in
// units of a rectangular input, uint8 rows with their frequent ties, and int8
// and float32 columns without objectness, boxes in pixels; each under both
// rules, by class and class-agnostic. The tensor is only read.
void digest_formatted(Digests& digests) {
    using lumeno::FormatOption;
    Digest rows;
    Random random(8400);
    const struct {
        int anchors;
        int classes;
        int options;
        float scale;
        int zero_point;
        float confidence;
        float overlap;
    } settings[] = {{6300, 80, 0, 1.0f, 0, 0.25f, 0.45f},
                    {6300, 80, bit(FormatOption::kUint8), 1.0f / 255, 0, 0.001f, 0.65f},
                    {8400, 20, bit(FormatOption::kColumns) | bit(FormatOption::kWithoutObjectness) |
                                   bit(FormatOption::kInt8) | bit(FormatOption::kBoxesInPixels),
                     1.0f / 128, -128, 0.25f, 0.45f},
                    {2100, 2185, bit(FormatOption::kColumns) | bit(FormatOption::kWithoutObjectness) |
                                     bit(FormatOption::kBoxesInPixels),
                     1.0f, 0, 0.5f, 0.7f}};
    for (const auto& setting : settings) {
        const bool quantized = (setting.options & (bit(FormatOption::kUint8) | bit(FormatOption::kInt8))) != 0;
        const bool columns = (setting.options & bit(FormatOption::kColumns)) != 0;
        const bool pixels = (setting.options & bit(FormatOption::kBoxesInPixels)) != 0;
        // A row starts with four box values and, unless the format leaves it out, the objectness;
        // the class scores follow.
        const int box_and_objectness = (setting.options & bit(FormatOption::kWithoutObjectness)) != 0 ? 4 : 5;
        const std::size_t values = static_cast<std::size_t>(setting.anchors) *
                                   static_cast<std::size_t>(box_and_objectness + setting.classes);
        fake_jni::FakeJvm jvm;
        fake_jni::Object* tensor = jvm.make_byte_buffer({values * (quantized ? 1 : sizeof(float))});
        for (std::size_t i = 0; i < values; ++i) {
            // In column layout all anchors' first values come first, so the value index is a
            // quotient; in row layout it is a remainder. With 8400 anchors in columns, index 16805
            // is value 2 of anchor 5.
            const auto value = static_cast<int>(columns ? i / static_cast<std::size_t>(setting.anchors)
                                                        : i % static_cast<std::size_t>(box_and_objectness +
                                                                                       setting.classes));
            // Boxes in pixels are the usual fractions times 640, while scores keep their 0 to 1
            // range.
            const float v = tensor_value(random, value) * (pixels && value < 4 ? 640.0f : 1.0f);
            if (quantized) {
                // A NaN or infinity converted to int has no defined value: such values become 255.
                const int q = std::isfinite(v) ? static_cast<int>(v * 255.0f) & 0xFF : 255;
                // Only the low byte of v * 255 is stored. A score of 0.5 becomes 127; a pixel
                // coordinate of 320 gives 81600, which wraps to 192, so quantized pixel boxes are
                // scattered bytes but the same on every run.
                tensor->bytes[i] = static_cast<unsigned char>(q);
            } else {
                fake_jni::put_floats(tensor, i, &v, 1);
            }
        }
        // Shared by the four calls below. Rows left over from an earlier call stay out of the
        // digest, because only count rows are read each time.
        fake_jni::Object* detections =
            jvm.make_byte_buffer({static_cast<std::size_t>(setting.anchors) * 6 * sizeof(float)});
        // Zero leaves the option bit clear, so the two loops run each tensor through all four
        // combinations of rule and grouping, 16 calls over the four settings.
        for (const int rule : {0, bit(FormatOption::kOwnArea)}) {
            for (const int grouping : {0, bit(FormatOption::kClassAgnostic)}) {
                const jint count = fake_jni::postprocess_formatted(
                    jvm, tensor,
                    {setting.anchors, setting.classes, setting.options | rule | grouping, setting.scale,
                     setting.zero_point, 640, 384},
                    setting.confidence, setting.overlap, detections);
                rows.add(fake_jni::floats_in(detections, 0, static_cast<std::size_t>(count) * 6));
            }
        }
    }
    digests["postprocess-formatted-rows"] = rows.hex();
}

// The details of pose and segmentation outputs: anchors, keypoints and masks
// of channel-first float32 and channel-last int8 prototypes.
void digest_details(Digests& digests) {
    using lumeno::FormatOption;
    Digest details;
    const int columns = bit(FormatOption::kColumns) | bit(FormatOption::kWithoutObjectness);
    const struct {
        lumeno::FormatArguments format;
        lumeno::PrototypeArguments prototypes;
    } settings[] = {{{2100, 1, columns, 1.0f, 0, 640, 384, 17, 3, 0}, {}},
                    {{2100, 80, columns, 1.0f, 0, 640, 640, 0, 0, 32}, {32, 40, 40, 0, 1.0f, 0}},
                    {{2100, 3, bit(FormatOption::kInt8), 1.0f / 64, -128, 320, 320, 24, 2, 8},
                     {8, 20, 20, static_cast<int>(lumeno::PrototypeOption::kChannelsLast) |
                                     static_cast<int>(lumeno::PrototypeOption::kInt8),
                      1.0f / 64, 0}}};
    for (const auto& setting : settings) {
        // The checked format supplies the derived sizes for the buffers, while the call itself
        // receives the raw arguments.
        const lumeno::OutputFormat format = fake_jni::checked(setting.format);
        fake_jni::FakeJvm jvm;
        fake_jni::DetailObjects buffers;
        const std::size_t rows = static_cast<std::size_t>(format.anchors);
        // Each output buffer has room for one entry per anchor, the most detections there can be.
        buffers.anchors = jvm.make_byte_buffer({rows * sizeof(int)});
        buffers.keypoints = jvm.make_byte_buffer({rows * format.keypoint_floats() * sizeof(float)});
        std::size_t cells = 0;
        // Without prototypes there is no mask buffer and cells stays 0; the test for null further
        // down relies on that.
        if (setting.prototypes.count > 0) {
            lumeno::Message problem;
            const lumeno::PrototypeFormat prototypes = *lumeno::prototype_format(setting.prototypes, format, &problem);
            cells = prototypes.cells();
            const fake_jni::Bytes values = fake_jni::prototypes_for(prototypes, 9);
            buffers.prototypes = fake_jni::tensor_buffer(jvm, values, 0, true);
            buffers.prototype_format = setting.prototypes;
            // A mask takes one byte per prototype cell, and the masks of successive detections
            // follow one another without gaps.
            buffers.masks = jvm.make_byte_buffer({rows * cells});
        }
        const fake_jni::Bytes tensor = fake_jni::tensor_for(format, 24);
        fake_jni::Object* detections = jvm.make_byte_buffer({rows * 6 * sizeof(float)});
        // All the details are read with this one count, since entry i of each buffer belongs to
        // detection i.
        const auto count = static_cast<std::size_t>(fake_jni::postprocess_formatted(
            jvm, fake_jni::tensor_buffer(jvm, tensor, 0, true), setting.format, 0.5f, 0.45f, detections, buffers));
        details.add(fake_jni::floats_in(detections, 0, count * 6));
        std::vector<int> anchors(count);
        std::memcpy(anchors.data(), buffers.anchors->bytes.data(), count * sizeof(int));
        details.add(anchors);
        details.add(fake_jni::floats_in(buffers.keypoints, 0, count * format.keypoint_floats()));
        if (buffers.masks != nullptr) {
            // Each mask byte is widened to a full word, so it takes four hashing steps, three of
            // them with zero bytes. Hashing the bytes directly would give a different digest.
            for (std::size_t i = 0; i < count * cells; ++i) details.add(buffers.masks->bytes[i]);
        }
    }
    digests["postprocess-formatted-details"] = details.hex();
}

// Each group seeds its own input, so changing one leaves the digests of the others alone. The map
// sorts by name, so the order of these calls does not show in the output.
Digests all_digests() {
    Digests digests;
    digest_suppression(digests);
    digest_primitives(digests);
    digest_bridge(digests);
    digest_into(digests);
    digest_formatted(digests);
    digest_details(digests);
    return digests;
}

Digests read_digests(const std::string& path) {
    std::ifstream in(path);
    // Without this check an unreadable file would look like an empty list, and every digest would
    // be reported as a mismatch.
    if (!in) throw std::runtime_error("cannot read " + path);
    // Reads pairs of name and digest separated by white space, the form --print writes. If a name
    // occurs twice, the later digest counts.
    Digests digests;
    std::string name, hex;
    while (in >> name >> hex) digests[name] = hex;
    return digests;
}

int check(const std::string& path) {
    const Digests expected = read_digests(path);
    const Digests actual = all_digests();
    int mismatches = 0;
    // Goes through the computed digests only, reporting those that differ or that the file does
    // not list.
    for (const auto& [name, hex] : actual) {
        const auto found = expected.find(name);
        if (found == expected.end() || found->second != hex) {
            std::cout << name << ": expected "
                      << (found == expected.end() ? std::string("nothing") : found->second)
                      << ", got " << hex << '\n';
            ++mismatches;
        }
    }
    // Finds what the loop above cannot: a name the file still lists but nothing computes any more.
    // A digest absent from the file may be counted in both places, which is harmless because only
    // zero or not zero matters.
    if (expected.size() != actual.size()) {
        std::cout << path << " lists " << expected.size() << " digests, " << actual.size()
                  << " computed\n";
        ++mismatches;
    }
    std::cout << (mismatches == 0 ? "all digests match " : "digests differ from ") << path << '\n';
    return mismatches == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--print" && argc == 2) {
        // The sorted, one-per-line output can be saved and given to --check as FILE.
        for (const auto& [name, hex] : all_digests()) std::cout << name << ' ' << hex << '\n';
        return 0;
    }
    if (mode == "--check" && argc == 3) return check(argv[2]);
    // Also reached with no arguments or a wrong number of them. Status 2 keeps a usage error apart
    // from status 1, which means that digests differ.
    std::cerr << "usage: golden-digests --print | --check FILE\n";
    return 2;
}
