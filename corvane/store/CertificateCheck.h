// The server-certificate check run after every TLS handshake of the POP3,
// SMTP and feed connections. The socket layer verifies the chain with its
// trust store and hands over the server's certificate (DER) and what that
// verification found; this check matches the host name, the validity period,
// and asks the user about a certificate whose issuer is unknown.
//
// Thread-safe: any connection thread may call it. The user's answer is
// remembered per host together with the certificate's SHA-256 fingerprint,
// so a different unknown certificate for the same host is asked about again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corvane/store/CorvaneApi.h"

// One certificate's bytes.
struct NXCertBlob {
  uint32_t cbSize;
  const uint8_t* pbData;
};

inline constexpr uint32_t kNXCertTypeX509 = 1;

// Flags for certificateValidationCallback.
// The chain ends at an issuer the trust store does not know (also a
// self-signed server certificate): the user decides.
inline constexpr uint32_t kNXCertFlagIssuerUnknown = 0x1;
// Any other chain failure (bad signature, unusable intermediate, wrong
// purpose, ...): always rejected.
inline constexpr uint32_t kNXCertFlagChainError = 0x2;

// Results.
inline constexpr int kNXCertAccept = 0;
inline constexpr int kNXCertUnreadable = 5;  // the certificate cannot be parsed
inline constexpr int kNXCertReject = 10;

// type: kNXCertTypeX509 (anything else is rejected). host: the server name
// the connection was made to, NUL-terminated. chain: chainLength blobs, the
// first the server's own certificate in DER; only that one is examined.
// flags: the kNXCertFlag* bits the socket's chain verification found.
// Returns kNXCertAccept, kNXCertUnreadable or kNXCertReject.
CORVANE_API int certificateValidationCallback(uint32_t type, const char* host, uint32_t chainLength,
                                              const NXCertBlob* chain, uint32_t flags);

// Turns one error of an OpenSSL chain verification (the X509_V_ERR_* value
// and the depth it was found at, as a verify callback sees them) into
// kNXCertFlag* bits; OR the results of every error together. The server
// certificate's own validity period and host name give 0: the callback checks
// those itself.
CORVANE_API uint32_t NXCertFlagsFromVerifyError(long x509Error, int depth);

// An unknown issuer is asked about with the platform's message box (Yes/No);
// any answer but Yes is No. While this is set (unattended receiving) nobody
// is asked and the answer is No; remembered acceptances still apply.
CORVANE_API void NXSetCertificateUnattended(bool unattended);
