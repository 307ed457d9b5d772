// The open functions of the message window and its wiring into the main
// window, the list and the command line's hand-over.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/Files.h"
#include "platform/framework/WinApp.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/DataLayerTransfers.h"
#include "quillo/core/Handover.h"
#include "quillo/core/NXMainFrame.h"
#include "quillo/core/NXMainMessageListCtrl.h"
#include "quillo/core/TransferRuns.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/FileFunctions.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/NXLinkScanner.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/message/NXMessageSheet.h"

using namespace plat;

namespace {

HWND Owner(CWnd* window) { return window ? window->GetSafeHwnd() : nullptr; }

CWnd* ActiveWindow() { return CWnd::GetActiveWindow(); }

uint32_t ShownFolderId() { return static_cast<uint32_t>(SendToMainWindow(WM_NX_GETFOLDERID, 0, 0)); }

// Pictograms removed from the list in place; true when any went.
bool RemovePictogramsFrom(std::vector<std::u16string>* list) {
  CStringArray texts;
  for (const auto& s : *list) texts.Add(CString(s.c_str(), static_cast<int>(s.size())));
  if (!RemovePictogramsFromArray(texts)) return false;
  list->clear();
  for (int i = 0; i < texts.GetSize(); ++i) list->push_back(texts.GetAt(i).str());
  return true;
}

// At most one question over To, Cc and the subject. False: the user said No.
bool ConfirmPictogramRemoval(NXComposeData* d, HWND owner, bool* asked) {
  *asked = false;
  bool removed = RemovePictogramsFrom(&d->to);
  if (!removed) removed = RemovePictogramsFrom(&d->cc);
  if (!removed) {
    CString subject(d->subject.c_str(), static_cast<int>(d->subject.size()));
    removed = RemovePictograms(&subject);
    if (removed) d->subject = subject.str();
  }
  if (!removed) return true;
  *asked = true;
  return AskYesNo(owner, kPictogramQuestion, true);
}

// Text or HTML compose for a mail that is not handwritten; an HTML body
// with pictograms asks once unless the question was asked already.
bool ChooseComposeMode(NXComposeData* d, HWND owner, bool asked, int* mode) {
  if (d->htmlBody.empty()) {
    *mode = kModeTextCompose;
    return true;
  }
  *mode = kModeHtmlCompose;
  if (asked) return true;
  for (char16_t c : d->htmlBody)
    if (IsPictureChar(c)) return AskYesNo(owner, kPictogramQuestion, true);
  return true;
}

void AppendSignature(NXComposeData* d) {
  if (!IsAutoSignatureEnabled()) return;
  std::u16string signature;
  GetCurrentSignature(&signature);
  if (!d->textBody.empty()) d->textBody += u"\r\n";
  d->textBody += signature;
  if (!d->htmlBody.empty()) d->signatureToHtml = 1;
}

// A new mail, a reply or a forward opens with an empty line first, the caret
// on it: what the person types stands above the signature or the quote,
// never inside their first line. An HTML body gets its line (and its
// signature) from its page.
void OpenTypingLine(NXComposeData* d) {
  if (!d->textBody.empty()) d->textBody.insert(0, u"\r\n");
  if (!d->htmlBody.empty()) d->typingLineFirst = 1;
}

void RunCompose(NXMessageSheet& sheet, CWnd* window) {
  sheet.DoModal();
  if (sheet.IsSendAtOnce()) SendAfterCompose(window);
}

}  // namespace

void ViewStoredMessage(uint32_t messageId) {
  NXMessageSheet sheet(kProgramDialogTitle, ActiveWindow());
  NXComposeData& d = sheet.Data();
  OpenCurrentMessage(messageId);
  SetTempFolderSuffix(kTempSuffixView);
  const uint32_t folder = ShownFolderId();
  // An HTML mail's parts are written while its window is built; its page
  // waits for them before the body reads them and only then marks the
  // mail read. Other pages wait here. Mail already read is not marked again.
  bool unread = true;
  if (!LoadMessageForViewWritingLater(messageId, &d, folder, &unread)) {
    CloseCurrentMessage();
    return;
  }
  const int mode = d.pictureMail ? kModePictureView : d.htmlBody.empty() ? kModeTextView : kModeHtmlView;
  if (mode == kModeHtmlView) {
    if (unread) sheet.MarkReadWhenPartsWritten(folder);
  } else if (!FinishMessageParts() || (unread && !SetMessageUnread(messageId, false, folder))) {
    DeleteTempFilesFolder(kTempSuffixView);
    CloseCurrentMessage();
    return;
  }
  sheet.CreatePages(mode);
  sheet.DoModal();
  CloseCurrentMessage();
}

