// Folders of the current account: opening, kinds and descriptions, user
// folders, folder-changed notifications, the folder listener and repair.
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXStorageInterface.h"
#include "platform/framework/WaitCursor.h"
#include "platform/windows/Messages.h"
#include "quillo/core/DataLayer_private.h"
#include "quillo/core/NXFolderNotify.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/ProgramRegistry.h"

namespace {

constexpr uint32_t kAutoRetrievalBit = uint32_t{1} << 18;

using FolderPtr = std::unique_ptr<NXFolderInterface>;

bool IsUserKind(uint32_t kind) { return kind == kFolderUserInbox || kind == kFolderUserSent; }

// The parent (inbox or sent folder) of a user folder.
bool ParentOfUserFolder(uint32_t folderId, uint32_t* parentId) {
  uint32_t kind = 0;
  if (!GetFolderKind(folderId, &kind) || !IsUserKind(kind)) return false;
  *parentId = kind == kFolderUserInbox ? State().inboxId : State().sentId;
  return true;
}

bool ReadChildIds(uint32_t folderId, std::vector<uint32_t>* ids) {
  FolderPtr folder(OpenStoreFolder(folderId));
  if (!folder) return false;
  if (folder->GetFolderIds(ids)) return true;
  ReportError(folder->GetErrorInfo());
  return false;
}

// The root folder, kept open while the listener is registered: the special
// folders' names are read from it without loading it again each time (its
// list reads itself again when another process changed it). Never
// destroyed, like the data layer's state: a process ended by exit() (Xlib
// does so when the display goes) frees the library's stores first.
FolderPtr& HeldRoot() {
  static FolderPtr* const root = new FolderPtr;
  return *root;
}

// Codes of a folder's mail list that is gone or cannot be read as one.
bool IsMailListCode(uint32_t code) {
  switch (code) {
    case 0x02000045:  // malformed
    case 0x0200004E:  // cannot be opened
    case 0x0200005C:  // read failed
    case 0x02000074:
    case 0x02000075:
    case 0x02000076:  // gone, with no copy to put back
      return true;
    default:
      return false;
  }
}

bool ContainsId(const std::vector<uint32_t>& ids, uint32_t id) {
  for (uint32_t x : ids)
    if (x == id) return true;
  return false;
}

}  // namespace

// ---- Opening ----

namespace {

// Opens a folder of the store. A folder's list that is gone or unreadable is
// made again from the store's table of messages, which knows each message's
// folder: the mail is all there. Reported once, since the list's order is
// lost; before, every window that opened the folder (the root's for every
// special folder) showed the fatal error again and the program closed.
NXFolderInterface* OpenWithListRepair(NXStorageInterface* storage, uint32_t folderId) {
  NXFolderInterface* folder = storage->OpenFolder(folderId);
  if (folder) return folder;
  const uint32_t code = storage->GetErrorInfo();
  if (!IsMailListCode(code) || IsCarrierAutoRetrievalRunning() || !storage->RecoverMessageEntry(folderId)) {
    SetCorvaneError(code);
    return nullptr;
  }
  folder = storage->OpenFolder(folderId);
  if (folder) ShowWarningText(GetMainWindowHandle(), u"フォルダのメール一覧が読み込めなかったため、作り直しました。");
  return folder;
}

}  // namespace

NXFolderInterface* OpenStoreFolder(uint32_t folderId) {
  NXStorageInterface* storage = State().storage.get();
  if (!storage) return nullptr;
  if (folderId == State().partialTrayId) {
    // The partial-receive tray is a child of the root folder only.
    FolderPtr root(OpenWithListRepair(storage, NXFolderInterface::kRootFolderId));
    if (!root) {
      ReportError(storage->GetErrorInfo());
      return nullptr;
    }
    NXFolderInterface* tray = root->OpenFolder(folderId);
    if (!tray) ReportError(root->GetErrorInfo());
    return tray;
  }
  NXFolderInterface* folder = OpenWithListRepair(storage, folderId);
  if (!folder) ReportError(storage->GetErrorInfo());
  return folder;
}

