// The hasher on random messages in random splits: every split and each
// transform give the one-call digest, and it is OpenSSL's.
#include <fuzzer/FuzzedDataProvider.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "seed/sha512/sha512.h"
#include "seed/sha512/sha512_transforms.h"

namespace {

// The usual digest: H0..H7, each most significant byte first.
void usual_digest(const Sha512Hasher& hasher, unsigned char out[64]) {
  const std::uint64_t* words = hasher.state_words();
  for (int i = 0; i < 64; ++i)
    out[i] = static_cast<unsigned char>(words[i / 8] >> (56 - 8 * (i % 8)));
}

void fail(const char* what, const unsigned char* got, const unsigned char* want) {
  std::fprintf(stderr, "%s\n got  ", what);
  for (int i = 0; i < 64; ++i) std::fprintf(stderr, "%02x", got[i]);
  std::fprintf(stderr, "\n want ");
  for (int i = 0; i < 64; ++i) std::fprintf(stderr, "%02x", want[i]);
  std::fprintf(stderr, "\n");
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // The split points come first, the message is the rest.
  std::vector<std::size_t> pieces;
  std::size_t const split_count = in.ConsumeIntegralInRange<std::size_t>(0, 16);
  for (std::size_t i = 0; i < split_count; ++i)
    pieces.push_back(in.ConsumeIntegralInRange<std::size_t>(0, 300));
  std::vector<unsigned char> const message = in.ConsumeRemainingBytes<unsigned char>();

  unsigned char want[64];
  SHA512(message.data(), message.size(), want);

  for (Sha512TransformEntry const& entry : sha512_transforms) {
    if (!entry.available()) continue;
    Sha512Hasher hasher(entry.choice);
    if (hasher.uses_mmx() != (entry.choice == Sha512Hasher::Transform::mmx)) std::abort();
    unsigned char got[64];

    hasher.update(message.data(), static_cast<std::uint32_t>(message.size()));
    hasher.finish();
    usual_digest(hasher, got);
    if (std::memcmp(got, want, 64) != 0) fail("one call", got, want);

    // Zero-length pieces included; what is left after the last split goes in one call.
    hasher.reset();
    std::size_t at = 0;
    for (std::size_t piece : pieces) {
      piece = std::min(piece, message.size() - at);
      hasher.update(message.data() + at, static_cast<std::uint32_t>(piece));
      at += piece;
    }
    hasher.update(message.data() + at, static_cast<std::uint32_t>(message.size() - at));
    hasher.finish();
    usual_digest(hasher, got);
    if (std::memcmp(got, want, 64) != 0) fail("split", got, want);

    // The state bytes are the usual digest with each 8-byte group reversed.
    const auto* state = reinterpret_cast<const unsigned char*>(hasher.state_words());
    for (int i = 0; i < 64; ++i) {
      if (state[i] != want[8 * (i / 8) + 7 - i % 8]) fail("state bytes", state, want);
    }
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char const byte : want) {
      hex += digits[byte >> 4];
      hex += digits[byte & 15];
    }
    if (hasher.hex_digest() != hex) fail("hex digest", got, want);
  }
  return 0;
}