void EditStoredMessage(CWnd* window, uint32_t messageId, bool inDrafts) {
  if (!window) return;
  NXMessageSheet sheet(kProgramDialogTitle, ActiveWindow());
  NXComposeData& d = sheet.Data();
  SetTempFolderSuffix(kTempSuffixEdit);
  if (!LoadMessageForEdit(messageId, &d)) return;
  // A mail the server refused tells why before it is changed or sent again.
  if (!inDrafts) {
    const std::u16string refusal = OutboxMailRefusal(messageId);
    if (!refusal.empty()) ShowWarningText(window->GetSafeHwnd(), refusal);
  }
  d.sendAtOnce = 0;
  d.newMessage = 0;
  d.inDrafts = inDrafts ? 1 : 0;
  d.handwrittenNotice = 0;
  d.stored = 1;
  d.kindFlag = 0;
  d.reply = 0;
  sheet.CreatePages(d.pictureMail ? kModeHandwrittenCompose
                                  : d.htmlBody.empty() ? kModeTextCompose : kModeHtmlCompose);
  RunCompose(sheet, window);
}

void ComposeNewMessage(int mode, CWnd* window, const std::u16string& address) {
  if (!window) return;
  NXMessageSheet sheet(kProgramDialogTitle);
  NXComposeData& d = sheet.Data();
  SetTempFolderSuffix(kTempSuffixEdit);
  if (!InitComposeSender(&d)) return;
  if (!address.empty()) d.to = {address};
  d.reply = 0;
  d.sendAtOnce = 0;
  d.newMessage = 1;
  d.inDrafts = 0;
  d.handwrittenNotice = 1;
  // The handwritten page puts its notice above the signature itself.
  if (mode != kModeHandwrittenCompose) OpenTypingLine(&d);
  sheet.CreatePages(mode);
  RunCompose(sheet, window);
}

void ComposeTextMessage(CWnd* window, const std::u16string& address) {
  ComposeNewMessage(kModeTextCompose, window, address);
}
void ComposeHtmlMessage(CWnd* window, const std::u16string& address) {
  ComposeNewMessage(kModeHtmlCompose, window, address);
}
void ComposeTegakiMessage(CWnd* window, const std::u16string& address) {
  ComposeNewMessage(kModeHandwrittenCompose, window, address);
}

void ComposeFromCommandLine(CWnd* window, const std::u16string& mailto, bool handwritten) {
  if (!window) return;
  NXMessageSheet sheet(kProgramDialogTitle, ActiveWindow());
  NXComposeData& d = sheet.Data();
  SetTempFolderSuffix(kTempSuffixEdit);
  if (!ParseMailtoIntoCompose(mailto, &d)) return;

  CString listFile;
  GetTempFolderPath(listFile);
  listFile += kAttachListFileName;
  CStringArray lines;
  if (ReadLinesFromFile(listFile, lines))
    for (int i = 0; i < lines.GetSize(); ++i) d.attachments.push_back(lines.GetAt(i).str());
  // Once read or not, the list must not be taken by a later start.
  DeleteFile(listFile.str());

  d.reply = 0;
  d.pictureMail = 0;
  d.stored = 0;
  d.kindFlag = 0;
  d.newMessage = 1;
  d.handwrittenNotice = 0;
  if (handwritten) {
    d.pictureMail = 1;
    if (d.textBody.empty()) d.handwrittenNotice = 1;
    sheet.CreatePages(kModeHandwrittenCompose);
    sheet.TakeAttachmentAsTegakiImage();
    d.pictureFromCommandLine = 1;
  } else {
    sheet.CreatePages(d.htmlBody.empty() ? kModeTextCompose : kModeHtmlCompose);
  }
  if (IsAutoSignatureEnabled()) {
    std::u16string signature;
    GetCurrentSignature(&signature);
    // A mail without a text of its own starts on an empty line above the
    // signature, as a new mail does (the handwritten page puts its notice
    // there).
    if (!d.textBody.empty() || (!signature.empty() && !handwritten)) d.textBody += u"\r\n";
    d.textBody += signature;
  }
  RunCompose(sheet, window);
}

