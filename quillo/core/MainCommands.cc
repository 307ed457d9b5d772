/*
 * Decides which main-window commands are enabled, ticked and how they are worded, and carries them
 * out on the selected folder or the chosen messages. For a menu item, CommandContext takes a
 * snapshot of tree and list, GetMainCommandState turns it into a state without touching a window,
 * and OnUpdateMainCommand applies that state. The handlers run separately: they collect ids from
 * the list or the tree, ask before deleting, and pass the ids with their folder to the data layer.
 * Several handlers do not repeat the enabling rules, so a command's state and its handler have to
 * be changed together.
 */
#include "quillo/core/MainCommands.h"

#include <string>
#include <vector>

#include "platform/framework/WaitCursor.h"
#include "platform/text/CodePage.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/DataLayerTransfers.h"
#include "quillo/core/NXApp.h"
#include "quillo/core/NXExportDlg.h"
#include "quillo/core/NXMainFrame.h"
#include "quillo/core/NXViewHeaderPage.h"
#include "quillo/core/StartFlags.h"
#include "quillo/core/TargetFolderChoice.h"
#include "quillo/core/TransferRuns.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/MenuFunctions.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/NXFolderNameDlg.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/message/NXMessageSheet.h"
#include "quillo/settings/AccountSettings.h"
#include "quillo/settings/NXSetAccountClassifyPage.h"
#include "quillo/settings/NXSetRegularRecvSheet.h"

namespace {

// Texts: the one with marks is always the id after the plain one.
constexpr uint32_t kTextDelete = 20008;
// These two are no pair of plain and marked text: the number of user folders decides between them.
constexpr uint32_t kTextNewFolderAtLimit = 20251;
constexpr uint32_t kTextNewFolder = 20252;
constexpr uint32_t kTextReceiveRest = 20010;
constexpr uint32_t kTextExport = 20012;
constexpr uint32_t kTextForward = 20014;
constexpr uint32_t kTextMove = 20016;
constexpr uint32_t kTextProtect = 20018;
constexpr uint32_t kTextReply = 20021;
constexpr uint32_t kTextReplyAll = 20023;
constexpr uint32_t kTextUnprotect = 20025;
constexpr uint32_t kTextMarkRead = 20076;
constexpr uint32_t kTextMarkUnread = 20078;
constexpr uint32_t kTextRemoveAttachments = 20163;
// Sender and recipient are chosen by the kind of folder, not by marks, and so are used without the
// step to the next id.
constexpr uint32_t kTextSender = 20004;
constexpr uint32_t kTextRecipient = 20006;

// Questions and notices.
constexpr uint32_t kAskDeleteFolder = 20040;
constexpr uint32_t kAskDeleteChosen = 20041;
constexpr uint32_t kAskDeleteOne = 20042;
constexpr uint32_t kAskDeleteProtected = 20043;
constexpr uint32_t kAskDeleteAllChoice = 20044;
constexpr uint32_t kAskDeleteAll = 20045;
constexpr uint32_t kAskDeleteStored = 20213;
constexpr uint32_t kAskRemoveChosen = 20165;
constexpr uint32_t kAskRemoveOne = 20166;
constexpr uint32_t kAskRemoveProtected = 20167;
constexpr uint32_t kCodeOutboxEmpty = 0x02002110;

constexpr plat::UINT kListContextMenu = 165;
constexpr plat::UINT kChoiceStyle = 35;
// The answers of ShowChoiceBox for its first and second button. The callers treat every other
// answer as a cancel.
constexpr int kFirstChoice = 6;
constexpr int kSecondChoice = 7;
constexpr char16_t kConfirmCaption[] = u"確認";
constexpr char16_t kRenameCaption[] = u"フォルダ名変更";

// Bits of the first word that GetMessageStateFlags fills in; they can be set together, so they are
// tested with a mask and not compared.
constexpr uint32_t kFlagProtected = 4;
constexpr uint32_t kFlagPartial = 8;

// The folders whose messages can be answered, moved, protected and exported. Drafts, the outbox
// and the partial-receive tray are left out.
bool ReceivedOrSent(uint32_t kind) {
  return kind == kFolderInbox || kind == kFolderSent || kind == kFolderUserInbox || kind == kFolderUserSent;
}
bool UserFolder(uint32_t kind) { return kind == kFolderUserInbox || kind == kFolderUserSent; }
// Every kind but the partial-receive tray, whose mail waits on the server.
bool Deletable(uint32_t kind) { return kind != kFolderPartial && kind <= kFolderUserSent; }
// Messages written here and not yet sent. Their delete questions are plain yes or no, without the
// choice to spare protected messages.
bool Stored(uint32_t kind) { return kind == kFolderDrafts || kind == kFolderOutbox; }

}  // namespace

