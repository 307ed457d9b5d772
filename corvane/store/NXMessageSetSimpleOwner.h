// A minimal owner of a message set for tests and the benchmark: one message
// list and one header cache per folder id, in the folder tree's layout
// (<store>\TREE\LL\HH.msg and .fdb), with a message's creation and removal
// done the way a folder does them. It stands in for the folder set, which
// implements NXMessageSetOwner in the library. Not thread-safe.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXMessageEntry.h"
#include "corvane/store/NXMessageHeader.h"
#include "corvane/store/NXMessageSet.h"
#include "corvane/store/NXMessageSetOwner.h"
#include "platform/files/Files.h"

class NXMessageSetSimpleOwner : public NXMessageSetOwner {
 public:
  struct Folder {
    NXMessageEntry list;
    NXMessageHeader cache;
  };

  explicit NXMessageSetSimpleOwner(std::u16string storeDir) : tree_(std::move(storeDir) + u"\\TREE") {}

  // Makes a folder's empty list and empty cache index (as a new folder has).
  bool CreateFolderFiles(uint32_t folderId) {
    plat::CreateDirectory(tree_);
    plat::CreateDirectory(Dir(folderId));
    std::FILE* list = plat::WFopen(Base(folderId) + u".msg", u"wb");
    std::FILE* cache = plat::WFopen(Base(folderId) + u".fdb", u"wb");
    bool ok = list && cache;
    const std::string index(NXMessageHeader::kIndexBytes, '\xFF');
    if (cache) ok = std::fwrite(index.data(), 1, index.size(), cache) == index.size() && ok;
    if (list) ok = std::fclose(list) == 0 && ok;
    if (cache) ok = std::fclose(cache) == 0 && ok;
    return ok;
  }

  // The folder's files, loaded on first use; null when they do not load.
  Folder* Get(uint32_t folderId) {
    auto it = folders_.find(folderId);
    if (it != folders_.end()) return it->second.get();
    auto folder = std::make_unique<Folder>();
    uint32_t r = folder->list.Load(Base(folderId) + u".msg");
    if (r == CRVN_SUCCESS) r = folder->cache.Load(Base(folderId) + u".fdb");
    if (r != CRVN_SUCCESS) {
      SetCorvaneError(r);
      return nullptr;
    }
    return folders_.emplace(folderId, std::move(folder)).first->second.get();
  }
  void Forget() { folders_.clear(); }

  // A new message in the folder: room and compaction, the file and its
  // entry, the list record, an empty header-cache record.
  bool CreateMessageIn(NXMessageSet& set, uint32_t folderId, uint32_t size, uint32_t* id) {
    Folder* f = Get(folderId);
    if (!f) return false;
    if (f->list.Count() >= NXMessageHeader::kSlots) {
      SetCorvaneError(CRVN_ERR_STG_FOLDER_TOO_MANY_MESSAGES);
      return false;
    }
    if (!f->cache.CompactForNew(size) || !set.CreateMessage(id, folderId)) return false;
    uint32_t r = f->list.Add(MessageEntryRec{0, *id, 0, 0});
    if (r != CRVN_SUCCESS) {
      SetCorvaneError(r);
      return false;
    }
    NXFolderMsgHeader rec{};
    rec.messageId = *id;
    if (!f->cache.AppendRecord(rec)) {
      f->list.Remove(*id);
      return false;
    }
    return true;
  }

  // Removes messages of the folder as a folder does: list, files, cache.
  bool RemoveMessagesIn(NXMessageSet& set, uint32_t folderId, const std::vector<uint32_t>& ids) {
    Folder* f = Get(folderId);
    if (!f) return false;
    uint32_t r = f->list.RemoveMany(ids);
    if (r != CRVN_SUCCESS) {
      SetCorvaneError(r);
      return false;
    }
    if (!set.RemoveMessages(ids, &f->cache)) return false;
    return f->cache.Compact();
  }

  // Moves messages between folders as a folder does: both lists once, then
  // each message's entry and header record, then the source cache compacted.
  bool MoveMessagesIn(NXMessageSet& set, uint32_t from, uint32_t to, const std::vector<uint32_t>& ids) {
    Folder* src = Get(from);
    Folder* dst = Get(to);
    if (!src || !dst) return false;
    std::vector<MessageEntryRec> recs;
    src->list.GetEntries(ids, &recs);
    uint32_t r = src->list.RemoveMany(ids);
    if (r == CRVN_SUCCESS) r = dst->list.AddMany(recs);
    if (r != CRVN_SUCCESS) {
      SetCorvaneError(r);
      return false;
    }
    if (!set.MoveEntries(ids, to)) return false;
    for (uint32_t id : ids) {
      NXFolderMsgHeader rec{};
      rec.messageId = id;
      if (!src->cache.ReadRecord(&rec) || !dst->cache.AppendRecord(rec)) return false;
    }
    for (uint32_t id : ids) src->cache.DeleteRecord(id);
    return src->cache.Compact();
  }

  bool SetMessageFlagsIn(uint32_t folderId, uint32_t messageId, uint8_t unread, uint8_t partial) override {
    Folder* f = Get(folderId);
    if (!f) return false;
    uint32_t r = f->list.SetFlags(messageId, MessageEntryRec{3, messageId, unread, partial});
    if (r != CRVN_SUCCESS) SetCorvaneError(r);
    return r == CRVN_SUCCESS;
  }
  bool WriteMessageHeaderIn(uint32_t folderId, const NXFolderMsgHeader& record) override {
    Folder* f = Get(folderId);
    return f && f->cache.WriteRecord(record);
  }
  bool ReadMessageHeaderIn(uint32_t folderId, NXFolderMsgHeader* record) override {
    Folder* f = Get(folderId);
    return f && f->cache.ReadRecord(record);
  }

  std::u16string Dir(uint32_t folderId) const { return tree_ + u"\\" + Hex2(folderId); }
  std::u16string Base(uint32_t folderId) const { return Dir(folderId) + u"\\" + Hex2(folderId >> 8); }

 private:
  static std::u16string Hex2(uint32_t v) {
    static const char16_t digits[] = u"0123456789ABCDEF";
    return {digits[(v >> 4) & 0xF], digits[v & 0xF]};
  }

  std::u16string tree_;
  std::map<uint32_t, std::unique_ptr<Folder>> folders_;
};