NXMessageInterface* OpenStoreMessage(uint32_t messageId) {
  NXStorageInterface* storage = State().storage.get();
  if (!storage) return nullptr;
  NXMessageInterface* message = storage->OpenMessage(messageId);
  if (!message) ReportError(storage->GetErrorInfo());
  return message;
}

void OpenCurrentMessage(uint32_t messageId) {
  CloseCurrentMessage();
  DataLayerState& s = State();
  if (NXStorageInterface* storage = s.storage.get()) {
    s.currentMessage.reset(storage->OpenMessage(messageId));
    s.currentMessageId = messageId;
    s.currentMessageThread.store(std::this_thread::get_id(), std::memory_order_release);
  }
}
void CloseCurrentMessage() {
  DataLayerState& s = State();
  s.currentMessageThread.store(std::thread::id(), std::memory_order_release);
  s.currentMessage.reset();
}
NXMessageInterface* HeldCurrentMessage(uint32_t messageId) {
  DataLayerState& s = State();
  // The thread first: only the opening thread changes the handle.
  if (s.currentMessageThread.load(std::memory_order_acquire) != std::this_thread::get_id()) return nullptr;
  return s.currentMessage && s.currentMessageId == messageId ? s.currentMessage.get() : nullptr;
}
NXMessageInterface* GetCurrentMessage() { return State().currentMessage.get(); }

// ---- Kinds and descriptions ----

bool GetFolderKind(uint32_t folderId, uint32_t* kind) {
  const DataLayerState& s = State();
  const uint32_t special[] = {s.inboxId, s.sentId, s.draftsId, s.outboxId, s.partialTrayId};
  for (uint32_t k = 0; k < 5; ++k) {
    if (folderId == special[k]) {
      *kind = k;
      return true;
    }
  }
  if (!s.storage) return false;
  std::vector<uint32_t> ids;
  // A failed inbox list is shown and the sent folder is still searched.
  if (ReadChildIds(s.inboxId, &ids) && ContainsId(ids, folderId)) {
    *kind = kFolderUserInbox;
    return true;
  }
  ids.clear();
  if (ReadChildIds(s.sentId, &ids) && ContainsId(ids, folderId)) {
    *kind = kFolderUserSent;
    return true;
  }
  return false;
}

bool HasUnreadSubfolder(NXFolderInterface* folder) {
  if (!folder || !State().storage) return false;
  std::vector<uint32_t> ids;
  if (!folder->GetFolderIds(&ids)) return false;
  for (uint32_t id : ids) {
    FolderPtr child(State().storage->OpenFolder(id));
    if (child && child->GetUnreadCount() != 0) return true;
  }
  return false;
}

bool GetSpecialFolderInfo(uint32_t kind, NXFolderInfo* info) {
  uint32_t id = 0;
  if (!GetSpecialFolderId(kind, &id) || !State().storage) return false;
  FolderPtr root(OpenStoreFolder(NXFolderInterface::kRootFolderId));
  if (!root) return false;
  FolderPtr folder(OpenStoreFolder(id));
  if (!folder) return false;
  NXFolderInterface::FolderAttributes attributes;
  if (!root->ReadFolderAttributes(id, &attributes)) {
    ReportError(root->GetErrorInfo());
    return false;
  }
  info->name = attributes.name;
  info->unreadCount = folder->GetUnreadCount();
  info->kind = kind;
  info->folderId = id;
  info->hasUnreadSubfolder = HasUnreadSubfolder(folder.get());
  return true;
}

bool GetFolderInfo(uint32_t folderId, NXFolderInfo* info) {
  uint32_t kind = 0;
  if (!GetFolderKind(folderId, &kind)) return false;
  if (!IsUserKind(kind)) return GetSpecialFolderInfo(kind, info);
  uint32_t parentId = kind == kFolderUserInbox ? State().inboxId : State().sentId;
  FolderPtr parent(OpenStoreFolder(parentId));
  if (!parent) return false;
  NXFolderInterface::FolderAttributes attributes;
  if (!parent->ReadFolderAttributes(folderId, &attributes)) {
    ReportError(parent->GetErrorInfo());
    return false;
  }
  FolderPtr folder(OpenStoreFolder(folderId));
  if (!folder) return false;
  info->name = attributes.name;
  info->unreadCount = folder->GetUnreadCount();
  info->kind = kind;
  info->folderId = folderId;
  info->hasUnreadSubfolder = 0;
  return true;
}

