// One K-account retrieval. See NXAutoRetriever.h.
#include "corvane/transfer/NXAutoRetriever.h"

#include <string>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXSystemInfoInterface.h"
#include "corvane/transfer/NXRetriever.h"
#include "corvane/transfer/TransferErrorCodes.h"
#include "platform/debug/DebugOutput.h"

// Runs one receive for the account that the system settings name as the K account. StartWaiting
// resolves the name, opens the account and lends it to the owned retriever, with K-account mode
// set just around that call. StopWaiting cancels through the same retriever.
NXAutoRetriever::NXAutoRetriever() : retriever_(std::make_unique<NXRetriever>()) {}

NXAutoRetriever::~NXAutoRetriever() = default;

bool NXAutoRetriever::StartWaiting(NXRASController* ras) {
  plat::OutputDebugStringA("NXAutoRetriever::StartWaiting() --- TOP\r\n");
  std::u16string name;
  if (!NXSystemInfoInterface::GetKAccount(name, u"")) return false;
  if (name.empty()) {
    SetCorvaneError(CRVN_ERR_RETR_NO_K_ACCOUNT);
    return false;
  }
  std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(name, u""));
  if (!account) return false;
  retriever_->SetKAccountMode();
  bool ok = retriever_->RetrieveMessages(account.get(), ras, std::string());
  account.reset();
  // Runs whether or not the retrieval succeeded, and also clears the mode that setMailAccount may
  // have set from the account's own settings.
  retriever_->CancelKAccountMode();
  plat::OutputDebugStringA("NXAutoRetriever::StartWaiting() --- END\r\n");
  return ok;
}

bool NXAutoRetriever::StopWaiting() {
  retriever_->CancelRetrieveMessages();
  return true;
}
