// The exported handle on one account's two signature texts (Data1.txt and
// Data2.txt in the account's signature folder). Handles come from
// NXAccountInfoInterface::OpenSignature and are deleted by their users; the
// texts are not cached, every call goes to the files. One thread per handle.
#pragma once
#include <cstdint>
#include <string>

#include "corvane/store/CorvaneApi.h"

class NXSignature;

class CORVANE_API NXSignatureInterface {
 public:
  struct Attributes {
    uint32_t mask = 0;  // bit 0: text1, bit 1: text2
    std::u16string text1;
    std::u16string text2;
  };
  static constexpr uint32_t kText1 = 0x1;
  static constexpr uint32_t kText2 = 0x2;
  static constexpr size_t kMaxUnits = 4096;  // 8192 bytes per file

  explicit NXSignatureInterface(NXSignature* signature);
  ~NXSignatureInterface();
  NXSignatureInterface(const NXSignatureInterface&) = delete;
  NXSignatureInterface& operator=(const NXSignatureInterface&) = delete;

  // Reads the masked texts. False (error word set) at the first failure.
  bool ReadAttributes(Attributes& attributes);
  // Writes the masked texts, each replacing its file safely, synced
  // together. A failure while writing leaves both files as they were; one
  // while swapping text2 in leaves text1 written.
  bool WriteAttributes(const Attributes& attributes);
  // The error word; 0x2000000 when the handle holds no signature.
  uint32_t GetErrorInfo() const;
  // Inside the library: the folder's shared object (null for an empty handle).
  NXSignature* signature() const { return signature_; }

 private:
  NXSignature* signature_;
};
