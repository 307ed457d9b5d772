// The program's own modal message box: a caption, a text of a few lines
// sized by character columns, a 64 x 64 picture, and no buttons (the
// caption's OK), Yes/No or Yes/No/Cancel, answered with the soft keys as
// well (OK, or the first two buttons). With a time-out (100 ms units, on
// the shared clock) it ends itself as OK. UI thread only.
#pragma once
#include <string>

#include "platform/framework/Dialog.h"

class LMessageBox : public plat::CDialog {
 public:
  LMessageBox(std::u16string caption, std::u16string text, plat::UINT style, plat::UINT timeout, plat::CWnd* parent,
              std::u16string yes = {}, std::u16string no = {}, std::u16string cancel = {});

  plat::BOOL OnInitDialog() override;
  void OnOK() override;

  // Columns of the text: two printable ASCII characters share one; a full
  // line (18 columns for three buttons, else 14) wraps.
  struct Measure {
    int lines;
    int widest;
  };
  static Measure MeasureText(const std::u16string& text, int kind);

  int kind() const { return m_kind; }
  int width() const { return m_width; }
  int height() const { return m_height; }

 protected:
  void Layout();
  void SizeDialog();
  // Width, height and the shift for the current columns; gives x.
  int SizeForColumns();
  // Moves (and if need be shrinks) the box into the screen.
  void KeepOnScreen();
  void PlaceText();
  void PlaceButtons();
  void CreateAnswerKeys();
  void DrawIcon(plat::CDC& dc);

  void OnTimer(plat::UINT_PTR id);
  void OnSettingChange(plat::UINT flags, const char16_t* section);
  void OnPaint();
  plat::HBRUSH OnCtlColor(plat::CDC* dc, plat::CWnd* wnd, plat::UINT ctlColor);
  void OnYes();
  void OnNo();
  void OnCancelButton();
  DECLARE_MESSAGE_MAP()

 private:
  void EndByButton(int result);

  std::u16string m_caption;
  std::u16string m_text;
  plat::UINT m_style;
  plat::UINT m_timeout;
  plat::UINT m_icon = plat::MB_ICONINFORMATION;  // MB_ICON* of the style
  int m_kind = 1;
  int m_width = 0;
  int m_height = 0;
  int m_textShift = 0;
  int m_extraHeight = 0;
  int m_lineCount = 1;
  int m_widest = 0;
  std::u16string m_yes;
  std::u16string m_no;
  std::u16string m_cancel;
};