// Works from the context alone, so the same context gives the same state. The state is reset
// first, which means a caller never sees values left from an earlier command, even when the result
// is false.
bool GetMainCommandState(plat::UINT command, const MainCommandContext& c, MainCommandState* s) {
  *s = MainCommandState{};
  const bool tree = c.focusPane == 1;
  const bool list = c.focusPane == 2;
  // The common condition of the commands that work on one or more chosen messages; the chosen
  // state is 0 for none, 1 for one and 2 for several.
  const bool chosenMail = list && ReceivedOrSent(c.kind) && c.chosen != 0;
  // Relies on the numbering of the texts: Reply is 20021, and 20022 when the list has marks. A new
  // text used here needs its marked form at the next id.
  auto text = [&](uint32_t plain) { s->textId = c.marked ? plain + 1 : plain; };
  switch (command) {
    case ID_NX_NEWTEXT:
    case ID_NX_NEWHTML:
    case ID_NX_NEWHANDWRITTEN: s->enabled = true; break;
    // The settings windows: always open; the rules of no account are nothing.
    case ID_NX_ACCOUNTSETTINGS:
    case ID_NX_CLASSIFYFROMMAIL:
    case ID_NX_RECEIVESETTINGS: s->enabled = true; break;
    // Reply, reply to all and forward need exactly one message, so a chosen state of 2 greys them,
    // while the commands built on chosenMail accept it.
    case ID_NX_REPLY: s->enabled = list && ReceivedOrSent(c.kind) && c.chosen == 1; text(kTextReply); break;
    case ID_NX_FORWARD: s->enabled = list && ReceivedOrSent(c.kind) && c.chosen == 1; text(kTextForward); break;
    case ID_NX_REPLYALL: s->enabled = list && ReceivedOrSent(c.kind) && c.chosen == 1; text(kTextReplyAll); break;
    case kCmdImport: s->enabled = true; break;
    case ID_NX_DELETE:
      // One command with two meanings: with the focus in the tree it removes a user folder, in the
      // list the chosen messages. OnDelete makes the same split by pane.
      s->enabled = (tree && UserFolder(c.kind)) || (list && Deletable(c.kind) && c.chosen != 0);
      text(kTextDelete);
      break;
    case ID_NX_RECEIVEREST:
      // Does not look at what is chosen, only that the list has rows. OnReceiveRest picks out the
      // partly received messages itself and starts nothing when there are none.
      s->enabled = list && (ReceivedOrSent(c.kind) || c.kind == kFolderPartial) && !c.listEmpty;
      text(kTextReceiveRest);
      break;
    case ID_NX_PROTECT: s->enabled = chosenMail; text(kTextProtect); break;
    case kCmdUnprotect: s->enabled = chosenMail; text(kTextUnprotect); break;
    case kCmdMove: s->enabled = chosenMail; text(kTextMove); break;
    case kCmdExport: s->enabled = chosenMail; text(kTextExport); break;
    case kCmdMarkUnread: s->enabled = chosenMail; text(kTextMarkUnread); break;
    case kCmdMarkRead: s->enabled = chosenMail; text(kTextMarkRead); break;
    case ID_NX_REMOVEATTACHMENTS: s->enabled = chosenMail; text(kTextRemoveAttachments); break;
    case kCmdNewFolder:
      // New folders go under the inbox or the sent folder only. A negative count also greys the
      // command, but then the ordinary text stays, since the limit was not reached.
      s->enabled = tree && (c.kind == kFolderInbox || c.kind == kFolderSent) && c.userFolders >= 0 &&
                   c.userFolders < kMaxUserFolders;
      // Greyed at the limit: the text says why.
      s->textId = c.userFolders >= kMaxUserFolders ? kTextNewFolderAtLimit : kTextNewFolder;
      break;
    case kCmdRenameFolder: s->enabled = tree && UserFolder(c.kind); break;
    case kCmdClassifyAgain:
    case kCmdMarkAllRead: s->enabled = tree && ReceivedOrSent(c.kind) && !c.listEmpty; break;
    case kCmdDeleteAll: s->enabled = tree && Deletable(c.kind) && !c.listEmpty; break;
    case kCmdMarkAll:
    case kCmdUnmarkAll: s->enabled = list && !c.listEmpty; break;
    case ID_NX_SELECTALL: s->enabled = list; break;
    case kCmdSortByColumn0:
      s->enabled = list;
      // Each column has two sort states three apart: 1 and 4 for this one, 2 and 5 for the
      // subject, 3 and 6 for the date. Either of the two ticks the item.
      s->check = (c.sortState == 1 || c.sortState == 4) ? 1 : 0;
      // Folders of received mail show the sender in the first column; sent mail, drafts and the
      // outbox show the recipient.
      s->textId = (c.kind == kFolderInbox || c.kind == kFolderPartial || c.kind == kFolderUserInbox) ? kTextSender
                                                                                                       : kTextRecipient;
      break;
    case kCmdSortBySubject:
      s->enabled = list;
      s->check = (c.sortState == 2 || c.sortState == 5) ? 1 : 0;
      break;
    case kCmdSortByDate:
      s->enabled = list;
      s->check = (c.sortState == 3 || c.sortState == 6) ? 1 : 0;
      break;
    case kCmdPreview:
      s->enabled = list;
      s->check = c.previewShown ? 1 : 0;
      break;
    // Tells the caller that the command is not one of these, so its menu item is left as it is.
    default: return false;
  }
  return true;
}

