// The tree of the current account's mail folders: the five special folders
// at the top, user folders one level below the inbox and the sent folder.
// Each item's data is its folder id and its picture shows the folder's kind;
// a tap on a top-level folder opens or closes it. Derived trees decorate the
// items (PrepareItem) and refresh them (UpdateFolder). UI thread only.
#pragma once
#include <string>

#include "platform/framework/ListCtrls.h"

struct NXFolderInfo;

// Picture of a folder kind in the folder bitmap.
int FolderImageForKind(uint32_t kind);

class NXFolderTreeCtrl : public plat::CTreeCtrl {
 public:
  NXFolderTreeCtrl() = default;

  virtual void CreateImageList();
  // Selects the item of the folder; false (the root selected) when none has it.
  virtual bool SelectFolder(uint32_t folderId);
  // Called just before each insertion: a derived tree may change the text,
  // state or position.
  virtual void PrepareItem(plat::TVINSERTSTRUCTW* insert, const NXFolderInfo* info);
  // Refreshes the folder's item; false when the folder cannot be read.
  virtual bool UpdateFolder(uint32_t folderId);

  // Null for a null record.
  plat::HTREEITEM InsertFolder(const NXFolderInfo* info, plat::HTREEITEM parent);
  plat::HTREEITEM FindTopLevelItem(uint32_t folderId) const;
  plat::HTREEITEM FindChildItem(uint32_t folderId, plat::HTREEITEM parent) const;
  // Kind 5: the inbox item, kind 6: the sent item; null otherwise.
  plat::HTREEITEM FindSubfolderParent(uint32_t kind) const;
  bool GetSelectedFolderId(uint32_t* id) const;
  void GetSelectedFolderName(std::u16string* name) const;
  bool GetSelectedFolderKind(uint32_t* kind) const;
  bool IsSelectedTopLevelFolder() const;
  void EnsureSelectionVisible();

  plat::BOOL PreCreateWindow(plat::CREATESTRUCTW& cs) override;
  // The window layer's tree is made before this object sees its messages:
  // the picture list is set up here.
  void PreSubclassWindow() override;

 protected:
  void OnLButtonDown(plat::UINT flags, plat::POINT pt);
  DECLARE_MESSAGE_MAP()

  plat::CImageList images_;
};
