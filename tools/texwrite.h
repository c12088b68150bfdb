// Writes ".tex" texture files for tests, benchmarks and the sample data:
// the eleven-word header, then the pixels or an FXT1 payload whose level
// table the writer fills in.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct twHeader {
  uint32_t magic = 2001, version = 21;
  uint32_t width = 1, height = 1, components = 4;
  uint32_t mipmap = 0, noReduce = 0, clamp = 0, blend = 0, flags = 0, word10 = 0;
};

// The header and width x height x components bytes of pixels.
std::vector<uint8_t> twPlain(const twHeader& h, const std::vector<uint8_t>& pixels);
// The same with every pixel the colour given (components bytes of it).
std::vector<uint8_t> twSolid(const twHeader& h, const std::vector<uint8_t>& colour);

// An FXT1 payload of a width x height top level: levels[k] is the data of
// the level width >> k, height >> k (FXT1 blocks above 4 texels of width,
// raw B, G, R, A texels below). Sets the header's FXT1 flag.
std::vector<uint8_t> twFxt1(twHeader h, int32_t width, int32_t height,
                            const std::vector<std::vector<uint8_t>>& levels);
// The chroma block whose 32 texels are all the 5-bit colour given.
std::vector<uint8_t> twFxt1SolidBlock(uint32_t blue, uint32_t green, uint32_t red);
// Every level of a solid FXT1 texture: blocks of the colour where a level is
// wider than 4, raw texels of the same widened colour below.
std::vector<std::vector<uint8_t>> twFxt1SolidLevels(int32_t width, int32_t height, uint32_t blue,
                                                    uint32_t green, uint32_t red);

bool twWrite(const std::string& path, const std::vector<uint8_t>& file);
