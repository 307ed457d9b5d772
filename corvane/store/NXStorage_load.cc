// Loading a store: the tidy-up that runs when no other process has the store
// open. A crash (kill or power cut) can leave, besides cut replacements of
// single files, the work of an unfinished batch or move: message files that
// no list names, listed messages whose file never got its text, entry-table
// slots that disagree with the lists, header caches that miss records. The
// lists are what the user saw committed, so they decide:
// - a listed message whose file is missing or holds no text leaves its list
//   (it is never shown empty), its slot and its file go;
// - a listed message's slot follows the list that names it first;
// - a message that no list names but whose slot names a folder of the tree
//   is one whose move was cut between the two lists: it goes back into that
//   folder's list (a folder whose list cannot be read keeps it for recovery);
// - any other message file is left over from an unfinished batch (its
//   mail was never acknowledged, so it will be fetched again): it goes,
//   unless some list could not be read;
// - folders that no parent lists (a creation or removal cut short) go when
//   they hold nothing, else they are listed again, and the folder count is
//   set to the tree's;
// - a header cache then gets the records of its list (deletion marks, or a
//   rebuild from the messages when records are missing or a record does not
//   name its slot's message: a cut kept later writes but not its own).
// Thread-safety: runs inside NXStorage::Load, with the store in sole use.
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/CorvaneErrorCodes.h"
#include "corvane/store/NXFileUtil.h"
#include "corvane/store/NXFolderSet.h"
#include "corvane/store/NXMessageEntry.h"
#include "corvane/store/NXMessageHeader.h"
#include "corvane/store/NXStorage.h"
#include "platform/files/Files.h"

namespace {

constexpr uint32_t kHeaderBytes = 256;

struct FolderFiles {
  NXMessageEntry list;
  NXMessageHeader cache;
  bool list_ok = false;
  bool cache_ok = false;
  bool list_changed = false;
  std::vector<MessageEntryRec> records;
};

// Message files by id as they lie in DATA: the size of LL\HH.eml (after any
// cut replacement of it is finished), for every id that has some file. The
// listing gives the sizes; only an id with a sibling left needs the repair.
std::map<uint32_t, uint64_t> MessageFiles(NXMessageSet& messages) {
  struct Names {
    bool file = false;
    bool sibling = false;
    uint64_t size = 0;
  };
  std::map<uint32_t, uint64_t> files;
  uint8_t ll = 0;
  do {
    const std::u16string dir = messages.ids().GetDirPath(ll);
    plat::FindData data;
    plat::FindHandle* find = plat::FindFirstFile(dir + u"\\*.*", &data);
    if (!find) continue;
    std::map<uint32_t, Names> ids;
    do {
      const std::u16string& name = data.cFileName;
      if (name.size() < 6 || name.compare(2, 4, u".eml") != 0) continue;
      if (name.size() != 6 && name.compare(6, std::u16string::npos, u"_tmp") != 0 &&
          name.compare(6, std::u16string::npos, u"_bak") != 0)
        continue;
      unsigned hh = 0;
      std::string digits{static_cast<char>(name[0]), static_cast<char>(name[1])};
      if (std::sscanf(digits.c_str(), "%2x", &hh) != 1) continue;
      Names& names = ids[NXIdTraits::MakeId(ll, static_cast<uint8_t>(hh))];
      if (name.size() == 6) {
        names.file = true;
        names.size = data.nFileSize;
      } else {
        names.sibling = true;
      }
    } while (plat::FindNextFile(find, &data));
    plat::FindClose(find);
    for (const auto& [id, names] : ids) {
      if (names.file && !names.sibling) {
        files[id] = names.size;
        continue;
      }
      const std::u16string path = messages.MessagePath(id);
      NXGU_RepairFile(path, path + u"_tmp");
      uint64_t size = 0;
      files[id] = plat::GetFileSize(path, &size) ? size : 0;
    }
  } while (messages.ids().NextLowByte(ll));
  return files;
}

// The unread and partial bytes of a stored message's header.
MessageEntryRec FlagsOf(NXMessageSet& messages, uint32_t id) {
  MessageEntryRec rec{0, id, 0, 0};
  if (std::FILE* f = plat::WFopen(messages.MessagePath(id), u"rb")) {
    unsigned char header[kHeaderBytes];
    if (std::fread(header, 1, sizeof header, f) == sizeof header) {
      rec.unread = header[16] == 1;
      rec.partial = header[18] == 1;
    }
    std::fclose(f);
  }
  return rec;
}

void DeleteMessageFile(NXMessageSet& messages, uint32_t id) {
  const std::u16string path = messages.MessagePath(id);
  for (const char16_t* suffix : {u"", u"_tmp", u"_bak"}) plat::DeleteFile(path + suffix);
  messages.RemoveDirIfEmpty(id);
}

}  // namespace

