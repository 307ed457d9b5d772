// The classifier: files received mail into the folder its account's rules
// choose and moves stored mail by the rules. One object per thread.
#include "corvane/store/NXClassifier.h"

#include <memory>
#include <new>

#include "corvane/mime/DecodeForFiling.h"
#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/FolderErrorCodes.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXClassifier_private.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXStorage.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/ServiceErrorCodes.h"

NXClassifier::NXClassifier() = default;
NXClassifier::~NXClassifier() = default;

bool NXClassifier::toLowerString(const std::u16string& in, std::u16string* out) {
  try {
    *out = NXFoldCase(in);
  } catch (const std::bad_alloc&) {
    SetCorvaneError(CRVN_ERR_CLF_NO_MEMORY);
    return false;
  }
  return true;
}

bool NXClassifier::loadClassificationParamAttributes(NXAccountInfoInterface* account) {
  if (loaded_) return true;
  std::unique_ptr<NXClassificationParamInterface> param(account->OpenClassificationParamInterface());
  if (!param) return false;
  rules_.clear();
  // A failed read (an older four-field line included) keeps `loaded_` false,
  // so the next call reads again.
  loaded_ = param->GetAttributes(&rules_);
  if (!loaded_) return false;
  for (auto& rule : rules_)
    if (!toLowerString(rule.keyword, &rule.keyword)) return false;
  return true;
}

bool NXClassifier::getClassifiedFolderId(Email* email, uint32_t mode, uint32_t* folderId, bool* found) {
  *found = false;
  const NXClassificationParamInterface::Attributes* rule;
  try {
    rule = NXFindRule(rules_, *email, mode);
  } catch (const std::bad_alloc&) {
    SetCorvaneError(CRVN_ERR_CLF_NO_MEMORY);
    return false;
  }
  if (rule) {
    *folderId = rule->folderId;
    *found = true;
  }
  return true;
}

bool NXClassifier::openStorage(NXAccountInfoInterface* account) {
  if (storage_ && storageAccount_ == account) return true;
  storage_.reset(account->OpenStorage());
  storageAccount_ = storage_ ? account : nullptr;
  inboxKnown_ = false;
  return storage_ != nullptr;
}

bool NXClassifier::SaveToFolder(std::string& raw, const std::string& uid, bool partial,
                                NXAccountInfoInterface* account) {
  Classified classified;
  return Classify(raw, uid, partial, account, &classified) && File(raw, classified, account);
}

bool NXClassifier::Classify(std::string& raw, const std::string& uid, bool partial, NXAccountInfoInterface* account,
                            Classified* out) {
  if (!account || raw.empty()) {
    SetCorvaneError(CRVN_ERR_CLF_BAD_ARGUMENT);
    return false;
  }
  Email email;
  if (!DecodeForFiling(&email, &raw)) return false;
  if (!loadClassificationParamAttributes(account)) return false;
  if (!getClassifiedFolderId(&email, kModeReceived, &out->folderId, &out->ruleMatched)) return false;
  out->attributes = NXFiledMessageAttributes(email, NXMessageInterface::kOriginReceived, uid, partial);
  return true;
}

bool NXClassifier::File(const std::string& raw, const Classified& classified, NXAccountInfoInterface* account) {
  if (!account || raw.empty()) {
    SetCorvaneError(CRVN_ERR_CLF_BAD_ARGUMENT);
    return false;
  }
  if (!openStorage(account)) return false;
  std::unique_ptr<NXFolderInterface> folder;
  if (classified.ruleMatched) {
    folder.reset(storage_->OpenFolder(classified.folderId));
    targetFolderId_ = classified.folderId;
    // A rule whose folder was deleted sends the mail to the inbox.
    if (!folder && GetCorvaneError() != CRVN_ERR_STG_REPLACE_NO_FILE_FLDLIST) return false;
  }
  if (!folder) {
    // Read at every call, but kept for the length of a store batch (one
    // retrieval run), as the rules are kept for the classifier's life.
    if (!storage_->GetStorage() || !storage_->GetStorage()->messages().batch()) inboxKnown_ = false;
    if (!inboxKnown_) {
      NXAccountInfoInterface::Attributes settings;
      settings.mask0 = 1u << 28;  // ulJusinTrayID
      if (!account->GetAccountInfoAttributes(&settings)) return false;
      inboxId_ = settings.ulJusinTrayID;
      inboxKnown_ = true;
    }
    targetFolderId_ = inboxId_;
    folder.reset(storage_->OpenFolder(inboxId_));
    if (!folder) return false;
  }
  // Decoded first, then written once, header and text together: a failure
  // leaves no message behind.
  uint32_t messageId = 0;
  return folder->StoreMessage(classified.attributes, raw, &messageId);
}

bool NXClassifier::MoveToFolder(uint32_t messageId, NXAccountInfoInterface* account) {
  if (!account) {
    SetCorvaneError(CRVN_ERR_CLF_BAD_ARGUMENT);
    return false;
  }
  if (!loadClassificationParamAttributes(account)) return false;
  if (!openStorage(account)) return false;
  NXStorageInterface* storage = storage_.get();

  std::string raw;
  uint32_t mode;
  {
    std::unique_ptr<NXMessageInterface> message(storage->OpenMessage(messageId));
    if (!message) return false;
    NXMessageInterface::Attributes attributes;
    attributes.mask = NXMessageInterface::kOriginKind;
    if (!message->GetAttributes(&attributes)) return false;
    mode = NXModeForOriginKind(attributes.originKind);
    // The reading position is shared by every holder of the message.
    message->SeekToHead();
    if (!message->Read(&raw)) return false;
  }  // released before the move: an open message cannot be moved

  Email email;
  EmlCompose codec;
  if (!codec.Decode(&email, &raw)) return false;
  uint32_t folderId = 0;
  bool found = false;
  if (!getClassifiedFolderId(&email, mode, &folderId, &found)) return false;
  if (!found) return true;
  targetFolderId_ = folderId;
  if (storage->MoveMessage(messageId, folderId)) return true;
  return GetCorvaneError() == CRVN_ERR_STG_REPLACE_NO_FILE_FLDLIST;
}
