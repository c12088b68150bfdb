// Decoder of the library's compressed audio ("acm" files) into 16-bit PCM.
//
// The compressed bytes are pulled through a read callback, so one decoder
// serves files and blocks in memory alike. Values come out in stream order
// (stereo values alternate as stored), as little-endian 16-bit samples.
// Not thread-safe: all decoders share one amplitude table.
#pragma once

#include <cstdint>

// Delivers up to count bytes into buf; 0 (or less) when nothing is left.
typedef int (*acmReadFn)(void *handle, void *buf, int count);

struct acmDecoder;

// Opens a stream and reads its header. Null for a bad signature, version or
// header (0 rows per block), with 0 in the three outputs.
acmDecoder *acmOpen(acmReadFn read, void *handle, int *channels, int *rate,
                    uint32_t *samples);

// As acmOpen, for a source whose size is known: inputBytes counts the bytes
// from the header on. A header claiming more than that many bytes can code
// (a first block larger than the input holds, or more samples than its
// blocks could carry) is refused, so no header makes the decoder allocate
// more than the input justifies.
acmDecoder *acmOpenSized(acmReadFn read, void *handle, uint64_t inputBytes,
                         int *channels, int *rate, uint32_t *samples);

// Writes up to count bytes (whole samples) of PCM; returns the bytes written,
// 0 at the end of the stream or at a block that does not decode (the next
// call goes on with the bits after it).
int acmRead(acmDecoder *d, void *buf, int count);

void acmClose(acmDecoder *d);
