// Decoder of the PKWARE Data Compression Library stream ("explode"), the
// format of ZIP method 10. Both literal modes and the 1024, 2048 and 4096
// byte dictionaries are read; every fault of the stream is reported, and the
// decoder never reads or writes outside its own buffers.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
  HOST_EXPLODE_OK = 0,
  HOST_EXPLODE_TRUNCATED,      // input ended before the end-of-stream code
  HOST_EXPLODE_BAD_HEADER,     // unknown literal mode or dictionary size
  HOST_EXPLODE_BAD_DISTANCE,   // a match reaches before the start of the output
  HOST_EXPLODE_OUTPUT_FULL     // the writer took fewer bytes than it was given
};

// Fills buf with at most size bytes; 0 when the input is used up.
typedef size_t (*hostExplodeRead)(void* user, uint8_t* buf, size_t size);
// Takes the bytes; returning fewer than size stops the decoder.
typedef size_t (*hostExplodeWrite)(void* user, const uint8_t* buf, size_t size);

int hostExplode(hostExplodeRead read, hostExplodeWrite write, void* user);
const char* hostExplodeMessage(int result);
// The most bytes a stream of that many bytes can decode to: every token
// after the header the longest match in the fewest bits.
uint64_t hostExplodeMaxOutput(uint64_t streamSize);
