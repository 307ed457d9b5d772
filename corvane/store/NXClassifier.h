// Files mail by an account's classification rules: a received raw message is
// decoded, stored with its attributes in the folder of the first rule that
// matches (else the inbox), and a stored message can be moved to the folder
// the rules choose for it. The rules are read from the account given to the
// first call that needs them and kept for the object's life.
// Thread-safety: one object belongs to one thread at a time (each retriever
// owns its own); the store and the rule file lock themselves.
#pragma once
#include <cstdint>
#include <string>
#include <memory>
#include <vector>

#include "corvane/store/CorvaneApi.h"
#include "corvane/store/NXClassificationParamInterface.h"
#include "corvane/store/NXMessageInterface.h"

class NXAccountInfoInterface;
class NXStorageInterface;
struct Email;

class CORVANE_API NXClassifier {
 public:
  // Modes a rule's type is matched against.
  enum : uint32_t { kModeReceived = 1, kModeSent = 2 };

  NXClassifier();
  ~NXClassifier();
  NXClassifier(const NXClassifier&) = delete;
  NXClassifier& operator=(const NXClassifier&) = delete;

  // Stores one received message (unread, origin kind received, `uid` as its
  // server UID). `raw` may gain a Date line when its header had no readable
  // date; the text is stored as changed. Never leaves a half-made message:
  // a failure after the creation removes it again, keeping the failure's
  // code. False with the error word set (0x2004301: null account or empty
  // text).
  bool SaveToFolder(std::string& raw, const std::string& uid, bool partial, NXAccountInfoInterface* account);

  // SaveToFolder in two halves, so that a retrieval decodes one message on
  // one thread while another thread files the one before (a classifier
  // object for each). Classify decodes `raw` (it may gain a Date line, as
  // above) and picks the folder by the rules, touching no store; File stores
  // that text with what Classify found.
  struct Classified {
    NXMessageInterface::Attributes attributes;
    uint32_t folderId = 0;
    bool ruleMatched = false;  // else the account's inbox
  };
  bool Classify(std::string& raw, const std::string& uid, bool partial, NXAccountInfoInterface* account,
                Classified* out);
  bool File(const std::string& raw, const Classified& classified, NXAccountInfoInterface* account);
  // Moves a stored message to the folder the rules name for its kind (kinds
  // 1 and 4 as received mail, 0 as sent mail; other kinds match no rule).
  // True without moving when no rule matches or the folder no longer exists.
  bool MoveToFolder(uint32_t messageId, NXAccountInfoInterface* account);
  // The folder the last File, SaveToFolder or MoveToFolder stored into or
  // tried to (0 before one got that far): a full folder's failure names it.
  uint32_t TargetFolderId() const { return targetFolderId_; }

 private:
  bool getClassifiedFolderId(Email* email, uint32_t mode, uint32_t* folderId, bool* found);
  bool loadClassificationParamAttributes(NXAccountInfoInterface* account);
  bool toLowerString(const std::u16string& in, std::u16string* out);

  bool loaded_ = false;
  std::vector<NXClassificationParamInterface::Attributes> rules_;  // keywords lower-cased
  // The account's store and inbox id, kept from the first store on like the
  // rules: one retrieval stores many messages into one account.
  bool openStorage(NXAccountInfoInterface* account);
  NXAccountInfoInterface* storageAccount_ = nullptr;
  std::unique_ptr<NXStorageInterface> storage_;
  uint32_t inboxId_ = 0;
  uint32_t targetFolderId_ = 0;
  bool inboxKnown_ = false;
};