void NXStorage::TidyAtLoad(bool tableLost) {
  const uint32_t saved_error = GetCorvaneError();
  ReconcileTree();
  std::vector<uint32_t> tree;
  SetCorvaneError(CRVN_SUCCESS);
  folders_->GetAllFolderIds(&tree);
  // What cannot be read decides nothing: with a folder missing from the walk
  // or an unreadable list, files that nothing names may still be someone's.
  bool all_known = GetCorvaneError() == CRVN_SUCCESS && !tableLost;
  std::map<uint32_t, std::unique_ptr<FolderFiles>> folders;
  std::map<uint32_t, uint32_t> listed;  // message id -> the folder whose list names it first
  for (uint32_t folder : tree) {
    if (folders.count(folder)) continue;
    auto files = std::make_unique<FolderFiles>();
    const std::u16string base = folders_->FolderBasePath(folder);
    // A lost list comes back empty; the entry table's slots fill it below.
    NXMessageEntry::MakeLostListEmpty(base + u".msg");
    files->list_ok = files->list.Load(base + u".msg") == CRVN_SUCCESS;
    files->cache_ok = files->cache.Load(base + u".fdb") == CRVN_SUCCESS;
    all_known = all_known && files->list_ok;
    if (files->list_ok) {
      for (const MessageEntryRec& rec : files->list.records()) {
        if (listed.emplace(rec.id, folder).second) files->records.push_back(rec);
        else files->list_changed = true;  // named twice: the first listing stays
      }
    }
    folders.emplace(folder, std::move(files));
  }

  const std::map<uint32_t, uint64_t> files = MessageFiles(*messages_);
  std::map<uint32_t, uint32_t> slots = messages_->UsedEntries();
  auto complete = [&](uint32_t id) {
    auto it = files.find(id);
    return it != files.end() && it->second > kHeaderBytes;
  };
  std::set<uint32_t> ids;
  for (const auto& [id, folder] : listed) ids.insert(id);
  for (const auto& [id, folder] : slots) ids.insert(id);
  for (const auto& [id, size] : files) ids.insert(id);

  for (uint32_t id : ids) {
    auto slot = slots.find(id);
    const bool used = slot != slots.end();
    auto named = listed.find(id);
    if (named != listed.end()) {
      FolderFiles& owner = *folders[named->second];
      if (!complete(id)) {
        std::erase_if(owner.records, [id](const MessageEntryRec& r) { return r.id == id; });
        owner.list_changed = true;
        if (used) messages_->SetEntry(NXMessageSet::kFree, id, 0);
        DeleteMessageFile(*messages_, id);
      } else if (!used) {
        messages_->SetEntry(NXMessageSet::kAllocate, id, named->second);
      } else if (slot->second != named->second) {
        messages_->SetEntry(NXMessageSet::kMove, id, named->second);
      }
      continue;
    }
    auto home = used ? folders.find(slot->second) : folders.end();
    const bool home_known = home != folders.end() && home->second->list_ok;
    if (used && complete(id)) {
      if (home_known) {
        home->second->records.push_back(FlagsOf(*messages_, id));
        home->second->list_changed = true;
      }
      continue;  // a folder that cannot be read keeps its messages for recovery
    }
    // A file with no text is a message whose creation was cut: nothing of it
    // was ever shown. Anything else goes only when every list was read.
    if (!used && complete(id) && !all_known) continue;
    if (used) messages_->SetEntry(NXMessageSet::kFree, id, 0);
    DeleteMessageFile(*messages_, id);
  }

  for (auto& [folder, state] : folders) {
    if (state->list_changed) state->list.Replace(state->records);
    if (!state->list_ok) continue;
    // The cache must hold a record for every listed message and no other.
    std::set<uint32_t> want;
    for (const MessageEntryRec& rec : state->records) want.insert(rec.id);
    bool rebuild = !state->cache_ok || !state->cache.RecordsMatchIndex();
    if (!rebuild) {
      std::set<uint32_t> have;
      for (uint32_t id : state->cache.LiveIds()) {
        if (!want.count(id) || !have.insert(id).second) state->cache.DeleteRecord(id);
      }
      for (uint32_t id : want) rebuild = rebuild || !have.count(id);
      if (!rebuild) state->cache.Compact();
    }
    if (rebuild) folders_->RecoverMessageHeader(folder);
  }

  const uint32_t now_used = static_cast<uint32_t>(messages_->UsedEntries().size());
  const uint32_t counted = messages_->ids().GetCount();
  if (now_used != counted) messages_->ids().AddCount(static_cast<int32_t>(now_used) - static_cast<int32_t>(counted));
  SetCorvaneError(saved_error);
}
