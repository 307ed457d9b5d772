// The data layer's compose support: the message windows' records filled from
// stored messages, replies, forwards, "mailto:" texts and templates, and
// written back to the store or a template file. UI thread only.
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>

#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/Email.h"
#include "corvane/mime/QuoteEmail.h"
#include "platform/framework/WaitCursor.h"
#include "platform/text/CodePage.h"
#include "quillo/core/DataLayer_private.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/foundation/ContactNames.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/message/ComposeRules.h"
#include "quillo/message/HtmlMailRules.h"
#include "quillo/message/ViewLimits.h"

namespace {

using FolderPtr = std::unique_ptr<NXFolderInterface>;
using MessagePtr = std::unique_ptr<NXMessageInterface>;

// The program's code for a failure it did not expect.
constexpr uint32_t kUnexpectedFailure = 0x5FFF;
constexpr uint32_t kAnsiBufferShort = 20495;

// The library's storage-space codes: the error display's "storage full".
bool IsStorageFullCode(uint32_t code) { return code >= 0x02000200 && code <= 0x020003FF; }

enum QuoteMode { kQuoteReply = 1, kQuoteReplyAll = 2, kQuoteForward = 3 };
// Modes 4 to 6: the same for mail the account itself sent.
constexpr int kOwnMailModeOffset = 3;

// The folder is the path up to and including its last backslash.
Enclosure EnclosureFromPath(const std::u16string& path) {
  Enclosure part;
  const size_t cut = path.rfind(u'\\');
  const size_t split = cut == std::u16string::npos ? 0 : cut + 1;
  part.folder = path.substr(0, split);
  part.name = path.substr(split);
  return part;
}

std::u16string WithoutCidScheme(const std::u16string& reference) {
  if (NXHtmlFileList::isCid(reference)) return reference.substr(4);
  return reference;
}

void SetCurrentSender(NXComposeData* record) {
  GetCurrentSenderAddress(&record->from);
  GetCurrentSenderName(&record->senderName);
}

// Parts past what a window holds would only be written out to be dropped: a
// mail of thousands of parts is answered or shown in the time of its decode.
void KeepParts(Email* email, size_t attachments, size_t inlineFiles) {
  if (email->pictureMail) ++attachments;  // the picture comes first
  if (email->attachments.size() > attachments) email->attachments.resize(attachments);
  if (email->inlineFiles.size() > inlineFiles) email->inlineFiles.resize(inlineFiles);
}

void KeepWhatComposeHolds(Email* email) {
  KeepParts(email, kComposeMaxAttachments, static_cast<size_t>(kHtmlMailMaxPictures));
}

// The view lists its attachments and, on an HTML page, the inline files it
// cannot show after them, both within one limit. One part past each stays,
// so that the window still sees that parts were left out and says so.
void KeepWhatViewShows(Email* email) { KeepParts(email, kViewListLimit + 1, kHtmlViewMaxFiles + kViewListLimit + 1); }

// Decodes a stored message and writes its parts out with the current suffix
// (`later`: on a worker thread, the bodies then moved from the email to the
// record; `keep` leaves out the parts the window will not hold; `keptRaw`
// takes the stored text when not `later`).
bool LoadStoredMessage(uint32_t messageId, NXComposeData* record, Email* email, bool later = false,
                       void (*keep)(Email*) = nullptr, std::string* keptRaw = nullptr) {
  std::string raw;
  if (!DecodeStoredMessage(messageId, email, &raw, later ? BeginMessagePartsLater : nullptr)) {
    if (later) DropMessagePartsLater();
    return false;
  }
  if (keep) keep(email);
  AddContactNamesToEmail(email);
  if (!(later ? WriteMessagePartsLater(record, email, std::move(raw), messageId)
              : WriteMessagePartsToTempFiles(record, *email, raw, messageId, false)))
    return false;
  record->messageId = messageId;
  if (record->pictureMail) MoveFirstPathToImages(&record->attachments, &record->handwrittenImages);
  if (keptRaw && !later) *keptRaw = std::move(raw);
  return true;
}

// The bare address of an entry, lower-cased: the same mailbox however it
// was written.
std::u16string MailboxKey(const std::u16string& entry) {
  std::u16string copy = entry, address, name;
  if (!EmlCompose().ParseAddress(copy, &address, &name) || address.empty()) address = entry;
  for (char16_t& c : address)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return address;
}

// A reply to all goes to everyone the mail went to but the account itself,
// each once, in the order of To and then Cc. One set for both lists keeps a
// list of thousands linear.
void LeaveOutOwnAndRepeated(Email* email, const std::u16string& own) {
  std::unordered_set<std::u16string> seen{MailboxKey(own)};
  for (std::vector<std::u16string>* list : {&email->to, &email->cc})
    std::erase_if(*list, [&](const std::u16string& entry) { return !seen.insert(MailboxKey(entry)).second; });
}

bool BuildQuotedMessage(uint32_t messageId, NXComposeData* record, int mode) {
  plat::CWaitCursor wait;
  Email email;
  std::string raw;
  if (!DecodeStoredMessage(messageId, &email, &raw)) return false;
  std::u16string own;
  GetCurrentSenderAddress(&own);
  FindContactName(email.from, &email.auxText3);
  // The message's own From goes in as the sender so that a sender without a
  // display name is named by its address; the record's From is the account's.
  const std::u16string sender = email.from;
  QuoteEmail().Convertmaildata(sender == own ? mode + kOwnMailModeOffset : mode, sender, &email);
  if (mode == kQuoteReplyAll) LeaveOutOwnAndRepeated(&email, own);
  KeepWhatComposeHolds(&email);
  if (!WriteMessagePartsToTempFiles(record, email, raw, 0, false)) return false;
  SetCurrentSender(record);
  if (record->pictureMail) {
    // The picture is the first attachment: a forward keeps it, a reply
    // only when it quotes.
    if (mode == kQuoteForward || IsQuotationEnabled())
      MoveFirstPathToImages(&record->attachments, &record->handwrittenImages);
    else if (!record->attachments.empty())
      record->attachments.erase(record->attachments.begin());
    record->handwrittenNotice = 0;
  }
  return true;
}

}  // namespace

