/*
 * Runs the certificate check against real certificates that the openssl command makes once for the
 * whole suite. Most checks go through one path: a certificate is read as DER, verified by OpenSSL
 * against a store holding just the test root, the errors found are mapped to flags, and the
 * callback gets both. Recorded message boxes stand in for the user, so a test can set the answer
 * and count the questions. Tests share the certificate files and the process-wide unattended
 * switch, which is put back after each test.
 */
#include "corvane/store/CertificateCheck.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/msgbox/MessageBoxTestHooks.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/time/TimeTestHooks.h"

namespace {

// Certificates made once per run with the openssl command.
class CertificateCheckTest : public plat::test::DeviceRootTest {
 protected:
  static void SetUpTestSuite() {
    char templ[] = "/tmp/corvane-certs-XXXXXX";
    dir_ = ::mkdtemp(templ);
    const std::string d = dir_;
    // -nodes leaves the keys unencrypted, so openssl never stops to ask for a passphrase.
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    auto self_signed = [&](const std::string& name, const std::string& subj, const std::string& san) {
      return "openssl req -x509" + ec + " -keyout " + d + "/" + name + ".key -out " + d + "/" + name +
             ".pem -days 2 -subj '" + subj + "'" + (san.empty() ? "" : " -addext 'subjectAltName=" + san + "'");
    };
    // Two steps, a request and its signing by the test root, joined with && so that a failure in
    // either gives the nonzero status the loop below asserts on.
    auto signed_by_ca = [&](const std::string& name, const std::string& subj, const std::string& san) {
      std::string ext = d + "/" + name + ".ext";
      std::string cmd = "openssl req" + ec + " -keyout " + d + "/" + name + ".key -out " + d + "/" + name +
                        ".csr -subj '" + subj + "' && ";
      // The names go in through an extension file at the signing step. Without names the file is
      // still created, empty, because -extfile needs one to read.
      if (!san.empty()) cmd += "echo 'subjectAltName=" + san + "' > " + ext + " && ";
      else cmd += ": > " + ext + " && ";
      return cmd + "openssl x509 -req -in " + d + "/" + name + ".csr -CA " + d + "/ca.pem -CAkey " + d +
             "/ca.key -CAcreateserial -days 2 -extfile " + ext + " -out " + d + "/" + name + ".pem";
    };
    // The root must come first: the signed ones read ca.pem and ca.key. "san" carries a CN that
    // its SAN lacks, and self1 and self2 differ in their key but not in their names.
    std::vector<std::string> cmds = {
        self_signed("ca", "/CN=Test Root CA", ""),
        signed_by_ca("san", "/CN=other.test", "DNS:mail.example.test,IP:127.0.0.1"),
        signed_by_ca("cnonly", "/CN=hosta/O=Org", ""),
        self_signed("self1", "/CN=self.test", "DNS:self.test"),
        self_signed("self2", "/CN=self.test", "DNS:self.test"),
        self_signed("selfb", "/CN=other.self.test", "DNS:other.self.test"),
    };
    for (const std::string& c : cmds) ASSERT_EQ(std::system((c + " 2>/dev/null").c_str()), 0) << c;
  }
  static void TearDownTestSuite() { std::system(("rm -rf " + dir_).c_str()); }

  void SetUp() override { plat::test::ClearRecordedMessageBoxes(); }
  void TearDown() override {
    plat::test::ClearRecordedMessageBoxes();
    // The switch is a process-wide flag; left on, it would silence the question in later tests.
    NXSetCertificateUnattended(false);
  }
  // Counts the boxes since SetUp, so the expected numbers grow through a test, and checks the
  // wording of each on the way.
  static size_t Asked() {
    size_t n = 0;
    for (const auto& box : plat::test::RecordedMessageBoxes()) {
      // The host and the reason are named.
      EXPECT_EQ(box.text.rfind(u"サーバー「", 0), 0u);
      EXPECT_NE(box.text.find(u"」の証明書は発行元を確認できません。\n続行しますか?"), std::u16string::npos);
      EXPECT_EQ(box.caption, u"確認");
      EXPECT_EQ(box.flags, 0x24u);  // Yes/No, question icon
      ++n;
    }
    return n;
  }
  static constexpr int kYes = 6, kNo = 7;