// ---- Command updates ----

MainCommandContext NXMainFrame::CommandContext(plat::UINT command) const {
  MainCommandContext c;
  c.focusPane = FocusPane();
  // The kind comes from the list even when the focus is in the tree, so the tree's commands rely
  // on the list showing the folder selected there.
  c.kind = list_.GetFolderKind();
  c.chosen = list_.GetChosenState();
  c.marked = list_.HasMarks();
  c.listEmpty = list_.GetItemCount() == 0;
  // A store read: only for the one command that needs it.
  c.userFolders = command == kCmdNewFolder ? CountUserFolders() : 0;
  c.sortState = list_.GetSortState();
  c.previewShown = previewShown_;
  return c;
}

void NXMainFrame::OnUpdateMainCommand(plat::CCmdUI* ui) {
  MainCommandState state;
  if (!GetMainCommandState(ui->m_nID, CommandContext(ui->m_nID), &state)) return;
  ui->Enable(state.enabled ? plat::TRUE : plat::FALSE);
  // A negative check means that the command has no tick at all, while 0 takes an existing tick
  // away.
  if (state.check >= 0) ui->SetCheck(state.check);
  // A text id of 0 keeps the wording that the menu already has.
  if (state.textId) ui->SetText(LoadResourceText(state.textId).c_str());
}

// ---- Transfers and dialogs ----

void NXMainFrame::OnReceive() { RunReceiveWithProgress(this); }