// ---- Record and Email ----

void ClearComposeData(NXComposeData* record) {
  NXHtmlFileList attachmentFiles = std::move(record->attachmentFiles);
  *record = NXComposeData{};
  record->attachmentFiles = std::move(attachmentFiles);
}

bool InitComposeSender(NXComposeData* record) {
  SetCurrentSender(record);
  if (IsAutoSignatureEnabled()) GetCurrentSignature(&record->textBody);
  return true;
}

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
  // A mail without a date (a news item of a channel that gives none) shows
  // none rather than a date of zeros; the view then leaves out the row.
  record->dateDisplay.clear();
  if (email.date.wMonth != 0) {
    char date[40];
    std::snprintf(date, sizeof date, "%04d/%02d/%02d %02d:%02d", email.date.wYear, email.date.wMonth,
                  email.date.wDay, email.date.wHour, email.date.wMinute);
    record->dateDisplay.assign(date, date + std::char_traits<char>::length(date));
  }
  record->attachments.clear();
  record->kindFlag = 0;
  record->pictureMail = email.pictureMail ? 1 : 0;
  record->partsCut = email.partsCut ? 1 : 0;
}

void BuildEmailFromCompose(NXComposeData* record, Email* email) {
  email->to = record->to;
  email->cc = record->cc;
  email->bcc = record->bcc;
  email->from = record->from;
  email->subject = record->subject;
  email->textBody = record->textBody;
  email->replyTo = record->replyTo;
  email->auxText1 = record->auxText1;
  email->auxText2 = record->auxText2;
  email->dateText = record->dateText;
  email->messageId = record->messageIdText;
  email->inReplyTo = record->inReplyTo;
  email->references = record->references;
  email->fromName = record->senderName;
  email->htmlBody = record->htmlBody;
  email->attachments.clear();
  for (const std::u16string& path : record->handwrittenImages) email->attachments.push_back(EnclosureFromPath(path));
  for (const std::u16string& path : record->attachments)
    if (!path.empty()) email->attachments.push_back(EnclosureFromPath(path));
  email->inlineFiles.clear();
  for (const NXHtmlFile& file : record->inlineFiles) {
    Enclosure part = EnclosureFromPath(file.GetPath());
    part.contentId = WithoutCidScheme(file.GetCid());
    part.isInline = true;
    email->inlineFiles.push_back(std::move(part));
  }
  record->kindFlag = 0;
  email->pictureMail = record->pictureMail != 0;
  email->feed = false;
  email->feedDownload = false;
}

// ---- Loading ----

bool LoadMessageHeaderOnly(uint32_t messageId, NXComposeData* record, int decodeMode) {
  Email email;
  std::string raw;
  if (!DecodeStoredMessageSimple(messageId, &email, &raw, decodeMode)) return false;
  CopyEmailToCompose(email, record);
  record->messageId = messageId;
  return true;
}

