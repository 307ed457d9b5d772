// Record operations on Email. Re-entrant.
#include "corvane/mime/Email.h"

// Fields are emptied one by one, so a field added to Email keeps its old value across reuse until
// it gets a line here. A null record is ignored.
void ClearEmail(Email* email) {
  if (!email) return;
  email->from.clear();
  email->to.clear();
  email->cc.clear();
  email->bcc.clear();
  email->replyTo.clear();
  email->timeZone.clear();
  email->messageId.clear();
  email->inReplyTo.clear();
  email->references.clear();
  email->subject.clear();
  email->textBody.clear();
  email->htmlBody.clear();
  email->attachments.clear();
  email->fromName.clear();
  email->dateText.clear();
  email->feedDownloadValue.clear();
  email->dateLine.clear();
  email->nestedBodyKind.clear();
  // All zero, the same as in a newly made record, and so not a date IsValidDate accepts.
  email->date = plat::SYSTEMTIME{};
  email->pictureMail = false;
  email->feed = false;
  email->feedDownload = false;
  email->simpleDecode = false;
  email->skipBodies = false;
  email->textBodySkipped = false;
  email->htmlBodySkipped = false;
  email->nested = false;
  email->partsCut = false;
}