void NXMainFrame::OnSend() {
  // Only a count of exactly 0 reports an empty outbox. A negative count neither sends nor shows
  // that message.
  const int waiting = CountOutboxMessages();
  if (waiting > 0)
    RunSendWithProgress(this);
  else if (waiting == 0)
    ShowLibraryError(kCodeOutboxEmpty, GetSafeHwnd());
}

void NXMainFrame::OnSendAndReceive() {
  // A password typed for the send serves the receive too.
  ResetPasswordCache(true);
  RunSendAndReceiveWithProgress(this);
  // Belongs to the call before the run; an early return placed between the two would leave the
  // first setting in force.
  ResetPasswordCache(false);
}

void NXMainFrame::OnRoundReceive() { RunRoundReceiveWithProgress(this); }

void NXMainFrame::OnClearServer() {
  if (RefuseWhenBusy(GetSafeHwnd())) return;
  ClearServerMail();
}

void NXMainFrame::OnVersion() {
  NXVersionDlg dialog(nullptr);
  dialog.DoModal();
}

// ---- Settings ----

void NXMainFrame::OnAccountList() {
  // A window started for a background receive stays hidden and asks nothing.
  if (g_startForKmail || g_startUnattended) return;
  // Both values are taken before the sheet opens, because accounts can be added, renamed or
  // removed in it and the steps below depend on what changed.
  const bool hadNone = selector_.GetCount() == 0;
  const std::u16string current = GetCurrentAccountName();
  RunAccountListSheet(this);
  // Messages are handled while the sheet is open, so the window may have begun to close in the
  // meantime; the selector and the menu are then left alone.
  if (closing_ || g_closingDialogs) return;
  selector_.Reload();
  if (hadNone) {
    // The program has nothing to show without an account.
    if (selector_.GetCount() == 0) {
      // Nothing of the frame is used after this call, hence the return right behind it.
      DestroyWindow();
      return;
    }
    SwitchAccount();
    BuildAccountMenu();
    return;
  }
  // The bar carries the account menu, whose names may have changed.
  SetMenuBar(menuBarId_ == kListMenuBar ? kListMenuBar : kTreeMenuBar);
  const std::u16string renamed = GetCurrentAccountName();
  // A change from A to B switches the account, while an unchanged A only has its settings read
  // again. The test for an empty name covers the case where no account was current before or
  // after, which would otherwise pass as unchanged.
  if (renamed != current || current.empty()) {
    // SwitchAccount is given no name, so the selector has to stand on the right account before the
    // call.
    selector_.SelectByName(renamed);
    SwitchAccount();
  } else {
    // Its settings may have changed; its store has not.
    ReloadAccountSettings(current);
  }
}

void NXMainFrame::OnClassifyRules() { RunClassifyRulesSheet(this); }

void NXMainFrame::OnReceiveSettings() { RunRegularRecvSheet(this); }

// ---- Deleting ----

void NXMainFrame::OnDelete() {
  const int pane = FocusPane();
  if (pane == 1)
    DeleteSelectedFolder();
  else if (pane == 2)
    DeleteChosenMessages();
}

void NXMainFrame::DeleteSelectedFolder() {
  uint32_t id = 0;
  if (!tree_.GetSelectedFolderId(&id)) return;
  std::u16string name;
  tree_.GetSelectedFolderName(&name);
  if (!AskYesNoText(GetSafeHwnd(), FormatResourceText(LoadResourceText(kAskDeleteFolder), name), false)) return;
  // The tree item goes only after the store has deleted the folder, so a failed delete leaves the
  // folder visible.
  if (DeleteUserFolder(id)) tree_.DeleteItem(tree_.GetSelectedItem());
}

