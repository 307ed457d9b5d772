// The data layer's compose support: message records of the message windows
// filled from the store. UI thread only.
#include <cstdio>

#include "corvane/mime/Email.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXComposeData.h"

void CopyEmailToCompose(const Email& email, NXComposeData* record) {
  record->to = email.to;
  record->cc = email.cc;
  record->bcc = email.bcc;
  record->from = email.from;
  record->subject = email.subject;
  record->textBody = email.textBody;
  record->replyTo = email.replyTo;
  record->auxText1 = email.auxText1;
  record->auxText2 = email.auxText2;
  record->dateText = email.dateText;
  record->messageIdText = email.messageId;
  record->inReplyTo = email.inReplyTo;
  record->references = email.references;
  record->senderName = email.fromName;
  record->htmlBody = email.htmlBody;
  char date[40];
  std::snprintf(date, sizeof date, "%04d/%02d/%02d %02d:%02d", email.date.wYear, email.date.wMonth,
                email.date.wDay, email.date.wHour, email.date.wMinute);
  record->dateDisplay.assign(date, date + std::char_traits<char>::length(date));
  record->attachments.clear();
  record->kindFlag = 0;
  record->pictureMail = email.pictureMail ? 1 : 0;
}

bool LoadMessageHeaderOnly(uint32_t messageId, NXComposeData* record, int decodeMode) {
  Email email;
  std::string raw;
  if (!DecodeStoredMessageSimple(messageId, &email, &raw, decodeMode)) return false;
  CopyEmailToCompose(email, record);
  record->messageId = messageId;
  return true;
}
