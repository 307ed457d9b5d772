// Asks by how many degrees a picture is to be turned clockwise: 90, 270, 180
// or 0 (checked at the start). Each control is as high as its word-wrapped
// text needs. Ends with 1 on the confirm button. UI thread only.
#pragma once
#include "platform/framework/ButtonCtrls.h"
#include "quillo/foundation/NXUnFullScreenDlg.h"

inline constexpr plat::UINT kImageRotationTemplate = 135;
inline constexpr int kRotationPromptId = 20184;
inline constexpr int kRotate90Id = 1152;
inline constexpr int kRotate270Id = 1153;
inline constexpr int kRotate180Id = 1154;
inline constexpr int kRotate0Id = 1155;
inline constexpr int kRotationConfirmId = 1156;

class NXSetImageRotationDlg : public NXUnFullScreenDlg {
  DECLARE_DYNAMIC(NXSetImageRotationDlg)
 public:
  explicit NXSetImageRotationDlg(plat::CWnd* parent = nullptr);

  float m_angle = 0.0f;

  plat::BOOL OnInitDialog() override;

 protected:
  void DoDataExchange(plat::CDataExchange* pDX) override;
  void OnConfirm();
  DECLARE_MESSAGE_MAP()

 private:
  void Layout();
  plat::CStatic m_prompt;
};
