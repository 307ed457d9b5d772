// The first tab of a picture mail's view window: the received picture on a
// read-only canvas, the sender in the address row and the subject below
// it; the mail's text is on the second tab. It carries the commands of a
// read picture mail, saving the picture among them. UI thread only.
#pragma once
#include <map>
#include <string>

#include "platform/framework/PropertySheets.h"
#include "quillo/pads/NXBasePictureCanvasPage.h"

inline constexpr plat::UINT kPictureViewMenuBar = 175;
inline constexpr plat::UINT kPictureViewPopup = 143;
inline constexpr uint32_t kViewLimitsCutNotice = 20067;

class NXPictureViewPage : public NXBasePictureCanvasPage {
 public:
  explicit NXPictureViewPage(NXComposeData* data);
  ~NXPictureViewPage() override;

  plat::BOOL OnInitDialog() override;
  plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
  plat::BOOL OnActivatePage() override;
  plat::BOOL OnDeactivatePage() override { return plat::TRUE; }
  void LoadPopupMenu() override;
  void UpdatePopupMenu(plat::CMenu* popup) override;
  void ReloadContent() override;
  void FocusFromToolButtons() override;
  void EnforceLimits() override;

 protected:
  void OnReplyOrForward(plat::UINT id);
  void OnReply();
  void OnReplyAll();
  void OnForward();
  void OnDelete();
  void OnProtect();
  void OnUpdateProtect(plat::CCmdUI* ui);
  void OnClassifyFromMail();
  void OnUpdateClassifyFromMail(plat::CCmdUI* ui);
  void OnSavePicture();
  void OnAreaSelect();
  void OnUpdateAreaSelect(plat::CCmdUI* ui);
  void OnEditAsNew();
  void OnUpdateEditAsNew(plat::CCmdUI* ui);
  void OnUpdateReply(plat::CCmdUI* ui);
  void OnUpdateReceiveRest(plat::CCmdUI* ui);
  plat::LRESULT OnShowNeighbour(plat::WPARAM, plat::LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  bool AnyFieldSelecting() const;
  uint32_t ShownFolder() const;

  std::map<std::u16string, std::u16string> m_plugins;  // never filled: no plug-ins here
};