  // The caller owns the result and frees it with X509_free; null when the file can't be opened.
  static X509* Load(const std::string& name) {
    std::FILE* f = std::fopen((dir_ + "/" + name + ".pem").c_str(), "r");
    if (!f) return nullptr;
    X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    return x;
  }
  static std::vector<uint8_t> Der(const std::string& name) {
    X509* x = Load(name);
    // With a null pointer i2d_X509 allocates the buffer itself, hence the OPENSSL_free after the
    // copy.
    unsigned char* out = nullptr;
    int len = i2d_X509(x, &out);
    std::vector<uint8_t> der(out, out + len);
    OPENSSL_free(out);
    X509_free(x);
    return der;
  }
  // What a socket's chain verification against a store holding only the
  // test root reports, through the flag mapping.
  static uint32_t VerifyFlags(const std::vector<uint8_t>& der) {
    // d2i_X509 moves the pointer it is given, so it gets a copy of the start address.
    const unsigned char* p = der.data();
    X509* leaf = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    X509* ca = Load("ca");
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, ca);
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, store, leaf, nullptr);
    // OpenSSL takes a plain function pointer, so the lambda can't capture; a static variable can
    // be reached without capturing. It outlives the call and must be zeroed each time.
    static thread_local uint32_t flags;
    flags = 0;
    X509_STORE_CTX_set_verify_cb(ctx, [](int ok, X509_STORE_CTX* c) {
      if (!ok) flags |= NXCertFlagsFromVerifyError(X509_STORE_CTX_get_error(c), X509_STORE_CTX_get_error_depth(c));
      // Returning 1 lets verification go on after an error, so the flags collect every error
      // reported and not just the first.
      return 1;
    });
    X509_verify_cert(ctx);
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    // The store holds its own reference to the root, so this one is released separately.
    X509_free(ca);
    X509_free(leaf);
    return flags;
  }
  static int Check(const std::string& host, const std::vector<uint8_t>& der) {
    NXCertBlob blob{static_cast<uint32_t>(der.size()), der.data()};
    return certificateValidationCallback(kNXCertTypeX509, host.c_str(), 1, &blob, VerifyFlags(der));
  }

  static std::string dir_;
};
std::string CertificateCheckTest::dir_;

TEST_F(CertificateCheckTest, HostMatchesSubjectAltNameOrCommonName) {
  const auto san = Der("san");
  const auto cn = Der("cnonly");
  struct Case {
    const char* host;
    const std::vector<uint8_t>* der;
    int expected;
  } cases[] = {
      {"mail.example.test", &san, kNXCertAccept},
      {"MAIL.Example.TEST", &san, kNXCertAccept},
      {"127.0.0.1", &san, kNXCertAccept},
      {"other.test", &san, kNXCertReject},  // the CN does not count beside a SAN
      {"example.test", &san, kNXCertReject},
      {"HOSTA", &cn, kNXCertAccept},
      {"hosta2", &cn, kNXCertReject},
      {"", &cn, kNXCertReject},
  };
  // Names match whatever their case, and the address matches the IP entry of the SAN. The CN
  // counts for "cnonly" because that certificate has no SAN.
  for (const Case& c : cases) EXPECT_EQ(Check(c.host, *c.der), c.expected) << c.host;
}

TEST_F(CertificateCheckTest, OutsideTheValidityPeriodIsRejected) {
  const auto der = Der("san");
  // Seconds since 1601, the FILETIME epoch; at() turns them into 100 ns ticks and splits these
  // into low and high halves.
  const uint64_t now_s = static_cast<uint64_t>(std::time(nullptr)) + 11644473600ULL;
  auto at = [](uint64_t seconds) {
    const uint64_t t = seconds * 10000000ULL;
    return plat::FILETIME{static_cast<uint32_t>(t), static_cast<uint32_t>(t >> 32)};
  };
  // The certificate is valid for two days from its making: three days ahead is past the end, one
  // day back is before the start. One day ahead must pass, which shows that the clock alone caused
  // the rejections.
  plat::test::SetFixedSystemTime(at(now_s + 3 * 86400));
  EXPECT_EQ(Check("mail.example.test", der), kNXCertReject);
  plat::test::SetFixedSystemTime(at(now_s - 86400));
  EXPECT_EQ(Check("mail.example.test", der), kNXCertReject);
  plat::test::SetFixedSystemTime(at(now_s + 86400));
  EXPECT_EQ(Check("mail.example.test", der), kNXCertAccept);
}

