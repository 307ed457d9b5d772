// The header view: a page that shows the raw header block of one stored
// message in a read-only field filling the page with a 20-pixel margin; and
// the version dialog, whose texts are all its template's. UI thread only.
#pragma once
#include <cstdint>

#include "quillo/foundation/NXComEdit.h"
#include "quillo/foundation/NXScrollPage.h"

inline constexpr plat::UINT kViewHeaderTemplate = 133;
inline constexpr int kHeaderTextId = 1143;
inline constexpr uint32_t kViewHeaderTitleMessage = 20158;
inline constexpr plat::UINT kVersionTemplate = 130;

class NXViewHeaderPage : public NXScrollPage {
 public:
  NXViewHeaderPage();

  uint32_t m_messageId = 0;  // set before the sheet runs

  plat::BOOL OnInitDialog() override;

 protected:
  void DoDataExchange(plat::CDataExchange* pDX) override;
  void OnSize(plat::UINT type, int cx, int cy);
  void OnActivate(plat::UINT state, plat::CWnd* other, plat::BOOL minimized);
  DECLARE_MESSAGE_MAP()

  NXComEdit m_headerText;
};

class NXVersionDlg : public plat::CDialog {
 public:
  // Owned by the main window, so the program counts as in front while it shows.
  explicit NXVersionDlg(plat::CWnd* owner) : plat::CDialog(kVersionTemplate, owner) {}
  plat::BOOL OnInitDialog() override;

 protected:
  void OnSize(plat::UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  void CentreChildren(int width);
};
