// Writes star-field files (".sta") for tests: the header 2004, 1 and one
// 12-byte record of azimuth, elevation and magnitude (floats, little-endian)
// a star.
#pragma once
#include <cstdint>
#include <vector>

struct saStar {
  float azimuth = 0, elevation = 0, magnitude = 0;
};

std::vector<uint8_t> saBuild(const std::vector<saStar>& stars, uint32_t magic = 2004, uint32_t version = 1);
