/*
 * Computes MD5 digests incrementally and builds HMAC-MD5 on top of them. The context carries the
 * work: MD5Init sets the chaining words, MD5Update cuts input into 64-byte blocks for MD5Transform
 * and holds the rest back in buffer, and MD5Final pads the message, then overwrites buffer with
 * the digest. That order is required, and a finished context needs MD5Init before its next
 * message.
 */
#include "corvane/mime/Md5.h"

#include <cstring>

namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// n must stay within 1 to 31, since shifting by 32 is undefined; kShift holds 4 to 23.
uint32_t Rotl(uint32_t x, int n) { return x << n | x >> (32 - n); }

void Hex(char* out, const uint8_t* digest) {
  static const char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    out[2 * i] = kDigits[digest[i] >> 4];
    out[2 * i + 1] = kDigits[digest[i] & 15];
  }
  out[32] = '\0';
}

}  // namespace

void MD5Init(MD5_CTX* ctx) {
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
  ctx->blocks = 0;
  ctx->buffered = 0;
  ctx->finished = 0;
}

// Leaves blocks and buffered alone, so callers count the block themselves. The words are assembled
// low byte first, which makes the result independent of the host's byte order and of the alignment
// of block.
void MD5Transform(MD5_CTX* ctx, const uint8_t block[64]) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i)
    m[i] = static_cast<uint32_t>(block[4 * i]) | static_cast<uint32_t>(block[4 * i + 1]) << 8 |
           static_cast<uint32_t>(block[4 * i + 2]) << 16 | static_cast<uint32_t>(block[4 * i + 3]) << 24;
  uint32_t a = ctx->state[0], b = ctx->state[1], c = ctx->state[2], d = ctx->state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    // g picks the message word, in another order per round: step 17 takes (5 * 17 + 1) % 16 = 6,
    // step 33 takes (3 * 33 + 5) % 16 = 8.
    if (i < 16) { f = (b & c) | (~b & d); g = i; }
    else if (i < 32) { f = (d & b) | (~d & c); g = (5 * i + 1) % 16; }
    else if (i < 48) { f = b ^ c ^ d; g = (3 * i + 5) % 16; }
    else { f = c ^ (b | ~d); g = (7 * i) % 16; }
    uint32_t next = b + Rotl(a + f + kSine[i] + m[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  ctx->state[0] += a;
  ctx->state[1] += b;
  ctx->state[2] += c;
  ctx->state[3] += d;
}

void MD5Update(MD5_CTX* ctx, const void* bytes, size_t length) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  if (ctx->buffered) {
    size_t take = 64 - ctx->buffered < length ? 64 - ctx->buffered : length;
    std::memcpy(ctx->buffer + ctx->buffered, p, take);
    ctx->buffered += static_cast<uint32_t>(take);
    p += take;
    length -= take;
    if (ctx->buffered < 64) return;
    MD5Transform(ctx, ctx->buffer);
    ++ctx->blocks;
    ctx->buffered = 0;
  }
  while (length >= 64) {
    MD5Transform(ctx, p);
    ++ctx->blocks;
    p += 64;
    length -= 64;
  }
  // buffered is 0 here, so the tail of under 64 bytes starts at the front of buffer.
  if (length) {
    std::memcpy(ctx->buffer, p, length);
    ctx->buffered = static_cast<uint32_t>(length);
  }
}

void MD5Final(MD5_CTX* ctx) {
  // Taken before the padding goes through MD5Update, which changes both counters.
  uint64_t bits = (static_cast<uint64_t>(ctx->blocks) * 64 + ctx->buffered) * 8;
  uint8_t pad[72] = {0x80};
  // Pads to 56 modulo 64 to leave 8 bytes for the length: 3 buffered bytes get 53, while 56 get 64
  // and spill into a second block. That maximum plus 8 is the size of pad.
  size_t pad_len = ctx->buffered < 56 ? 56 - ctx->buffered : 120 - ctx->buffered;
  for (int i = 0; i < 8; ++i) pad[pad_len + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
  MD5Update(ctx, pad, pad_len + 8);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) ctx->buffer[4 * i + j] = static_cast<uint8_t>(ctx->state[i] >> (8 * j));
  ctx->finished = 1;
}

void Md5HexDigest(char* out, const char* text) {
  MD5_CTX ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, text, std::strlen(text));
  MD5Final(&ctx);
  Hex(out, ctx.buffer);
}

void HmacMd5(uint8_t* out, const void* text, size_t textLength, const void* key, size_t keyLength) {
  uint8_t k[64] = {};
  // A key of exactly 64 bytes is used as it is; from 65 on its digest stands in, with zeros behind
  // it.
  if (keyLength > 64) {
    MD5_CTX kc;
    MD5Init(&kc);
    MD5Update(&kc, key, keyLength);
    MD5Final(&kc);
    std::memcpy(k, kc.buffer, 16);
  } else if (keyLength) {
    std::memcpy(k, key, keyLength);
  }
  uint8_t ipad[64], opad[64];
  for (int i = 0; i < 64; ++i) {
    ipad[i] = k[i] ^ 0x36;
    opad[i] = k[i] ^ 0x5C;
  }
  MD5_CTX ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, ipad, 64);
  MD5Update(&ctx, text, textLength);
  MD5Final(&ctx);
  uint8_t inner[16];
  // The next message reuses ctx, whose buffer holds this digest and also receives the 16 bytes, so
  // they need a copy of their own.
  std::memcpy(inner, ctx.buffer, 16);
  MD5Init(&ctx);
  MD5Update(&ctx, opad, 64);
  MD5Update(&ctx, inner, 16);
  MD5Final(&ctx);
  std::memcpy(out, ctx.buffer, 16);
}

void HmacMd5HexDigest(char* out, const void* text, size_t textLength, const void* key, size_t keyLength) {
  uint8_t digest[16];
  HmacMd5(digest, text, textLength, key, keyLength);
  Hex(out, digest);
}