std::u16string AccountFolderName(NXAccountInfoInterface* account, uint32_t folderId) {
  if (!account || folderId == 0) return {};
  std::unique_ptr<NXStorageInterface> storage(account->OpenStorage());
  std::unique_ptr<NXFolderInterface> root(storage ? storage->OpenRootFolder() : nullptr);
  if (!root) return {};
  // The special folders are the root's; user folders are theirs.
  NXFolderInterface::FolderAttributes attributes;
  if (root->ReadFolderAttributes(folderId, &attributes)) return attributes.name;
  std::vector<uint32_t> parents;
  if (!root->GetFolderIds(&parents)) return {};
  for (uint32_t id : parents) {
    std::unique_ptr<NXFolderInterface> parent(storage->OpenFolder(id));
    if (parent && parent->ReadFolderAttributes(folderId, &attributes)) return attributes.name;
  }
  return {};
}

std::u16string AccountFolderName(std::u16string_view account, uint32_t folderId) {
  if (account == GetCurrentAccountName()) return AccountFolderName(GetCurrentAccountInfo(), folderId);
  std::unique_ptr<NXAccountInfoInterface> info(NXAccountInfoInterface::OpenAccountInfo(std::u16string(account), u""));
  return AccountFolderName(info.get(), folderId);
}

namespace {

// A folder's name as its parent lists it, with the checks GetFolderInfo
// makes (the folder opens); its unread mail is not counted.
bool ReadFolderName(uint32_t folderId, uint32_t kind, std::u16string* name) {
  const DataLayerState& s = State();
  uint32_t id = folderId;
  if (!IsUserKind(kind) && (!GetSpecialFolderId(kind, &id) || !s.storage)) return false;
  const uint32_t parentId = !IsUserKind(kind)           ? NXFolderInterface::kRootFolderId
                            : kind == kFolderUserInbox ? s.inboxId
                                                       : s.sentId;
  FolderPtr parent(OpenStoreFolder(parentId));
  if (!parent) return false;
  NXFolderInterface::FolderAttributes attributes;
  if (!IsUserKind(kind)) {
    if (!FolderPtr(OpenStoreFolder(id))) return false;
    if (!parent->ReadFolderAttributes(id, &attributes)) {
      ReportError(parent->GetErrorInfo());
      return false;
    }
  } else {
    if (!parent->ReadFolderAttributes(id, &attributes)) {
      ReportError(parent->GetErrorInfo());
      return false;
    }
    if (!FolderPtr(OpenStoreFolder(id))) return false;
  }
  *name = attributes.name;
  return true;
}

}  // namespace

bool GetFolderDisplayName(uint32_t folderId, std::u16string* name) {
  // Only names are read: the rule list shows one each time a rule is chosen.
  const DataLayerState& s = State();
  for (uint32_t k = kFolderInbox; k <= kFolderPartial; ++k) {
    uint32_t id = 0;
    if (GetSpecialFolderId(k, &id) && id == folderId) return ReadFolderName(folderId, k, name);
  }
  if (!s.storage) return false;
  // A user folder: the parent that lists it names it too, and the root names
  // the parent. Each is opened once; a list held open still shows another
  // process's rename, as it reads its file again once that changed.
  for (uint32_t parentId : {s.inboxId, s.sentId}) {
    FolderPtr parent(OpenStoreFolder(parentId));
    if (!parent) continue;  // shown; the sent folder is still searched
    std::vector<uint32_t> ids;
    if (!parent->GetFolderIds(&ids)) {
      ReportError(parent->GetErrorInfo());
      continue;
    }
    if (!ContainsId(ids, folderId)) continue;
    NXFolderInterface::FolderAttributes own;
    if (!parent->ReadFolderAttributes(folderId, &own)) {
      ReportError(parent->GetErrorInfo());
      return false;
    }
    if (!FolderPtr(OpenStoreFolder(folderId))) return false;
    FolderPtr root(OpenStoreFolder(NXFolderInterface::kRootFolderId));
    if (!root) return false;
    NXFolderInterface::FolderAttributes parentName;
    if (!root->ReadFolderAttributes(parentId, &parentName)) {
      ReportError(root->GetErrorInfo());
      return false;
    }
    *name = parentName.name + u"/" + own.name;
    return true;
  }
  return false;
}