bool LoadMessageForEdit(uint32_t messageId, NXComposeData* record) {
  plat::CWaitCursor wait;
  Email email;
  std::string raw;
  if (!LoadStoredMessage(messageId, record, &email, false, KeepWhatComposeHolds, &raw)) return false;
  // The recipients as they were typed, display names included: the decode
  // keeps addresses only (and a contact's name for those).
  EmlCompose codec;
  for (auto [field, list] : {std::pair{"To", &record->to}, {"Cc", &record->cc}, {"Bcc", &record->bcc}}) {
    std::vector<std::u16string> entries;
    if (!codec.GetAddressEntries(raw, field, &entries)) continue;
    for (std::u16string& entry : entries)
      if (entry.find(u'<') == std::u16string::npos) AddContactNameToAddress(&entry);
    *list = std::move(entries);
  }
  // The composer writes In-Reply-To from the message-id field, and puts the
  // in-reply-to field before it in References when references is set. A
  // kept mail carries the answered ids in those two lines, so they go back
  // to where the composer takes them from: else a reply kept as a draft went
  // out answering nothing.
  record->messageIdText = std::move(record->inReplyTo);
  if (record->references == record->messageIdText) record->references.clear();
  record->inReplyTo = record->references;
  return true;
}

namespace {

bool LoadForView(uint32_t messageId, NXComposeData* record, uint32_t folderId, bool later, bool* unread) {
  plat::CWaitCursor wait;
  Email email;
  if (!LoadStoredMessage(messageId, record, &email, later, KeepWhatViewShows)) return false;
  if (!email.fromName.empty()) {
    // The name as the list and a reply show it: the sender's field is one
    // entry whatever the name holds (NXAddressView::SetOneEntry).
    record->from = email.fromName + u"<" + email.from + u">";
  } else {
    record->from = email.from;
    AddContactNameToText(&record->from);
  }
  uint32_t flags[2] = {0, 0};
  const bool read = GetMessageStateFlags(messageId, folderId, flags);
  record->kindFlag = flags[0] & 0x10;
  if (unread) *unread = (flags[0] & 1) != 0;
  return read;
}

}  // namespace

bool LoadMessageForView(uint32_t messageId, NXComposeData* record, uint32_t folderId, bool* unread) {
  return LoadForView(messageId, record, folderId, false, unread);
}

bool LoadMessageForViewWritingLater(uint32_t messageId, NXComposeData* record, uint32_t folderId, bool* unread) {
  return LoadForView(messageId, record, folderId, true, unread);
}

bool BuildReply(uint32_t messageId, NXComposeData* record) {
  return BuildQuotedMessage(messageId, record, kQuoteReply);
}
bool BuildReplyAll(uint32_t messageId, NXComposeData* record) {
  return BuildQuotedMessage(messageId, record, kQuoteReplyAll);
}
bool BuildForward(uint32_t messageId, NXComposeData* record) {
  return BuildQuotedMessage(messageId, record, kQuoteForward);
}

namespace {

// A link written with the characters themselves (as a desktop hands an IRI
// over) reads as one written with UTF-8 escapes: none is lost to the code
// page on the way.
std::u16string EscapedAsUtf8(std::u16string_view link) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  out.reserve(link.size());
  for (size_t i = 0; i < link.size(); ++i) {
    if (link[i] < 0x80) {
      out += link[i];
      continue;
    }
    size_t n = 1;
    if ((link[i] & 0xFC00) == 0xD800 && i + 1 < link.size() && (link[i + 1] & 0xFC00) == 0xDC00) n = 2;
    for (unsigned char b : plat::WideToUtf8(link.substr(i, n))) {
      out += u'%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
    i += n - 1;
  }
  return out;
}

}  // namespace

bool ParseMailtoIntoCompose(std::u16string_view mailto, NXComposeData* record) {
  std::string text;
  if (!WideToAnsiString(&text, EscapedAsUtf8(mailto))) {
    ReportError(kAnsiBufferShort);
    return false;
  }
  Email email;
  if (!EmlCompose().ParseMailto(text, &email)) return false;
  CopyEmailToCompose(email, record);
  SetCurrentSender(record);
  return true;
}

// ---- Templates ----

