// The exported handle on one account's classification rules (Rule.cls in the
// account's classification folder). Handles come from
// NXAccountInfoInterface::OpenClassificationParamInterface and are deleted by
// their users. Every read and write goes to the file under a cross-process
// lock shared by all rule files; a handle is used by one thread at a time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "corvane/store/CorvaneApi.h"

class NXClassificationParam;

class CORVANE_API NXClassificationParamInterface {
 public:
  // One rule.
  struct Attributes {
    std::u16string name;     // display name; stored cut to 10 characters
    std::u16string field;    // "From", "To", "Cc", "件名", "X-ML-name"; 9 characters
    std::u16string keyword;  // 128 characters
    uint32_t folderId = 0;   // destination folder of the account's store
    uint32_t type = 0;       // 1 received mail, 2 sent mail, 3 both
    uint32_t flags = 0;      // 0x10: read from an older four-field line
  };
  static constexpr uint32_t kMaxRules = 256;
  static constexpr uint32_t kFlagOldLine = 0x10;

  explicit NXClassificationParamInterface(NXClassificationParam* param);
  ~NXClassificationParamInterface();
  NXClassificationParamInterface(const NXClassificationParamInterface&) = delete;
  NXClassificationParamInterface& operator=(const NXClassificationParamInterface&) = delete;

  // Reads the rules into *rules (emptied first). False with the error word
  // set; the rules read before a bad line stay. An older four-field line is
  // delivered but makes the result false (0x2000025).
  bool GetAttributes(std::vector<Attributes>* rules);
  // Rewrites the file from the list (at most 256 rules); texts are cut to
  // their limits and control characters dropped. A failure keeps the old file.
  bool SetAttributes(const std::vector<Attributes>& rules);
  // The error word; 0x2000000 when the handle holds no rule list.
  uint32_t GetErrorInfo() const;

 private:
  NXClassificationParam* param_;
};
