// The template pad: the lines of a UTF-16 template file in a list (the
// face-mark pad is this pad on "FaceMark.pad"). The selected line is sent to
// the target window as text (WM_NX_PADINPUT, wParam 2, a pointer to the
// pad's string, valid during the call) by the select key, Enter (which keeps
// the pad open), a double tap or a tap on the line already selected. OK
// closes the pad as cancelled. UI thread only.
#pragma once
#include "platform/framework/Collections.h"
#include "platform/framework/ListBoxCtrls.h"
#include "quillo/pads/CBasicPad.h"

inline constexpr plat::UINT kTemplatePadTemplate = 637;
inline constexpr int kTemplateListId = 1204;

// Enter in the list asks its dialog for OK. Its lines show pictograms as
// their pictures, as the message list does.
class CTemplateListBox : public plat::CListBox {
  DECLARE_DYNAMIC(CTemplateListBox)
 public:
  void DrawItem(plat::DRAWITEMSTRUCT* dis) override;

 protected:
  void OnKeyDown(plat::UINT key, plat::UINT repeat, plat::UINT flags);
  DECLARE_MESSAGE_MAP()
};

class CTemplateDlg : public CBasicPad {
  DECLARE_DYNAMIC(CTemplateDlg)
 public:
  explicit CTemplateDlg(plat::CWnd* parent = nullptr);

  // Reads the file's lines (before the dialog is made); false when it cannot
  // be opened. A file with no complete line gives an empty list.
  bool LoadTemplateFile(const char16_t* path);
  void SetTarget(plat::CWnd* target) { m_target = target; }
  plat::CString GetSelectedText() const { return m_selected; }
  const plat::CStringArray& lines() const { return m_lines; }
  CTemplateListBox& list() { return m_list; }

  plat::BOOL OnInitDialog() override;
  // The base placement with the list scrollable sideways to its longest line;
  // nothing until the list's item height is known.
  void PlacePad(plat::RECT* placed) override;
  plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
  // Stays open after an Enter that sent the line; otherwise cancels.
  void OnOK() override;

 protected:
  void DoDataExchange(plat::CDataExchange* pDX) override;
  void OnListDoubleTap();
  void OnListSelChange();
  void OnPadSelect();
  DECLARE_MESSAGE_MAP()

 private:
  void SendSelected();

  plat::CString m_selected;
  plat::CStringArray m_lines;
  CTemplateListBox m_list;
  int m_remembered = 0;
  plat::CWnd* m_target = nullptr;
  bool m_enter = false;
};