// Collects the ids according to how many messages are chosen and what the user answers. A single
// message gets a question of its own, several get a choice, and a refusal leaves before anything
// is deleted.
void NXMainFrame::DeleteChosenMessages() {
  const uint32_t folder = list_.GetFolderId();
  std::vector<uint32_t> ids;
  const int chosen = list_.GetChosenState();
  if (chosen == 1) {
    list_.CollectChosenIds(&ids, false);
    uint32_t flags[2] = {};
    // The flags decide which question is asked, so when they cannot be read the delete is given up
    // instead of asking the wrong one.
    if (ids.empty() || !GetMessageStateFlags(ids[0], folder, flags)) return;
    // Protection does not prevent deleting a single message; it only changes the question.
    if (!AskYesNo(GetSafeHwnd(), (flags[0] & kFlagProtected) ? kAskDeleteProtected : kAskDeleteOne, false)) return;
  } else if (chosen == 2) {
    if (Stored(list_.GetFolderKind())) {
      if (!AskYesNo(GetSafeHwnd(), kAskDeleteStored, false)) return;
      list_.CollectChosenIds(&ids, false);
    } else {
      const int answer = ShowChoiceBox(GetSafeHwnd(), LoadResourceText(kAskDeleteChosen), kConfirmCaption,
                                       kChoiceStyle, u"削除", u"保護以外", u"");
      if (answer != kFirstChoice && answer != kSecondChoice) return;
      // The second button, 保護以外, collects the chosen messages without the protected ones. If all
      // of them are protected the list stays empty and nothing is deleted.
      list_.CollectChosenIds(&ids, answer == kSecondChoice);
    }
  }
  if (!ids.empty()) DeleteMessages(folder, ids);
}

void NXMainFrame::OnDeleteAll() {
  // Works on the folder shown in the list, although the command is offered with the focus in the
  // tree. For the partial-receive tray neither branch applies, so no ids are collected.
  const uint32_t kind = list_.GetFolderKind();
  std::vector<uint32_t> ids;
  if (Stored(kind)) {
    if (!AskYesNo(GetSafeHwnd(), kAskDeleteAll, false)) return;
    list_.CollectAllIds(&ids, false);
  } else if (Deletable(kind)) {
    const int answer = ShowChoiceBox(GetSafeHwnd(), LoadResourceText(kAskDeleteAllChoice), kConfirmCaption,
                                     kChoiceStyle, u"全削除", u"保護以外", u"");
    if (answer != kFirstChoice && answer != kSecondChoice) return;
    list_.CollectAllIds(&ids, answer == kSecondChoice);
  }
  if (!ids.empty()) DeleteMessages(list_.GetFolderId(), ids);
}

// Follows the same pattern as deleting: one message is examined and asked about by itself, several
// get the choice to spare the protected ones.
void NXMainFrame::OnRemoveAttachments() {
  const uint32_t folder = list_.GetFolderId();
  std::vector<uint32_t> ids;
  const int chosen = list_.GetChosenState();
  if (chosen == 1) {
    list_.CollectChosenIds(&ids, false);
    uint32_t flags[2] = {};
    if (ids.empty() || !GetMessageStateFlags(ids[0], folder, flags)) return;
    const int parts = CountMessageParts(ids[0]);
    // A message not yet fully received, or one without parts to remove, ends the command before a
    // question is shown.
    if ((flags[0] & kFlagPartial) || parts <= 0) return;
    // Every attachment of the mail goes: the question says so, and how many.
    const std::u16string question =
        FormatResourceText(LoadResourceText((flags[0] & kFlagProtected) ? kAskRemoveProtected : kAskRemoveOne),
                           plat::Utf8ToWide(std::to_string(parts)));
    if (!AskYesNoText(GetSafeHwnd(), question, false)) return;
  } else if (chosen == 2) {
    const int answer = ShowChoiceBox(GetSafeHwnd(), LoadResourceText(kAskRemoveChosen), kConfirmCaption,
                                     kChoiceStyle, u"削除", u"保護以外", u"");
    if (answer != kFirstChoice && answer != kSecondChoice) return;
    list_.CollectChosenIds(&ids, answer == kSecondChoice);
  }
  if (!ids.empty()) RemoveMessageAttachments(ids, folder);
}

