// The page of a picture mail: a To row, an address row and a subject row
// above the 450 x 450 drawing canvas, on a page that scrolls vertically.
// The handwritten compose page and the picture view page derive from it;
// a canvas tool page hosts it (template 134) on the window's record.
// UI thread only.
#pragma once
#include <string>
#include <vector>

#include "platform/framework/Collections.h"
#include "platform/framework/String.h"
#include "quillo/foundation/MailFont.h"
#include "quillo/foundation/NXFlatButton.h"
#include "quillo/foundation/NXStaticLine.h"
#include "quillo/message/NXMessagePage.h"
#include "quillo/pads/TegakiPaintCtrl.h"
#include "quillo/pads/NXTegakiFields.h"

class CStateDisplayTegakiBar;
class NXTegakiPenState;

inline constexpr plat::UINT kCanvasPageTemplate = 134;
inline constexpr int kCanvasPageToField = 1144;
inline constexpr int kCanvasPageCanvas = 1145;
inline constexpr int kCanvasPageToButton = 1146;
inline constexpr int kCanvasPageSubjectLabel = 1147;
inline constexpr int kCanvasPageSubjectField = 1148;
inline constexpr int kCanvasPageLine1 = 1149;
inline constexpr int kCanvasPageLine2 = 1150;
inline constexpr int kCanvasPageAddressLabel = 1157;
inline constexpr int kCanvasPageAddressField = 1158;

// The canvas square on the page: x 13 in portrait, 73 in landscape.
inline constexpr int kCanvasLeftPortrait = 13;
inline constexpr int kCanvasLeftLandscape = 73;
inline constexpr int kCanvasTop = 83;
inline constexpr int kCanvasSide = 454;
inline constexpr int kCanvasScrollMax = 495;
inline constexpr int kCanvasScrollLine = 50;

// Substitute pictures of a picture mail without its picture.
inline constexpr plat::UINT kCanvasPartialBitmap = 307;
inline constexpr plat::UINT kCanvasNoPictureBitmap = 308;

// What a canvas page shows above the subject: a mail being written the To
// row, one being read the address row (the other row is hidden); the page's
// menu bar, back after area selection, and the context menus of the shown
// address field and of the subject field.
struct CanvasPageLook {
  bool toRow;
  plat::UINT menuBar;
  plat::UINT rowPopup;
  plat::UINT subjectPopup;
};

class NXBasePictureCanvasPage : public NXMessagePage {
  DECLARE_DYNAMIC(NXBasePictureCanvasPage)
 public:
  NXBasePictureCanvasPage(NXComposeData* data, const CanvasPageLook& look);
  ~NXBasePictureCanvasPage() override;

  // Own operations, after the message page's.
  virtual void SetPenStateDisplay(CStateDisplayTegakiBar* /*bar*/, NXTegakiPenState* /*pen*/) {}
  virtual void DeleteTempImage() {}
  virtual void FocusFromToolButtons() {}
  virtual void ApplyFonts();
  virtual void EnforceLimits() = 0;
  virtual void LoadFields();
  virtual plat::BOOL GetFocusRect(plat::RECT* rect);

  void FocusAddressView();
  void FocusToButton();
  NXTegakiAddressView* GetAddressView() { return &m_addressField; }
  NXTegakiSubjectEdit* GetSubjectEdit() { return &m_subjectField; }
  TegakiPaintCtrl* Canvas() { return &m_canvas; }

  // The sheet's switch to text: the canvas's picture leaves the record.
  void RemoveTegakiImage();
  // A handwritten mail from the command line: its first attachment becomes
  // the canvas's picture.
  void TakeAttachmentAsTegakiImage();
  // The first handwritten image, else the substitute picture.
  void LoadTegakiImage();

  bool HasScrollRange() const;
  bool IsScrolledToEnd() const;
  void ScrollToTop();

  // Cuts s to n characters; a CR LF pair is never split.
  static bool TruncateText(std::u16string* s, size_t n);
  static bool TruncateStringArray(std::vector<std::u16string>* a, size_t n);

  plat::BOOL OnInitDialog() override;
  plat::BOOL OnCmdMsg(plat::UINT id, int code, void* extra, plat::AFX_CMDHANDLERINFO* info) override;
  plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
  void DoDataExchange(plat::CDataExchange* dx) override;

  uint32_t StateWord(int i) const { return m_stateWords[i]; }

 protected:
  int LayOutHeaderRow(int y, plat::CWnd* field, plat::CWnd* label);
  // The control's text (or `shown`) in its font.
  plat::RECT MeasureControlText(plat::CWnd* control, const char16_t* shown = nullptr);
  int GetLineHeight();
  // The field with the focus (the address rows count their labels); null
  // when the focus is elsewhere.
  NXFlexibleEdit* FocusedField() const;
  NXAddressView* FocusedAddressField() const;
  // Area selection of a field that has just ended goes on in the focused one.
  bool PassAreaSelectionToFocus(plat::HWND reporter);
  bool IsPortrait() const;

  // The rows from the top: the shown address row, a line, the subject row,
  // a line; then the scroll range and the canvas.
  void OnSize(plat::UINT type, int cx, int cy);
  // A line around the canvas: white on the white page it shows where the
  // drawing ends, also when the page shows only part of it.
  void OnPaint();
  void OnContextMenu(plat::CWnd* wnd, plat::POINT pt);
  plat::LRESULT OnAreaSelectMessage(plat::WPARAM wParam, plat::LPARAM lParam);
  void OnVScroll(plat::UINT code, plat::UINT pos, plat::CWnd* bar);
  void OnActivate(plat::UINT state, plat::CWnd* other, plat::BOOL minimized);
  void OnCopy();
  void OnUpdateCopy(plat::CCmdUI* ui);
  void OnStartMarking();
  void OnEndMarking();
  void OnLinkAction1();
  void OnLinkAction2();
  void OnUpdateLinkAction(plat::CCmdUI* ui);
  DECLARE_MESSAGE_MAP()

  const CanvasPageLook m_look;
  MailFont m_font;
  NXAddressButton m_toButton;
  NXFlatButton m_addressLabel;
  NXTegakiAddressView m_toField;
  NXTegakiAddressView m_addressField;
  NXStaticLine m_line1;
  NXFlatButton m_subjectLabel;
  NXTegakiSubjectEdit m_subjectField;
  NXStaticLine m_line2;
  TegakiPaintCtrl m_canvas;

  plat::RECT m_canvasRect{kCanvasLeftPortrait, kCanvasTop, kCanvasLeftPortrait + kCanvasSide,
                          kCanvasTop + kCanvasSide};
  uint32_t m_stateWords[2] = {0, 0};
  int m_clientWidth = 0;
  int m_clientHeight = 0;
  int m_labelWidth = 0;  // the label column left of the fields

 private:
  plat::CWnd* ShownRowField() { return m_look.toRow ? static_cast<plat::CWnd*>(&m_toField) : &m_addressField; }
  plat::CWnd* ShownRowLabel() { return m_look.toRow ? static_cast<plat::CWnd*>(&m_toButton) : &m_addressLabel; }
  bool SelectedAddress(std::u16string* address) const;
  void LinkAction(bool newContact);
};
