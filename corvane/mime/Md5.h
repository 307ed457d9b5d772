// MD5 (RFC 1321) and HMAC-MD5 (RFC 2104) for the APOP and CRAM-MD5 logins.
// Plain functions over a caller-owned context; thread-safe as long as each
// context is used by one thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "corvane/store/CorvaneApi.h"

struct MD5_CTX {
  uint32_t state[4];     // chaining words
  uint32_t blocks;       // 64-byte blocks processed
  uint8_t buffer[64];    // pending input; the digest after MD5Final
  uint32_t buffered;     // bytes waiting in buffer
  uint32_t finished;     // set by MD5Final
};

CORVANE_API void MD5Init(MD5_CTX* ctx);
CORVANE_API void MD5Update(MD5_CTX* ctx, const void* bytes, size_t length);
// Leaves the 16-byte digest in ctx->buffer.
CORVANE_API void MD5Final(MD5_CTX* ctx);
CORVANE_API void MD5Transform(MD5_CTX* ctx, const uint8_t block[64]);

// out: at least 33 bytes; 32 lower-case hex digits and a NUL.
CORVANE_API void Md5HexDigest(char* out, const char* text);
// out: 16 bytes.
CORVANE_API void HmacMd5(uint8_t* out, const void* text, size_t textLength, const void* key, size_t keyLength);
// out: at least 33 bytes.
CORVANE_API void HmacMd5HexDigest(char* out, const void* text, size_t textLength, const void* key,
                                  size_t keyLength);