bool LoadHtmlTemplateIntoCompose(NXComposeData* record, std::u16string_view path) {
  Email email;
  std::string raw;
  std::u16string file(path);
  EmlCompose codec;
  if (!codec.LoadHtmlTemplate(&email, &file, &raw)) {
    ReportError(codec.GetErrorInfo());
    return false;
  }
  return WriteMessagePartsToTempFiles(record, email, raw, 0, true);
}

bool SaveComposeAsHtmlTemplate(NXComposeData* record, std::u16string_view path) {
  Email email;
  BuildEmailFromCompose(record, &email);
  std::u16string file(path);
  EmlCompose codec;
  if (codec.SaveHtmlTemplate(&email, &file)) return true;
  ReportError(codec.GetErrorInfo());
  return false;
}

// ---- Storing ----

bool SaveComposeToFolder(uint32_t kind, NXComposeData* record) {
  uint32_t folderId = 0;
  if (kind == kFolderOutbox)
    folderId = State().outboxId;
  else if (kind == kFolderDrafts)
    folderId = State().draftsId;
  else
    return false;
  FolderPtr folder(OpenStoreFolder(folderId));
  if (!folder) return false;
  uint32_t newId = 0;
  try {
    Email email;
    BuildEmailFromCompose(record, &email);
    // Text, header and list record in one commit: nothing half made to undo.
    if (!folder->StoreEmail(&email, &newId)) {
      ReportFolderError(folder->GetErrorInfo(), kOperationDraftsOutbox, folderId);
      return false;
    }
    PostFolderChanged(folderId);
    record->messageId = newId;
    return true;
  } catch (...) {
    ReportError(kUnexpectedFailure);
    return false;
  }
}

bool UpdateSavedMessage(NXComposeData* record) {
  bool written = false;
  try {
    Email email;
    BuildEmailFromCompose(record, &email);
    MessagePtr message(OpenStoreMessage(record->messageId));
    if (message) {
      written = message->Write(&email);
      const uint32_t code = message->GetErrorInfo();
      if (!written && message->WasEmailStored() && IsStorageFullCode(code)) {
        // The mail is kept; only its row could not follow. Saying that the
        // save failed would have the person write it again for nothing.
        ShowWarningText(GetMainWindowHandle(),
                        u"メールは保存しましたが、保存領域が不足しているため一覧の表示を更新できませんでした。\n"
                        u"不要なメールを削除してください。");
        written = true;
      } else if (!written) {
        ReportError(code);
      }
    }
  } catch (...) {
    ReportError(kUnexpectedFailure);
    written = false;
  }
  DropCachedRow(record->messageId);
  if (written) {
    PostFolderChanged(State().draftsId);
    PostFolderChanged(State().outboxId);
  }
  return written;
}

// ---- What a stored mail keeps of its addresses ----

namespace {

std::u16string WithoutBlanks(std::u16string text) {
  std::erase_if(text, [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\x3000'; });
  return text;
}

// The stored mail keeps an entry's address and display name and no more:
// the entry is kept when it is that address alone or with a display name in
// one of the usual forms; other text around the address (or no address)
// would be lost.
bool StoreKeepsEntry(const std::u16string& entry) {
  std::u16string copy = entry, address, name;
  if (!EmlCompose().ParseAddress(copy, &address, &name)) return true;
  const std::u16string text = WithoutBlanks(entry);
  if (address.empty()) return text.empty();
  if (text == WithoutBlanks(address)) return true;
  const std::u16string forms[] = {name + u"<" + address + u">", u"\"" + name + u"\"<" + address + u">",
                                  address + u"(" + name + u")", u"<" + address + u">"};
  for (const std::u16string& form : forms)
    if (text == WithoutBlanks(form)) return true;
  return false;
}

}  // namespace

int AddressListTheStoreLoses(const NXComposeData& record) {
  const std::vector<std::u16string>* lists[] = {&record.to, &record.cc, &record.bcc};
  for (int list = 0; list < 3; ++list)
    for (const std::u16string& entry : *lists[list])
      if (!StoreKeepsEntry(entry)) return list + 1;
  return 0;
}

// ---- Removing one attachment ----

namespace {

constexpr uint32_t kNoAttachmentsToRemove = 20204;

// The part index in the name of the folder a part was written into
// ("<id>_<index>"), or -1.
int PartIndexOfPath(std::u16string_view path) {
  const size_t slash = path.rfind(u'\\');
  if (slash == std::u16string_view::npos) return -1;
  const std::u16string_view folder = path.substr(0, slash);
  const size_t at = folder.find_last_of(u"\\_");
  if (at == std::u16string_view::npos || folder[at] != u'_' || at + 1 == folder.size() || folder.size() - at > 6)
    return -1;
  int index = 0;
  for (char16_t c : folder.substr(at + 1)) {
    if (c < u'0' || c > u'9') return -1;
    index = index * 10 + (c - u'0');
  }
  return index;
}

// The raw text without the MIME part whose data the parser placed at
// `part` (its boundary line, headers and data; the next boundary line, which
// ends the data, stays). The text is taken in its LF form, as the parser's
// offsets count, and given back with CR LF line ends. False when the part
// is not between two boundary lines where the parser said.
bool CutPart(const std::string& raw, const Enclosure& part, std::string* out) {
  std::string lf;
  lf.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i)
    if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) lf += raw[i];
  const size_t end = static_cast<size_t>(part.offset) + part.length;
  if (part.offset == 0 || end > lf.size() || lf.compare(end, 2, "--") != 0) return false;
  // The boundary is the line that ends the data, less a closing "--".
  std::string boundary = lf.substr(end, lf.find('\n', end) - end);
  while (!boundary.empty() && (boundary.back() == ' ' || boundary.back() == '\t')) boundary.pop_back();
  if (boundary.size() > 4 && boundary.compare(boundary.size() - 2, 2, "--") == 0) boundary.resize(boundary.size() - 2);
  const size_t line = lf.rfind("\n" + boundary, part.offset - 1);
  if (boundary.size() < 3 || line == std::string::npos) return false;
  lf.erase(line + 1, end - (line + 1));
  out->clear();
  out->reserve(lf.size() + lf.size() / 32);
  for (size_t i = 0; i < lf.size(); ++i) {
    if (lf[i] == '\n' && (i == 0 || lf[i - 1] != '\r')) *out += '\r';
    *out += lf[i];
  }
  return true;
}

}  // namespace

