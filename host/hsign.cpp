/*
 * Wraps OpenSSL's EVP interface. Keys and digest contexts are held in unique_ptrs whose deleters
 * call the matching free functions, so every early return releases them. Seeds and public keys use
 * the raw 32-byte Ed25519 forms.
 */
#include "host/hsign.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Md = std::unique_ptr<EVP_MD_CTX, MdFree>;

}  // namespace

void hostSha256(const void* data, size_t size, uint8_t out[32]) {
  unsigned int n = 32;
  if (EVP_Digest(data, size, out, &n, EVP_sha256(), nullptr) != 1) {
    for (int i = 0; i < 32; i++) out[i] = 0;  // never matches a real digest by chance
  }
}

int hostEd25519Verify(const uint8_t pub[32], const void* msg, size_t size, const uint8_t sig[64]) {
  Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, pub, 32));
  Md ctx(EVP_MD_CTX_new());
  if (!key || !ctx) return 0;
  // Ed25519 hashes the message itself, so no digest is named and the whole message goes in one
  // call.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return 0;
  return EVP_DigestVerify(ctx.get(), sig, 64, static_cast<const unsigned char*>(msg), size) == 1;
}

int hostEd25519Sign(const uint8_t seed[32], const void* msg, size_t size, uint8_t sig[64]) {
  Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, 32));
  Md ctx(EVP_MD_CTX_new());
  if (!key || !ctx) return 0;
  if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return 0;
  size_t n = 64;
  // Reports failure unless exactly 64 signature bytes come back.
  return EVP_DigestSign(ctx.get(), sig, &n, static_cast<const unsigned char*>(msg), size) == 1 && n == 64;
}

int hostEd25519Public(const uint8_t seed[32], uint8_t pub[32]) {
  Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, 32));
  size_t n = 32;
  return key && EVP_PKEY_get_raw_public_key(key.get(), pub, &n) == 1 && n == 32;
}

int hostEd25519NewSeed(uint8_t seed[32]) { return RAND_bytes(seed, 32) == 1; }
