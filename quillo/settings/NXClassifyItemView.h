// The read-only view of one classification rule under the rule list: its
// target, folder (grey when the folder is gone), header and keyword. It
// scrolls when the keyword outgrows it. UI thread only.
#pragma once
#include <string>

#include "platform/framework/Wnd.h"
#include "quillo/foundation/NXFlexibleEdit.h"
#include "quillo/foundation/NXStaticLine.h"

class NXClassifyItemView : public plat::CWnd {
 public:
  NXClassifyItemView();
  ~NXClassifyItemView() override;

  // Registers the window class once and makes the view with its children.
  plat::BOOL Create(plat::DWORD style, const plat::RECT& rect, plat::CWnd* parent, plat::UINT id);
  void SetItem(const std::u16string& target, const std::u16string& folder, const std::u16string& header,
               const std::u16string& keyword);
  void SetFolderGrey(bool grey);

  // For tests and the page: what is shown.
  std::u16string targetText() const;
  std::u16string folderText() const;
  std::u16string headerText() const;
  std::u16string keywordText() const;
  bool folderGrey() const { return m_folderGrey; }

 protected:
  void OnSize(plat::UINT type, int cx, int cy);
  void OnVScroll(plat::UINT code, plat::UINT pos, plat::CWnd* scrollBar);
  plat::HBRUSH OnCtlColor(plat::CDC* dc, plat::CWnd* wnd, plat::UINT ctlColor);
  DECLARE_MESSAGE_MAP()

 private:
  void Layout();

  NXStaticLine m_folderLine;
  NXFlexibleEdit m_keywordEdit;
  plat::HWND m_labels = nullptr;
  plat::HWND m_target = nullptr;
  plat::HWND m_header = nullptr;
  int m_scrollOffset = 0;
  int m_lineHeight = 0;
  // The texts last set: the page shows its rule again at every size, mostly unchanged.
  std::u16string m_shown[4];
  bool m_shownSet = false;
  bool m_folderGrey = false;
};
