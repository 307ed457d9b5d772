// Shows the HTML document of a compose record full-window, read through the
// HTML body: the compose page's preview, and the template dialog's look at a
// template before it is taken (template mode: the soft keys take or refuse
// it). The record stays the caller's. UI thread only; modal.
#pragma once
#include <cstdint>

#include "platform/framework/Dialog.h"
#include "quillo/message/NXHtmlBodyCtrl.h"

struct NXComposeData;

inline constexpr plat::UINT kHtmlPreviewTemplate = 139;
inline constexpr plat::UINT kPreviewMenuBar = 148;
inline constexpr plat::UINT kTemplatePreviewMenuBar = 142;

class NXHtmlPreviewDlg : public plat::CDialog {
  DECLARE_DYNAMIC(NXHtmlPreviewDlg)
 public:
  explicit NXHtmlPreviewDlg(plat::CWnd* parent = nullptr);
  ~NXHtmlPreviewDlg() override;

  // REQUIRES: `record` outlives the dialog's run.
  void SetRecord(NXComposeData* record) { m_record = record; }
  void SetTemplateMode(bool on) { m_templateMode = on; }
  // The bytes of the document's pictures, as the control counted them.
  uint64_t PictureTotal() const { return m_pictureTotal; }

  plat::BOOL OnInitDialog() override;

 protected:
  plat::BOOL OnNotify(plat::WPARAM wParam, plat::LPARAM lParam, plat::LRESULT* result) override;
  void OnSize(plat::UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

  NXHtmlBodyCtrl m_body;
  NXComposeData* m_record = nullptr;
  bool m_templateMode = false;
  uint64_t m_pictureTotal = 0;
  plat::HWND m_menuBar = nullptr;
};
