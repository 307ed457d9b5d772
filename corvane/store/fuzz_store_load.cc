// libFuzzer entry: a store whose one file (chosen by the first byte) was
// damaged or cut, loaded and walked as the program shows it: folders,
// message lists (repaired as the program repairs them), header caches and
// the stored messages. The input never crashes, hangs or leaks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/NXStorageSet.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"

namespace {

namespace fs = std::filesystem;
using Folder = std::unique_ptr<NXFolderInterface>;
using Files = std::vector<std::pair<fs::path, std::string>>;

// Creates this process's own empty directory once and makes it the device root. Until that has
// happened, the device path "\S" does not lead to the files that Restore() writes.
const fs::path& Root() {
  static const fs::path root = [] {
    const fs::path dir = fs::temp_directory_path() / ("fuzz_store_load." + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    plat::test::SetDeviceRoot(dir.string());
    return dir;
  }();
  return root;
}

// OpenStore() gives a raw pointer, which is handed to the interface object; a null result tells
// the caller that the store would not open.
std::unique_ptr<NXStorageInterface> Open() {
  NXStorage* s = NXStorageSet::Instance().OpenStore(u"\\S");
  return s ? std::make_unique<NXStorageInterface>(s) : nullptr;
}

// A store of two trays and a subfolder holding a few messages, as files.
Files MakeTemplate() {
  // Root() runs here, ahead of the platform calls on the next line, which need the device root.
  // The directory is made before the store in it.
  const fs::path store = Root() / "S";
  if (!plat::CreateDirectory(u"\\S") || !NXStorageSet::CreateStore(u"\\S")) std::abort();
  {
    // The scope ends the use of the store before its files are collected.
    auto storage = Open();
    Folder root(storage ? storage->OpenRootFolder() : nullptr);
    uint32_t inbox = 0, sent = 0, sub = 0;
    if (!root || !root->CreateFolder(u"受信箱", &inbox) || !root->CreateFolder(u"送信済み", &sent)) std::abort();
    Folder in(storage->OpenFolder(inbox));
    if (!in || !in->CreateFolder(u"仕事", &sub)) std::abort();
    // The inbox gets two messages and the subfolder one; the sent tray stays empty, so the walk
    // also meets a folder without messages.
    for (uint32_t folderId : {inbox, inbox, sub}) {
      Folder f(storage->OpenFolder(folderId));
      uint32_t id = 0xFFFFFFFF;
      if (!f || !f->CreateMessage(&id)) std::abort();
      std::unique_ptr<NXMessageInterface> m(f->OpenMessage(id));
      if (!m || !m->Write("From: a@example.jp\r\nSubject: =?ISO-2022-JP?B?GyRCN29MPhsoQg==?=\r\n"
                          "Date: Mon, 3 Nov 2008 09:15:00 +0900\r\n\r\nbody\r\n"))
        std::abort();
    }
  }
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(store)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files.emplace_back(fs::relative(entry.path(), store), std::string(std::istreambuf_iterator<char>(in), {}));
  }
  std::sort(files.begin(), files.end());  // the first byte picks the same file on any machine
  return files;
}

// Deletes and rewrites the store so that nothing from the previous input, repairs included,
// carries over. The file at index damaged gets data instead of its template bytes.
void Restore(const Files& files, size_t damaged, const uint8_t* data, size_t size) {
  const fs::path store = Root() / "S";
  fs::remove_all(store);
  for (size_t i = 0; i < files.size(); ++i) {
    fs::create_directories((store / files[i].first).parent_path());
    std::ofstream out(store / files[i].first, std::ios::binary);
    if (i == damaged)
      out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    else
      out.write(files[i].second.data(), static_cast<std::streamsize>(files[i].second.size()));
  }
}

// folder lists the children and gives their attributes, storage opens them. Results are mostly
// ignored, as the calls only have to return; the depth limit stops a folder list that loops back
// on itself.
void Walk(NXStorageInterface& storage, NXFolderInterface& folder, int depth) {
  std::vector<uint32_t> ids;
  if (depth > 8 || !folder.GetFolderIds(&ids)) return;
  for (uint32_t folderId : ids) {
    Folder f(storage.OpenFolder(folderId));
    if (!f) continue;
    NXFolderInterface::FolderAttributes attributes;
    folder.ReadFolderAttributes(folderId, &attributes);
    f->GetUnreadCount();
    std::vector<uint32_t> messages;
    // Repair is tried only for errors that CheckWantRecoverEntry() accepts, and the list is read a
    // second time only if the repair succeeds.
    if (!f->GetMessageIds(&messages) && NXStorageInterface::CheckWantRecoverEntry(f->GetErrorInfo()) &&
        storage.RecoverMessageEntry(folderId)) {
      messages.clear();
      f->GetMessageIds(&messages);
    }
    std::vector<NXFolderInterface::FolderMsgHeader> headers(messages.size());
    // An empty vector has no slot to pass, so the call is skipped.
    if (!messages.empty()) f->LoadMessageHeader(headers.data(), static_cast<uint32_t>(messages.size()));
    for (uint32_t id : messages) {
      std::unique_ptr<NXMessageInterface> m(storage.OpenMessage(id));
      std::string text;
      if (m) m->Read(&text);
    }
    Walk(storage, *f, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Files files = MakeTemplate();
  if (size < 1 || size > 64 * 1024) return 0;
  // data[0] needs the size check above. A one-byte input makes size - 1 equal 0 and so tests an
  // empty file.
  Restore(files, data[0] % files.size(), data + 1, size - 1);
  auto storage = Open();
  // Refusing a damaged store counts as a good result.
  if (!storage) return 0;
  Folder root(storage->OpenRootFolder());
  if (root) Walk(*storage, *root, 0);
  return 0;
}