TEST_F(CertificateCheckTest, UnknownIssuerIsAskedThenRememberedForThatCertificateOnly) {
  const auto self1 = Der("self1");
  // Exactly this flag is needed: with the chain-error bit also set, the callback rejects before it
  // gets to the question.
  ASSERT_EQ(VerifyFlags(self1), kNXCertFlagIssuerUnknown);
  // A box nobody answers with Yes (no screen: OK) is a No.
  EXPECT_EQ(Check("self.test", self1), kNXCertReject);
  EXPECT_EQ(Asked(), 1u);

  plat::test::SetRecordedMessageBoxAnswer(kNo);
  // A No is not stored, so the same certificate brings up a second question.
  EXPECT_EQ(Check("self.test", self1), kNXCertReject);
  EXPECT_EQ(Asked(), 2u);
  plat::test::SetRecordedMessageBoxAnswer(kYes);
  EXPECT_EQ(Check("self.test", self1), kNXCertAccept);
  EXPECT_EQ(Asked(), 3u);
  // With the answer back at No, the next acceptance can only come from the stored fingerprint.
  plat::test::SetRecordedMessageBoxAnswer(kNo);
  EXPECT_EQ(Check("self.test", self1), kNXCertAccept);  // remembered
  EXPECT_EQ(Asked(), 3u);
  // The stored fingerprint is self1's. The No given here leaves it in place, which the unattended
  // check below relies on.
  EXPECT_EQ(Check("self.test", Der("self2")), kNXCertReject);  // another key: asked again
  EXPECT_EQ(Asked(), 4u);
  EXPECT_EQ(Check("other.self.test", Der("selfb")), kNXCertReject);  // another host
  EXPECT_EQ(Asked(), 5u);

  // Unattended: the remembered certificate still passes, nobody is asked.
  NXSetCertificateUnattended(true);
  // A Yes is ready, so the rejection of "selfb" shows that the question was not put.
  plat::test::SetRecordedMessageBoxAnswer(kYes);
  EXPECT_EQ(Check("self.test", self1), kNXCertAccept);
  EXPECT_EQ(Check("other.self.test", Der("selfb")), kNXCertReject);
  EXPECT_EQ(Asked(), 5u);
}

TEST_F(CertificateCheckTest, OtherChainErrorsAndBadInputAreRejected) {
  // If any of these cases did reach the question, it would be accepted and the test would fail.
  plat::test::SetRecordedMessageBoxAnswer(kYes);
  auto broken = Der("san");
  // The last byte belongs to the signature value, so the certificate still parses and its names
  // and dates are unchanged.
  broken.back() ^= 0x01;  // the signature no longer verifies
  ASSERT_EQ(VerifyFlags(broken) & kNXCertFlagChainError, kNXCertFlagChainError);
  EXPECT_EQ(Check("mail.example.test", broken), kNXCertReject);

  const auto der = Der("san");
  NXCertBlob blob{static_cast<uint32_t>(der.size()), der.data()};
  // Flags are 0 and the certificate is good, so the type alone causes the rejection.
  EXPECT_EQ(certificateValidationCallback(2, "mail.example.test", 1, &blob, 0), kNXCertReject);
  EXPECT_EQ(certificateValidationCallback(kNXCertTypeX509, "mail.example.test", 0, nullptr, 0), kNXCertReject);
  const uint8_t junk[] = {0x30, 0x03, 0x01, 0x02, 0x03};
  NXCertBlob bad{sizeof junk, junk};
  // Parsing comes before the host check, so the result is Unreadable and not Reject.
  EXPECT_EQ(certificateValidationCallback(kNXCertTypeX509, "mail.example.test", 1, &bad, 0), kNXCertUnreadable);
}

}  // namespace