bool RemoveMessageAttachment(uint32_t messageId, uint32_t folderId, std::u16string_view partPath) {
  plat::CWaitCursor wait;
  Email email;
  std::string raw;
  if (!DecodeStoredMessage(messageId, &email, &raw)) return false;
  const int index = PartIndexOfPath(partPath);
  std::string cut;
  if (index < 0 || static_cast<size_t>(index) >= email.attachments.size() ||
      !CutPart(raw, email.attachments[static_cast<size_t>(index)], &cut)) {
    ShowWarning(GetMainWindowHandle(), kNoAttachmentsToRemove);
    return false;
  }
  MessagePtr message(OpenStoreMessage(messageId));
  if (!message) return false;
  NXMessageInterface::Attributes fields;
  if (email.attachments.size() == 1) {
    // The last one gone: the mail is listed as one whose attachments were removed.
    fields.mask = NXMessageInterface::kAttachment | NXMessageInterface::kAttachmentsRemoved;
    fields.attachment = 0;
    fields.attachmentsRemoved = 1;
  }
  if (!(fields.mask ? message->Write(cut, fields) : message->Write(cut))) {
    ReportError(message->GetErrorInfo());
    return false;
  }
  DropCachedRow(messageId);
  PostFolderChanged(folderId);
  return true;
}

// ---- Addresses and texts ----

bool AddContactNameToAddress(std::u16string* address) {
  std::u16string name;
  if (FindContactDisplayName(*address, &name)) *address = QuoteContactAddress(name, *address);
  return true;
}

bool AddContactNameToText(std::u16string* text) { return AddContactNameToAddress(text); }

bool AddContactNamesToEmail(Email* email) {
  bool result = true;
  for (auto* list : {&email->to, &email->cc, &email->bcc})
    for (std::u16string& address : *list) result = AddContactNameToAddress(&address);
  return result;
}

void MoveFirstPathToImages(std::vector<std::u16string>* attachments, std::vector<std::u16string>* images) {
  if (attachments->empty()) return;
  images->push_back(std::move(attachments->front()));
  attachments->erase(attachments->begin());
}

bool WideToAnsiString(std::string* out, std::u16string_view text) {
  try {
    *out = plat::WideToSjis(text);
  } catch (const std::bad_alloc&) {
    out->clear();
    return false;
  }
  return true;
}

void ConvertFromUtf16ToCharset(std::string* out, std::u16string_view text, std::u16string_view charset) {
  std::u16string wide(text);
  const std::u16string name(charset);
  std::string buffer(3 * wide.size() + 8, '\0');
  EmlCompose().ConvertFromUTF16(buffer.data(), &wide, &name);
  out->assign(buffer.c_str());
}
