// The HTML body of the compose, view and preview windows: the window object
// attached to the HTML editing control (dialog control 1070), so that the
// pages treat it like the plain body (caret, link at the caret, area
// selection, leaving by the arrow keys) while every question goes to the
// control's own messages. A read-only body scrolls on Up before the focus
// may leave it, and shows the neighbouring message on Left and Right.
// UI thread only.
#pragma once
#include <string>
#include <string_view>

#include "quillo/foundation/NXMailRichEditCtrl.h"

inline constexpr int kHtmlBodyId = 1070;

// What the link at the caret is; the message pages act on it.
enum NXLinkKind {
  kLinkNone = 0,
  kLinkMail = 1,   // "mailto:"
  kLinkWeb = 2,    // anything else
  kLinkPhone = 3,  // "tel:"
  kLinkImage = 6,  // "image:"
};

class NXHtmlBodyCtrl : public NXMailRichEditCtrl {
 public:
  NXHtmlBodyCtrl() = default;

  // The link kind of a link text (prefixes compared without case).
  static int LinkKindOf(std::u16string_view text);

  // Takes the document out of the control into *html (its buffer reused):
  // for mail (1) or for the preview (0). False, with *html unchanged or
  // empty, when the control cannot give it.
  bool GetHtml(std::u16string* html, bool forMail);

  bool GetCaretScreenRect(plat::RECT* rect) override;
  int GetLinkKind() override;
  void GetLinkText(std::u16string* text) override;
  void MoveCaretToFirstVisibleLine() override;
  void KeepCaretInView() override { MoveCaretToFirstVisibleLine(); }
  bool HasNoLink() override;
  // The current link's rectangle (client coordinates); all -1 without one.
  using NXMailRichEditCtrl::GetLinkRange;
  void GetLinkRange(plat::RECT* rect);
  bool ResetDocument() override;
  void StartMarking() override;
  void GetCaretPoint(plat::POINT* pt) override;
  // The whole document's height in pixels; 0 before the control exists.
  int DocumentHeight();
  // Rows of the control's pixels: its lines are as tall as their pictures.
  int ScrollRowCount(int rowHeight) override;
  int FirstScrollRow(int rowHeight) override;
  void ScrollRows(int rows, int rowHeight) override;

  void Begin() override;
  void End() override;
  // In a read-only body outside the area selection: the page's context menu
  // at the caret (or at the end of the control's selection).
  bool Advance() override;

  plat::BOOL PreTranslateMessage(plat::MSG* msg) override;

  void SetScrollKeys(bool on) { m_scrollKeys = on; }

 protected:
  void PreSubclassWindow() override;
  void OnKeyDown(plat::UINT vk, plat::UINT repeat, plat::UINT flags);
  // A read body takes Enter (the menu of the link at the caret) and opens
  // the menu of a link tapped down and up on.
  plat::UINT OnGetDlgCode();
  void OnLButtonDown(plat::UINT flags, plat::POINT pt);
  void OnLButtonUp(plat::UINT flags, plat::POINT pt);
  DECLARE_MESSAGE_MAP()

  // Up in a read-only body scrolls first; the focus leaves only when the
  // view did not move.
  bool m_scrollKeys = true;
  // The link the stylus went down on (client coordinates); left -1: none.
  plat::RECT m_tappedLink{-1, -1, -1, -1};
};
