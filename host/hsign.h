// SHA-256 digests and Ed25519 signatures, for the signed update patches.
#pragma once
#include <cstddef>
#include <cstdint>

// SHA-256 of size bytes into out.
void hostSha256(const void* data, size_t size, uint8_t out[32]);

// 1 when sig is the Ed25519 signature of msg under the public key pub.
int hostEd25519Verify(const uint8_t pub[32], const void* msg, size_t size, const uint8_t sig[64]);
// Signs msg with the 32-byte private seed; 1 on success.
int hostEd25519Sign(const uint8_t seed[32], const void* msg, size_t size, uint8_t sig[64]);
// The public key of a private seed; 1 on success.
int hostEd25519Public(const uint8_t seed[32], uint8_t pub[32]);
// A fresh private seed from the system's random source; 1 on success.
int hostEd25519NewSeed(uint8_t seed[32]);