bool ListUserFolders(int parent, std::vector<NXFolderInfo>* folders) {
  folders->clear();
  if (parent != 0 && parent != 1) return false;
  uint32_t parentId = parent == 0 ? State().inboxId : State().sentId;
  FolderPtr folder(OpenStoreFolder(parentId));
  if (!folder) return false;
  std::vector<uint32_t> ids;
  bool ok = folder->GetFolderIds(&ids);
  if (!ok) ReportError(folder->GetErrorInfo());
  for (size_t i = 0; ok && i < ids.size(); ++i) {
    NXFolderInterface::FolderAttributes attributes;
    if (!folder->ReadFolderAttributes(ids[i], &attributes)) {
      ReportError(folder->GetErrorInfo());
      ok = false;
      break;
    }
    FolderPtr child(OpenStoreFolder(ids[i]));
    if (!child) {
      ok = false;
      break;
    }
    NXFolderInfo info;
    info.name = attributes.name;
    info.unreadCount = child->GetUnreadCount();
    info.kind = parent == 0 ? kFolderUserInbox : kFolderUserSent;
    info.folderId = ids[i];
    folders->push_back(std::move(info));
  }
  if (!ok) folders->clear();
  return ok;
}

int CountUserFolders() {
  std::vector<uint32_t> inbox, sent;
  if (!ReadChildIds(State().inboxId, &inbox) || !ReadChildIds(State().sentId, &sent)) return -1;
  return static_cast<int>(inbox.size() + sent.size());
}

bool GetChildFolderIds(uint32_t folderId, std::vector<uint32_t>* ids) {
  ids->clear();
  if (folderId != State().inboxId && folderId != State().sentId) return true;
  return ReadChildIds(folderId, ids);
}

bool CreateUserFolder(uint32_t parentId, std::u16string_view name, uint32_t* folderId) {
  if (parentId != State().inboxId && parentId != State().sentId) return false;
  if (!State().storage) return false;
  ReleaseFolderNotifications();
  bool ok = false;
  {
    FolderPtr parent(OpenStoreFolder(parentId));
    if (parent) {
      ok = parent->CreateFolder(std::u16string(name), folderId);
      if (ok)
        PostFolderChanged(*folderId);
      else
        ReportError(parent->GetErrorInfo());
    }
  }
  RegisterFolderNotifications();
  return ok;
}

bool RenameUserFolder(uint32_t folderId, std::u16string_view name) {
  uint32_t parentId = 0;
  if (!ParentOfUserFolder(folderId, &parentId)) return false;
  FolderPtr parent(OpenStoreFolder(parentId));
  if (!parent) return false;
  NXFolderInterface::FolderAttributes attributes;
  bool ok = parent->ReadFolderAttributes(folderId, &attributes);
  if (ok) {
    attributes.mask = NXFolderInterface::kName;
    attributes.name = name;
    ok = parent->WriteFolderAttributes(folderId, attributes);
  }
  if (!ok) ReportError(parent->GetErrorInfo());
  PostFolderChanged(folderId);
  if (ok) PostFolderChanged(folderId);
  return ok;
}

bool DeleteUserFolder(uint32_t folderId) {
  plat::CWaitCursor wait;
  uint32_t parentId = 0;
  if (!ParentOfUserFolder(folderId, &parentId)) return false;
  // The library must hold no listener on a folder being removed.
  ReleaseFolderNotifications();
  bool ok = false;
  {
    FolderPtr parent(OpenStoreFolder(parentId));
    if (parent) {
      ok = parent->RemoveFolder(folderId);
      if (ok) {
        PostFolderChanged(folderId);
        PostFolderChanged(parentId);
      } else {
        ReportError(parent->GetErrorInfo());
      }
    }
  }
  int unread = GetCurrentAccountUnreadCount();
  if (unread >= 0) SetAccountNoRead(GetCurrentAccountName(), static_cast<uint32_t>(unread));
  RegisterFolderNotifications();
  ClearHeaderCache();
  return ok;
}

