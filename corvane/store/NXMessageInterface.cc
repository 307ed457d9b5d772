// The exported message handle; see the header.
#include "corvane/store/NXMessageInterface.h"

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXMessage.h"
#include "corvane/store/NXMessageSet.h"
#include "corvane/store/NXMessageStoreIO.h"

NXMessageInterface::NXMessageInterface(NXMessage* message) : message_(message) {}

// The message may have other holders, so it is handed back to its set and not deleted here.
NXMessageInterface::~NXMessageInterface() {
  if (message_) message_->GetMessageSet()->ReleaseMessage(message_);
}

// In this and the following forwarders the null test comes first, so an empty handle returns false
// without touching a message.
bool NXMessageInterface::Read(std::string* text) { return message_ && message_->Read(text); }
bool NXMessageInterface::SeekToHead() { return message_ && message_->SeekToHead(); }
bool NXMessageInterface::Write(const std::string& text) { return message_ && message_->Write(text); }
bool NXMessageInterface::Write(const std::string& text, const Attributes& fields) {
  return message_ && message_->WriteWithFields(text, fields);
}
bool NXMessageInterface::Write(const Email* email) { return message_ && message_->WriteEmail(email); }
bool NXMessageInterface::WasEmailStored() const { return message_ && message_->EmailTextStored(); }
bool NXMessageInterface::SetAttributes(const Attributes& attributes) {
  return message_ && message_->SetAttributes(attributes);
}
bool NXMessageInterface::GetAttributes(Attributes* attributes) const {
  return message_ && message_->GetAttributes(attributes);
}

// Works on a copy, so the argument is unchanged. At UTC+9 the offset is plus nine hours and is
// subtracted: 10:00 local becomes 01:00 UTC.
plat::SYSTEMTIME NXMessageInterface::LocalTimeToSystemTime(const plat::SYSTEMTIME& local) {
  plat::SYSTEMTIME t = local;
  nxstore::ShiftTime(&t, -nxstore::LocalMinusUtcNow());
  return t;
}

// The reverse shift; it undoes the other one exactly as long as the zone offset is the same at
// both calls.
plat::SYSTEMTIME NXMessageInterface::SystemTimeToLocalTime(const plat::SYSTEMTIME& utc) {
  plat::SYSTEMTIME t = utc;
  nxstore::ShiftTime(&t, nxstore::LocalMinusUtcNow());
  return t;
}

// The word belongs to the library, not to this handle, so ask right after the failed call.
uint32_t NXMessageInterface::GetErrorInfo() const { return message_ ? GetCorvaneError() : CRVN_SUCCESS; }
