#include "platform/io/release_signature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The key of RFC 8032's first test vector, as `openssl pkey` writes it.
constexpr std::string_view kOpensslPrivatePem =
    "-----BEGIN PRIVATE KEY-----\n"
    "MC4CAQAwBQYDK2VwBCIEIJ1hsZ3v/VpguoRK9JLsLMREScVpezJpGXA7rAMcrn9g\n"
    "-----END PRIVATE KEY-----\n";
constexpr std::string_view kOpensslPublicPem =
    "-----BEGIN PUBLIC KEY-----\n"
    "MCowBQYDK2VwAyEA11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=\n"
    "-----END PUBLIC KEY-----\n";
constexpr platform::ReleasePublicKey kRfcPublicKey = {
    0xd7, 0x5a, 0x98, 0x01, 0x82, 0xb1, 0x0a, 0xb7, 0xd5, 0x4b, 0xfe, 0xd3, 0xc9, 0x64, 0x07, 0x3a,
    0x0e, 0xe1, 0x72, 0xf3, 0xda, 0xa6, 0x23, 0x25, 0xaf, 0x02, 0x1a, 0x68, 0xf7, 0x07, 0x51, 0x1a};
// `openssl pkeyutl -sign -rawin` with that key over "krdn-release-v1\0tern.sav\0hello":
// what signatures made before look like. Ed25519 is deterministic, so ours must equal it.
constexpr platform::ReleaseSignature kOpensslSignature = {
    0x63, 0xa1, 0xea, 0x2e, 0x4a, 0x36, 0x20, 0xb4, 0x02, 0x06, 0x21, 0x25, 0xcb, 0x61, 0x55, 0x3f,
    0xfc, 0xd4, 0x38, 0x3e, 0x37, 0x2a, 0x7f, 0x02, 0x38, 0x7a, 0xf3, 0x6c, 0x04, 0x40, 0xd4, 0x74,
    0x88, 0x78, 0x64, 0x7b, 0xad, 0xf9, 0x98, 0x68, 0x53, 0x1e, 0x59, 0xc8, 0xb7, 0xbb, 0x78, 0x36,
    0x6a, 0x0b, 0x0d, 0x88, 0x5e, 0xd3, 0x31, 0xaf, 0x63, 0xaa, 0x3d, 0x34, 0x33, 0xa5, 0x09, 0x02};

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(ReleaseSignatures, KeysAndSignaturesOfTheOpensslCommandAreReadAndMadeAlike) {
  const auto key = platform::ReadReleasePublicKey(kOpensslPublicPem);
  ASSERT_TRUE(key);
  EXPECT_EQ(*key, kRfcPublicKey);

  const std::vector<std::uint8_t> hello = Bytes("hello");
  EXPECT_TRUE(platform::VerifyReleaseSignature(*key, "tern.sav", hello, kOpensslSignature));
  const auto ours = platform::SignRelease(kOpensslPrivatePem, "tern.sav", hello);
  ASSERT_TRUE(ours);
  EXPECT_EQ(*ours, kOpensslSignature);
}

TEST(ReleaseSignatures, ANewPairSignsAndOnlyItsOwnSignatureOverTheSameNameAndBytesHolds) {
  const auto pair = platform::MakeReleaseKeyPair();
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->private_pem.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
  const auto key = platform::ReadReleasePublicKey(pair->public_pem);
  ASSERT_TRUE(key);
  EXPECT_FALSE(platform::ReadReleasePublicKey(pair->private_pem));  // the private text is no public key

  const std::vector<std::uint8_t> bytes = Bytes("1.9.3 manifest");
  const auto signature = platform::SignRelease(pair->private_pem, "1.9.3_download.txt", bytes);
  ASSERT_TRUE(signature);
  EXPECT_TRUE(platform::VerifyReleaseSignature(*key, "1.9.3_download.txt", bytes, *signature));

  EXPECT_FALSE(platform::VerifyReleaseSignature(*key, "tern.sav", bytes, *signature));  // another role
  EXPECT_FALSE(platform::VerifyReleaseSignature(*key, "1.9.3_download.txt", Bytes("1.9.3 manifesT"), *signature));
  EXPECT_FALSE(platform::VerifyReleaseSignature(kRfcPublicKey, "1.9.3_download.txt", bytes, *signature));
  platform::ReleaseSignature flipped = *signature;
  flipped[63] ^= 0x01;
  EXPECT_FALSE(platform::VerifyReleaseSignature(*key, "1.9.3_download.txt", bytes, flipped));
  const std::span<const std::uint8_t> short_one(signature->data(), 63);
  EXPECT_FALSE(platform::VerifyReleaseSignature(*key, "1.9.3_download.txt", bytes, short_one));
}

TEST(ReleaseSignatures, TextsThatAreNoEd25519KeyAreRefused) {
  const std::string body = "MCowBQYDK2VwAyEA11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";
  const auto pem = [](std::string_view label, std::string_view text) {
    return "-----BEGIN " + std::string(label) + "-----\n" + std::string(text) + "\n-----END " + std::string(label) +
           "-----\n";
  };
  for (const std::string& text : {
           pem("PUBLIC KEY", "MCowBQYDK2VuAyEAt4EQ82R3VEsferf15nEiha1SUIbsM2SV5KlkaF//yhA="),  // an X25519 key
           pem("CERTIFICATE", body),
           pem("PUBLIC KEY", body.substr(0, 40)),                 // cut short
           pem("PUBLIC KEY", body + "AAAA"),                      // bytes after the key
           pem("PUBLIC KEY", body.substr(0, 20) + "*" + body.substr(21)),  // not base64
           "-----BEGIN PUBLIC KEY-----\n" + body + "\n",          // no end line
           std::string(),
       }) {
    EXPECT_FALSE(platform::ReadReleasePublicKey(text)) << text;
  }
  EXPECT_TRUE(platform::ReadReleasePublicKey(pem("PUBLIC KEY", body.substr(0, 30) + "\r\n" + body.substr(30))));
  EXPECT_FALSE(platform::SignRelease(kOpensslPublicPem, "tern.sav", Bytes("x")));  // a public key signs nothing
  EXPECT_FALSE(platform::SignRelease(std::string(kOpensslPrivatePem).replace(40, 1, "A"), "tern.sav", Bytes("x")));
}

}  // namespace
