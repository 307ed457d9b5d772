// Certificate check over OpenSSL: DER parsing, host match by the library's
// host check (subjectAltName, then the subject CN), validity against the
// platform clock, and the remembered per-host answer with its fingerprint.
#include "corvane/store/CertificateCheck.h"

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "corvane/store/RegistryValues.h"
#include "platform/debug/DebugOutput.h"
#include "platform/msgbox/MessageBox.h"
#include "platform/text/CodePage.h"
#include "platform/time/Time.h"

namespace {

constexpr char16_t kPinKey[] = u"Software\\Varken\\Quillo\\CertificatePins";
constexpr char16_t kCaption[] = u"確認";

// The message box's Yes/No question and its Yes.
constexpr uint32_t kMbYesNo = 0x4;
constexpr uint32_t kMbIconQuestion = 0x20;
constexpr int kIdYes = 6;

std::atomic<bool> g_unattended{false};

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};

std::time_t NowUtc() {
  plat::SYSTEMTIME st;
  plat::GetSystemTime(&st);
  plat::FILETIME ft;
  plat::SystemTimeToFileTime(&st, &ft);
  const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return static_cast<std::time_t>(ticks / 10000000ULL - 11644473600ULL);
}

bool WithinValidity(X509* cert) {
  std::time_t now = NowUtc();
  // X509_cmp_time: -1 when the certificate's time is not later than now,
  // 1 when later, 0 when it cannot be read.
  return X509_cmp_time(X509_get0_notBefore(cert), &now) == -1 &&
         X509_cmp_time(X509_get0_notAfter(cert), &now) == 1;
}

std::u16string Fingerprint(X509* cert) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!X509_digest(cert, EVP_sha256(), md, &len)) return {};
  static const char16_t hex[] = u"0123456789abcdef";
  std::u16string out;
  for (unsigned i = 0; i < len; ++i) {
    out.push_back(hex[md[i] >> 4]);
    out.push_back(hex[md[i] & 15]);
  }
  return out;
}

// The user's decision for an unknown issuer: a remembered Yes for this host
// and this very certificate, else the question (No when nobody can answer).
bool UserAccepts(const std::u16string& host, X509* cert) {
  const std::u16string pin = Fingerprint(cert);
  if (pin.empty()) return false;
  uint32_t accepted = 0;
  std::u16string stored_pin;
  if (GetRegistryDword(plat::HKEY_CURRENT_USER, kNXProgramKey, host, &accepted) && accepted == 1 &&
      plat::RegQueryString(plat::HKEY_CURRENT_USER, kPinKey, host, &stored_pin) == plat::ERROR_SUCCESS &&
      stored_pin == pin)
    return true;
  if (g_unattended.load()) return false;
  // The person answers for one server and one reason: both are named.
  const std::u16string question = u"サーバー「" + host + u"」の証明書は発行元を確認できません。\n続行しますか?";
  if (plat::MessageBox(nullptr, question, kCaption, kMbYesNo | kMbIconQuestion) != kIdYes) return false;
  const uint32_t one = 1;
  SetRegistryDword(plat::HKEY_CURRENT_USER, kNXProgramKey, host, &one);
  SetRegistryValue(plat::HKEY_CURRENT_USER, kPinKey, host, pin);
  return true;
}

}  // namespace

int certificateValidationCallback(uint32_t type, const char* host, uint32_t chainLength, const NXCertBlob* chain,
                                  uint32_t flags) {
  plat::OutputDebugStringA("[SSL] certificateValidationCallback()\r\n");
  char line[64];
  if (type != kNXCertTypeX509) {
    std::snprintf(line, sizeof line, "[SSL]  dwType error [%x]\r\n", type);
    plat::OutputDebugStringA(line);
    return kNXCertReject;
  }
  if (!chain || chainLength == 0 || !chain[0].pbData) {
    plat::OutputDebugStringA("[SSL]  pCertChain error\r\n");
    return kNXCertReject;
  }
  const unsigned char* p = chain[0].pbData;
  std::unique_ptr<X509, X509Free> cert(d2i_X509(nullptr, &p, static_cast<long>(chain[0].cbSize)));
  if (!cert) {
    plat::OutputDebugStringA("[SSL]  - gSslCrackCertificate() error!!!!!!\r\n");
    return kNXCertUnreadable;
  }
  const std::string host_name = host ? host : "";
  // An address literal is matched against the IP entries, a name by the
  // host check of the TLS library (wildcards in the leftmost label only).
  const bool host_ok = !host_name.empty() &&
                       (X509_check_ip_asc(cert.get(), host_name.c_str(), 0) == 1 ||
                        X509_check_host(cert.get(), host_name.data(), host_name.size(),
                                        X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1);
  if (!host_ok) {
    plat::OutputDebugStringA("[SSL] certificateValidationCallback() host not match ERRROR\r\n");
    return kNXCertReject;
  }
  if (!WithinValidity(cert.get())) return kNXCertReject;
  if (flags & kNXCertFlagChainError) return kNXCertReject;
  if (flags & kNXCertFlagIssuerUnknown) {
    std::snprintf(line, sizeof line, "[SSL]  dwFlags error [%x]\r\n", flags);
    plat::OutputDebugStringA(line);
    return UserAccepts(plat::Utf8ToWide(host_name), cert.get()) ? kNXCertAccept : kNXCertReject;
  }
  return kNXCertAccept;
}

uint32_t NXCertFlagsFromVerifyError(long x509Error, int depth) {
  switch (x509Error) {
    case X509_V_OK:
      return 0;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return kNXCertFlagIssuerUnknown;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
      return depth == 0 ? 0 : kNXCertFlagChainError;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return 0;
    default:
      return kNXCertFlagChainError;
  }
}

void NXSetCertificateUnattended(bool unattended) { g_unattended.store(unattended); }