// ---- Folders ----

void NXMainFrame::OnNewFolder() {
  uint32_t parent = 0;
  if (!tree_.GetSelectedFolderId(&parent)) return;
  NXSetMessageFolderNameDlg dialog(this);
  // The dialog is given the parent folder here, whereas for a rename the same field carries the
  // folder's own id.
  dialog.m_value = parent;
  if (dialog.DoModal() != plat::IDOK) return;
  uint32_t created = 0;
  CreateUserFolder(parent, dialog.m_name.str(), &created);
}

void NXMainFrame::OnRenameFolder() {
  uint32_t id = 0;
  if (!tree_.GetSelectedFolderId(&id)) return;
  std::u16string name;
  tree_.GetSelectedFolderName(&name);
  NXSetMessageFolderNameDlg dialog(this);
  dialog.SetCaption(kRenameCaption);
  // Set before the dialog opens, so that it starts with the present name.
  dialog.m_name = plat::CString(name);
  dialog.m_value = id;
  if (dialog.DoModal() != plat::IDOK) return;
  // The tree takes the new name only once the store has accepted it.
  if (RenameUserFolder(id, dialog.m_name.str())) tree_.RenameSelectedItem(dialog.m_name.str());
}

void NXMainFrame::OnClassifyAgain() {
  uint32_t id = 0;
  if (!tree_.GetSelectedFolderId(&id)) return;
  // The wait cursor lasts until the function returns and so covers the whole run over the folder.
  plat::CWaitCursor wait;
  ClassifyFolderAgain(id);
}

// ---- Chosen messages ----

void NXMainFrame::OnReceiveRest() {
  std::vector<uint32_t> chosen, partial;
  list_.CollectChosenIds(&chosen, false);
  for (uint32_t id : chosen) {
    uint32_t flags[2] = {};
    // Keeps the messages with the partial bit set: for first words of 8, 0 and 12 the first and
    // third are fetched, since 12 is partial and protected. A message whose flags cannot be read
    // is passed over.
    if (GetMessageStateFlags(id, list_.GetFolderId(), flags) && (flags[0] & kFlagPartial)) partial.push_back(id);
  }
  if (!partial.empty()) RunReceiveSelectedWithProgress(this, partial);
}

void NXMainFrame::OnMove() {
  std::vector<uint32_t> ids;
  list_.CollectChosenIds(&ids, false);
  uint32_t target = 0;
  // The empty list is tested first, so the folder choice does not open when there is nothing to
  // move.
  if (ids.empty() || !ChooseMoveTarget(this, &target)) return;
  MoveMessages(ids, list_.GetFolderId(), target);
}

void NXMainFrame::OnExport() {
  std::vector<uint32_t> ids;
  list_.CollectChosenIds(&ids, false);
  if (!ids.empty()) RunExportDialog(this, ids);
}

void NXMainFrame::OnImport() { RunImportCommand(this); }

void NXMainFrame::SetChosenProtection(bool on) {
  std::vector<uint32_t> ids;
  list_.CollectChosenIds(&ids, false);
  SetMessagesProtection(ids, on, list_.GetFolderId());
  // The protection is stored outside the list, so the visible rows are drawn again to show it.
  list_.RedrawVisible();
}

// Serves both directions: true marks the chosen messages unread, false marks them read.
void NXMainFrame::SetChosenUnread(bool unread) {
  plat::CWaitCursor wait;
  std::vector<uint32_t> ids;
  list_.CollectChosenIds(&ids, false);
  SetMessagesUnread(ids, unread, list_.GetFolderId());
  list_.RedrawVisible();
}

void NXMainFrame::OnProtect() { SetChosenProtection(true); }