void ReplyToMessage(CWnd* window, uint32_t messageId, bool replyAll) {
  if (!window) return;
  NXMessageSheet sheet(kProgramDialogTitle, ActiveWindow());
  NXComposeData& d = sheet.Data();
  SetTempFolderSuffix(kTempSuffixEdit);
  if (!(replyAll ? BuildReplyAll(messageId, &d) : BuildReply(messageId, &d))) return;
  const HWND owner = Owner(window);
  bool asked = false;
  if (!ConfirmPictogramRemoval(&d, owner, &asked)) return;
  const bool quotation = IsQuotationEnabled();
  if (d.pictureMail) {
    sheet.CreatePages(kModeHandwrittenCompose);
    if (!quotation || d.handwrittenImages.empty()) d.pictureMail = 0;
  } else {
    int mode = kModeTextCompose;
    if (!ChooseComposeMode(&d, owner, asked, &mode)) return;
    sheet.CreatePages(mode);
  }
  d.quotedText = d.textBody;
  if (!quotation) {
    uint32_t flags[2] = {0, 0};
    // A mail of kind 1 or 4 is not quoted even in part.
    if (GetMessageStateFlags(messageId, ShownFolderId(), flags) && (flags[1] == 1 || flags[1] == 4)) {
      d.textBody.clear();
      d.htmlBody.clear();
    }
  }
  AppendSignature(&d);
  OpenTypingLine(&d);
  d.kindFlag = 0;
  d.newMessage = 1;
  d.reply = 1;
  d.typingInBody = 1;
  d.stored = 0;
  RunCompose(sheet, window);
}

void ForwardMessage(CWnd* window, uint32_t messageId) {
  if (!window) return;
  NXMessageSheet sheet(kProgramDialogTitle, ActiveWindow());
  NXComposeData& d = sheet.Data();
  SetTempFolderSuffix(kTempSuffixEdit);
  if (!BuildForward(messageId, &d)) return;
  AppendSignature(&d);
  OpenTypingLine(&d);
  d.kindFlag = 0;
  d.newMessage = 1;
  d.reply = 0;
  d.typingInBody = 1;
  d.stored = 0;
  const HWND owner = Owner(window);
  bool asked = false;
  if (!ConfirmPictogramRemoval(&d, owner, &asked)) return;
  if (d.pictureMail) {
    sheet.CreatePages(kModeHandwrittenCompose);
    if (d.handwrittenImages.empty()) d.pictureMail = 0;
  } else {
    int mode = kModeTextCompose;
    if (!ChooseComposeMode(&d, owner, asked, &mode)) return;
    sheet.CreatePages(mode);
  }
  RunCompose(sheet, window);
}

uint32_t SendBusyMessage(int runningTransfer) {
  switch (runningTransfer) {
    case 1: return kSendBusyCarrier;
    case 2: return kSendBusyTimedReceive;
    default: return 0;  // a user's receive or send: the mail simply waits
  }
}

void SendAfterCompose(CWnd* window) {
  if (!window) return;
  const int running = GetRunningTransfer();
  if (running == 0) {
    RunSendWithProgress(window);
    return;
  }
  const uint32_t message = SendBusyMessage(running);
  if (!message) return;
  NXFolderInfo outbox;
  GetSpecialFolderInfo(kFolderOutbox, &outbox);
  ShowErrorText(window->GetSafeHwnd(), FormatResourceText(LoadResourceText(message), outbox.name));
}

void InstallMessageWindow() {
  NXMessageOpenCalls calls;
  calls.viewStored = &ViewStoredMessage;
  calls.editStored = [](uint32_t id, bool inDrafts) { EditStoredMessage(AfxGetMainWnd(), id, inDrafts); };
  SetMessageOpenCalls(calls);
  SetHandoverComposeFunctions(
      [](HWND owner, const std::u16string& mailto, bool handwritten) {
        ComposeFromCommandLine(CWnd::FromHandle(owner), mailto, handwritten);
      },
      [](HWND owner, const std::u16string& address) { ComposeTegakiMessage(CWnd::FromHandle(owner), address); });
}