// ---- Notifications ----

void PostFolderChanged(uint32_t folderId) {
  NoteMessageStatesChanged();
  if (plat::HWND main = State().mainWindow.load()) plat::PostMessageW(main, WM_NX_FOLDERCHANGED, folderId, 0);
}

void PostFolderTreeChanged(uint32_t folderId) {
  PostFolderChanged(folderId);
  std::vector<uint32_t> children;
  if (ReadChildIds(folderId, &children))
    for (uint32_t child : children) PostFolderChanged(child);
}

void PostFolderChangedWithParent(uint32_t folderId) {
  PostFolderChanged(folderId);
  uint32_t parentId = 0;
  if (ParentOfUserFolder(folderId, &parentId)) PostFolderChanged(parentId);
}

void PostSpecialFoldersChanged() {
  const DataLayerState& s = State();
  PostFolderTreeChanged(s.sentId);
  PostFolderTreeChanged(s.inboxId);
  PostFolderChanged(s.draftsId);
  PostFolderChanged(s.outboxId);
  PostFolderChanged(s.partialTrayId);
}

// ---- Listener ----

int NXFolderNotify::OnFolderChanged(uint32_t) { return 0; }
int NXFolderNotify::OnMessageChanged(uint32_t messageId) {
  DropCachedRow(messageId);
  // The change may come from outside the program's own windows (another
  // program on the phone, a worker): the row on show is drawn again.
  if (plat::HWND main = State().mainWindow.load()) plat::PostMessageW(main, WM_NX_MESSAGECHANGED, messageId, 0);
  return 1;
}

void RegisterFolderNotifications() {
  DataLayerState& s = State();
  if (!s.listener) s.listener = std::make_unique<NXFolderNotify>();
  s.watchedFolders.clear();
  HeldRoot().reset();
  s.heldSent.reset();
  if (!s.storage) return;
  std::vector<uint32_t> order{s.inboxId};
  std::vector<uint32_t> children;
  if (ReadChildIds(s.inboxId, &children)) order.insert(order.end(), children.begin(), children.end());
  order.push_back(s.partialTrayId);
  order.push_back(s.outboxId);
  order.push_back(s.draftsId);
  for (uint32_t id : order) {
    FolderPtr folder(OpenStoreFolder(id));
    if (!folder) continue;
    if (!folder->RegisterNotify(s.listener.get())) ReportError(folder->GetErrorInfo());
    s.watchedFolders.push_back(std::move(folder));
  }
  HeldRoot().reset(s.storage->OpenFolder(NXFolderInterface::kRootFolderId));
  s.heldSent.reset(OpenStoreFolder(s.sentId));
}

void ReleaseFolderNotifications() {
  DataLayerState& s = State();
  // The handles unregister the listener as they go: free them first, so the
  // library never calls a freed listener.
  s.watchedFolders.clear();
  s.heldSent.reset();
  s.listener.reset();
  HeldRoot().reset();
}

// ---- Repair ----

bool RecoverFolderEntry(uint32_t folderId, uint32_t errorCode) {
  DataLayerState& s = State();
  if (!s.storage || !NXStorageInterface::CheckWantRecoverEntry(errorCode)) return false;
  // Automatic retrieval would write the store meanwhile: off for the repair.
  bool cleared = false;
  if (s.account) {
    NXAccountInfoInterface::Attributes attributes;
    attributes.mask0 = kAutoRetrievalBit;
    if (s.account->GetAccountInfoAttributes(&attributes) && attributes.bAutoMailRetrievingEnabled) {
      attributes.mask0 = kAutoRetrievalBit;
      attributes.bAutoMailRetrievingEnabled = false;
      cleared = s.account->SetAccountInfoAttributes(attributes);
    }
  }
  bool ok = s.storage->RecoverMessageEntry(folderId);
  if (cleared) {
    NXAccountInfoInterface::Attributes attributes;
    attributes.mask0 = kAutoRetrievalBit;
    attributes.bAutoMailRetrievingEnabled = true;
    s.account->SetAccountInfoAttributes(attributes);
  }
  return ok;
}
