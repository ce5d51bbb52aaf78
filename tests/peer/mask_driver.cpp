// The peer stage's way to the input-size masks: reads a grid of sums (one
// float32 prototype of GRID_HEIGHT x GRID_WIDTH, its coefficient 1, so that
// the library's sums are these values) and writes the mask of a box at the
// input size: its window's left, top, width and height as int32, then its
// bytes. Test-only; no JNI.
// usage: mask-peer-driver GRID_HEIGHT GRID_WIDTH INPUT_HEIGHT INPUT_WIDTH LEFT TOP RIGHT BOTTOM GRID OUT
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "mask_resampling.h"

int main(int argc, char** argv) {
    if (argc != 11) {
        std::fprintf(stderr, "usage: %s GRID_HEIGHT GRID_WIDTH INPUT_HEIGHT INPUT_WIDTH LEFT TOP RIGHT BOTTOM GRID OUT\n",
                     argv[0]);
        return 2;
    }
    const int grid_height = std::atoi(argv[1]), grid_width = std::atoi(argv[2]);
    const lumeno::PrototypeFormat format{1, grid_height, grid_width, lumeno::Channels::kFirst,
                                         lumeno::ElementType::kFloat32, 1.0f, 0};
    std::ifstream in(argv[9], std::ios::binary);
    const std::vector<unsigned char> grid((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (grid.size() != *format.bytes()) {
        std::fprintf(stderr, "%s has %zu bytes; %zu expected\n", argv[9], grid.size(), *format.bytes());
        return 1;
    }
    lumeno::MaskResampler resampler = lumeno::MaskResampler::at_input(format, std::atoi(argv[4]), std::atoi(argv[3]));
    const lumeno::PlaneBox box{std::strtof(argv[5], nullptr), std::strtof(argv[6], nullptr),
                               std::strtof(argv[7], nullptr), std::strtof(argv[8], nullptr)};
    std::vector<unsigned char> mask(resampler.most_mask_bytes());
    const float coefficient = 1.0f;
    const lumeno::MaskWindow window = resampler.write(&coefficient, box, grid.data(), mask.data());
    const std::int32_t header[] = {window.left, window.top, window.width, window.height};
    std::ofstream out(argv[10], std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(mask.data()), static_cast<std::streamsize>(window.bytes()));
    return out ? 0 : 1;
}