void NXMainFrame::ReplyOrForwardChosen(plat::UINT command) {
  std::vector<uint32_t> ids;
  list_.CollectChosenIds(&ids, false);
  // The menu state already asks for one message, but the command acts only if the list really
  // yields one id.
  if (ids.size() != 1) return;
  // The message becomes read before it is answered or forwarded. If that cannot be stored, no
  // compose window opens.
  if (!SetMessageUnread(ids[0], false, list_.GetFolderId())) return;
  list_.RedrawVisible();
  if (command == ID_NX_FORWARD)
    ForwardMessage(this, ids[0]);
  else
    ReplyToMessage(this, ids[0], command == ID_NX_REPLYALL);
}

void NXMainFrame::OnReply() { ReplyOrForwardChosen(ID_NX_REPLY); }
void NXMainFrame::OnReplyAll() { ReplyOrForwardChosen(ID_NX_REPLYALL); }
void NXMainFrame::OnForward() { ReplyOrForwardChosen(ID_NX_FORWARD); }
void NXMainFrame::OnNewText() { ComposeTextMessage(this); }
void NXMainFrame::OnNewHtml() { ComposeHtmlMessage(this); }
void NXMainFrame::OnNewTegaki() { ComposeTegakiMessage(this); }
void NXMainFrame::OnUnprotect() { SetChosenProtection(false); }
void NXMainFrame::OnMarkUnread() { SetChosenUnread(true); }
void NXMainFrame::OnMarkRead() { SetChosenUnread(false); }

void NXMainFrame::OnMarkAllRead() {
  plat::CWaitCursor wait;
  const uint32_t folder = list_.GetFolderId();
  std::vector<uint32_t> ids;
  // Takes the ids from the store, so the whole folder is marked whatever is chosen in the list. If
  // they cannot be read, no message is changed.
  if (GetMessageIdsWithRepair(folder, &ids)) SetMessagesUnread(ids, false, folder);
  list_.RedrawVisible();
}

// ---- The list ----

void NXMainFrame::OnToggleMarks() { list_.ToggleMarks(); }
void NXMainFrame::OnMarkAll() { list_.SetAllMarks(1); }
void NXMainFrame::OnUnmarkAll() { list_.SetAllMarks(0); }
void NXMainFrame::OnSelectAll() { list_.SelectAll(); }

// Maps the three menu commands to columns 0, 1 and 2, the same numbers a tap on a column header
// brings, so both ways end in SortByColumn.
void NXMainFrame::OnSortCommand(plat::UINT id) {
  switch (id) {
    case kCmdSortByColumn0: list_.SortByColumn(0); break;
    case kCmdSortBySubject: list_.SortByColumn(1); break;
    case kCmdSortByDate: list_.SortByColumn(2); break;
    default: break;
  }
}

// A tap on a column's header: the list turns it into a column click.
void NXMainFrame::OnColumnClick(plat::NMHDR* hdr, plat::LRESULT* result) {
  const int column = reinterpret_cast<plat::NMLISTVIEW*>(hdr)->iSubItem;
  // Other column numbers are ignored, as the sort commands know just these three.
  if (column >= 0 && column <= 2) list_.SortByColumn(column);
  *result = 0;
}

// The list hands its context menu here: owned by the frame, the menu's
// items are updated and its commands handled like the menu bar's.
void NXMainFrame::OnContextMenu(plat::CWnd* window, plat::POINT pt) {
  // Requests from windows other than the list are dropped here, because this menu's commands act
  // on the messages in the list.
  if (window && window->GetSafeHwnd() == list_.GetSafeHwnd()) TrackContextMenu(GetSafeHwnd(), kListContextMenu, pt, 0);
}

// The detail popup on or off, kept for the next start.
void NXMainFrame::OnPreview() {
  const bool show = !previewShown_;
  // The new value is worked out once and used for both calls, so the stored setting and the popup
  // agree.
  SetPreviewShown(show ? 1 : 0);
  OnShowDetailPopup(show ? 1 : 0, 0);
}
