/*
 * Checks the digest functions against published vectors and against each other. Two helpers wrap
 * the hex-producing calls so that cases compare as strings, while the tests on splitting and long
 * keys drive a context by hand and read the raw digest from its buffer.
 */
#include "corvane/mime/Md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Md5Hex(const std::string& s) {
  char out[33];
  // Passes a C string, so a NUL inside s would end the text early; Hmac below passes lengths
  // instead.
  Md5HexDigest(out, s.c_str());
  return out;
}

std::string Hmac(const std::string& text, const std::string& key) {
  char out[33];
  HmacMd5HexDigest(out, text.data(), text.size(), key.data(), key.size());
  return out;
}

TEST(Md5, Rfc1321Vectors) {
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("a"), "0cc175b9c0f1b6a831c399e269772661");
  EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Md5Hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
  EXPECT_EQ(Md5Hex("abcdefghijklmnopqrstuvwxyz"), "c3fcd3d76192e4007dfb496cca67e13b");
  // 62 bytes leave no room for the length in the first block, so the padding runs into a second
  // one; the 80 bytes of the next case fill a block before MD5Final.
  EXPECT_EQ(Md5Hex("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
            "d174ab98d277d9f5a5611c2c9f419d9f");
  EXPECT_EQ(Md5Hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
            "57edf4a22be3c955ac49da2e2107b67a");
}

TEST(Md5, UpdateInPiecesEqualsOneUpdate) {
  std::string text(1000, 'q');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 31);
  MD5_CTX whole, pieces;
  MD5Init(&whole);
  MD5Update(&whole, text.data(), text.size());
  MD5Final(&whole);
  MD5Init(&pieces);
  // The pieces grow 1, 2, 3 up to 44 bytes, 990 in all, and the last is cut to the remaining 10.
  // Blocks are thus put together in the buffer, where the single update hashes 15 of them straight
  // from the text.
  for (size_t at = 0, step = 1; at < text.size(); at += step, step = step % 70 + 1)
    MD5Update(&pieces, text.data() + at, std::min(step, text.size() - at));
  MD5Final(&pieces);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(whole.buffer), 16),
            std::string(reinterpret_cast<char*>(pieces.buffer), 16));
  EXPECT_EQ(pieces.finished, 1u);
}

TEST(Md5, HmacRfc2202Vectors) {
  EXPECT_EQ(Hmac("Hi There", std::string(16, '\x0b')), "9294727a3638bb1c13f48ef8158bfc9d");
  EXPECT_EQ(Hmac("what do ya want for nothing?", "Jefe"), "750c783e6ab0b503eaa86e310a5db738");
  EXPECT_EQ(Hmac(std::string(50, '\xdd'), std::string(16, '\xaa')), "56be34521d144c88dbb8c733f0e8b3f6");
  // The 80-byte key exceeds one block and is hashed first; in the next case the 73-byte text also
  // spans more than one block.
  EXPECT_EQ(Hmac("Test Using Larger Than Block-Size Key - Hash Key First", std::string(80, '\xaa')),
            "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd");
  EXPECT_EQ(Hmac("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data", std::string(80, '\xaa')),
            "6f630fad67cda0ee1fb1f562db3aa53e");
}

// 65 bytes is the shortest key that HmacMd5 replaces by its digest.
TEST(Md5, LongKeyEqualsItsDigestAsKey) {
  std::string key(65, 'k');
  MD5_CTX c;
  MD5Init(&c);
  MD5Update(&c, key.data(), key.size());
  MD5Final(&c);
  EXPECT_EQ(Hmac("text", key), Hmac("text", std::string(reinterpret_cast<char*>(c.buffer), 16)));
}

TEST(Md5, ApopAndCramMd5Examples) {
  // RFC 1939: APOP digest of the greeting's time stamp and the secret.
  EXPECT_EQ(Md5Hex("<1896.697170952@dbc.mtview.ca.us>tanstaaf"), "c4c9334bac560ecc979e58001b3e22fb");
  // RFC 2195: CRAM-MD5 answer to the decoded challenge.
  EXPECT_EQ(Hmac("<1896.697170952@postoffice.reston.mci.net>", "tanstaaftanstaaf"),
            "b913a602c7eda7a495b4e6e7334d3890");
}

}  // namespace
