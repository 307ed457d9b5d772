// The common base of the view and compose pages: the header rows (date,
// sender, To, Cc, Bcc, subject, attachments) above a body control that the
// derived page owns, loaded from the window's record, and the whole page one
// vertical scroller counted in text lines: the header scrolls off the top
// first, then the body scrolls its own lines. It also carries the commands
// every message page shares (copy, select all, area selection, phone book),
// caret following and drag scrolling, and the inline-picture bookkeeping of
// the HTML body (NXBaseMessagePageHtml.cc). UI thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/framework/Menu.h"
#include "platform/resources/Resources.h"
#include "quillo/foundation/MailFont.h"
#include "quillo/foundation/NXAddressView.h"
#include "quillo/foundation/NXAttachedFileListCtrl.h"
#include "quillo/foundation/NXFlatButton.h"
#include "quillo/foundation/NXMailRichEditCtrl.h"
#include "quillo/foundation/NXStaticLine.h"
#include "quillo/message/NXMessagePage.h"
#include "quillo/message/NXSubjectEdit.h"

class CStateDisplayDecorationBar;
class NXFormatState;

// Controls of the message page templates, top to bottom.
inline constexpr int kDateLabelId = 1118;
inline constexpr int kDateFieldId = 1119;
inline constexpr int kSenderLabelId = 1020;
inline constexpr int kSenderFieldId = 1049;
inline constexpr int kToButtonId = 1023;
inline constexpr int kToFieldId = 1071;
inline constexpr int kCcButtonId = 1012;
inline constexpr int kCcFieldId = 1046;
inline constexpr int kBccButtonId = 1011;
inline constexpr int kBccFieldId = 1045;
inline constexpr int kSubjectLineId = 1102;
inline constexpr int kSubjectLabelId = 1022;
inline constexpr int kSubjectFieldId = 1069;
inline constexpr int kAttachLineId = 1095;
inline constexpr int kAttachButtonId = 1010;
inline constexpr int kAttachListId = 1074;
inline constexpr int kBodyLineId = 1103;
inline constexpr int kBodyId = 1070;

inline constexpr plat::UINT kMessagePageAccelerators = 147;
// The soft-key bars of every message page while an area is selected: the
// selection begun, then marking.
inline constexpr plat::UINT kAreaSelectMenuBar = 176;
inline constexpr plat::UINT kAreaMarkMenuBar = 177;
inline constexpr plat::UINT ID_NX_AREASELECTMODE = 40124;
// The body's notice that it scrolled itself (WM_COMMAND code).
inline constexpr plat::UINT kBodyScrolledCode = 0x602;

// What has the focus (GetFocusKind).
enum NXFocusKind {
  kFocusNone = 0,  // nothing, or a label button
  kFocusAddress = 1,
  kFocusSubject = 2,
  kFocusSubjectArea = 3,
  kFocusAttachButton = 4,
  kFocusAttachList = 5,
  kFocusBody = 6,
  kFocusBodyArea = 7,
};

class NXBaseMessagePage : public NXMessagePage {
  DECLARE_DYNAMIC(NXBaseMessagePage)
 public:
  // `body` is a member of the derived page, bound to control 1070.
  NXBaseMessagePage(NXComposeData* data, NXMailRichEditCtrl* body, plat::UINT templateId);
  ~NXBaseMessagePage() override;

  plat::BOOL OnInitDialog() override;
  plat::BOOL PreTranslateMessage(plat::MSG* msg) override;

  // Own operations in this order; derived pages add theirs after them.
  virtual void FocusFromTabs() {}
  virtual void SetDecorationBar(CStateDisplayDecorationBar* /*bar*/, NXFormatState* /*state*/) {}
  // Bytes of the body's inline files; `count` untouched here.
  virtual uint64_t GetPictureSize(int* /*count*/) { return 0; }
  // The screen rectangle to keep visible for the focused control.
  virtual plat::BOOL GetFocusRect(plat::RECT* rect);
  // Cuts the record to the page's limits.
  virtual void EnforceLimits() = 0;
  virtual void LoadFields();
  virtual void LoadAttachments();
  virtual void LoadBody(plat::BOOL first);
  virtual void ClearFields();
  virtual void ClearAttachments();
  // The height in pixels of the body's whole document when the page shows
  // the body at that height and scrolls it with the header (pictures make
  // lines of any height); 0 for a body that scrolls its own lines.
  virtual int BodyDocumentHeight() { return 0; }

  // (Re)makes the page font at the system size and gives it to the header;
  // FALSE (error shown, fonts kept) when it cannot be made.
  plat::BOOL ApplyFonts();
  // The scrolling unit: one line of the page font.
  int LineHeight();
  // Lays the page out again even when its size did not change.
  void ForceRelayout();
  // Keeps the first `maximum` inline files that are GIF, JPEG or PNG pictures;
  // the paths of the others go to `removed`.
  void TrimInlineFiles(size_t maximum, std::vector<std::u16string>* removed = nullptr);
  // Saves the record as an HTML mail template where the user chooses.
  plat::BOOL SaveAsTemplate();
  // Cuts to `limit` characters, one earlier when that would split CR LF;
  // true when anything was cut.
  static bool CutAtCharacterLimit(std::u16string* text, size_t limit);
  // Moves a window to `y`, the page's client width and height; the next y.
  int StackWindow(int y, plat::CWnd* window);

  // Focus look-ups; null (or false) when the focus is elsewhere.
  NXAddressView* GetFocusedAddressField();
  NXFlexibleEdit* GetFocusedEditField();
  NXMailRichEditCtrl* GetFocusedBody();
  NXFlatButton* GetFocusedLabel();
  bool IsAreaSelectionActive();
  int GetFocusKind();

  // Scrolling in LineHeight lines: n > 0 towards the top of the message.
  void ScrollByLines(int n);
  // Scrolls the page so that a screen rectangle is in view; with `post` the
  // scroll is posted. True when the page had to move.
  bool EnsureVisible(const plat::RECT& rect, bool post);
  // Whole lines from the header's first row to the body's top.
  int HeaderLines();

  NXMailRichEditCtrl* Body() const { return m_body; }
  NXAddressView& SenderField() { return m_senderField; }
  NXAddressView& ToField() { return m_toField; }
  NXAddressView& CcField() { return m_ccField; }
  NXSubjectEdit& SubjectField() { return m_subjectField; }
  NXAttachedFileListCtrl& AttachmentList() { return m_attachList; }
  plat::UINT MenuBarId() const { return m_menuBarId; }

 protected:
  void DoDataExchange(plat::CDataExchange* dx) override;

  // The dialog's default WM_SIZE handling plus the scroll set-up; the
  // derived layouts call it after placing their rows.
  void UpdateScrollInfo();
  // Places a field at `y` across the page right of its label column and lets
  // it take the height it wants; the label gets the same top and height.
  // The row's bottom.
  int LayOutHeaderRow(int y, plat::CWnd* field, plat::CWnd* label);
  // The label column's width for every header row.
  void MoveSplitBoundary(int labelWidth);
  // The header's reference: the date field, or the sender field when the
  // date is hidden or empty.
  plat::CWnd* HeaderReference();
  // The body's rows of LineHeight() scrolled off the top, and of its text.
  int BodyFirstVisibleLine();
  int BodyLineCount();
  int BodyVisibleLines();
  // The body's share of the scroll range, in lines.
  int BodyRangeLines();
  // The body's top relative to the page's client top.
  int BodyTop() const;
  // The scroll position the current layout shows.
  int ScrollPositionNow();
  // The bottom of the body's last line in page coordinates; false when
  // that line lies above the body's visible rows.
  bool BodyLastLineBottom(int* bottom);
  // Moves every child of the page by `dy` pixels.
  void ScrollChildren(int dy);
  // The page's client rectangle in screen coordinates.
  plat::RECT VisibleScreenRect() const;
  // Sets, in field order, the selector of `to` active when the focus's is.
  void PassAreaSelection(plat::CWnd* to);
  // The first field that shows at least one line on screen, in the order
  // date, sender, To, Cc, subject; the body when none.
  plat::CWnd* FirstFieldOnScreen();
  bool IsOnScreen(plat::CWnd* window);

  void OnSaveToPhoneBook(plat::UINT id);
  void OnUpdateSaveToPhoneBook(plat::CCmdUI* ui);
  void OnCopy();
  void OnUpdateCopyCut(plat::CCmdUI* ui);
  void OnSelectAll();
  void OnStartMarking();
  void OnEndAreaSelection();
  void OnNothing() {}
  void OnReadSelection();
  void OnVScroll(plat::UINT code, plat::UINT pos, plat::CWnd* bar);
  void OnSize(plat::UINT type, int cx, int cy);
  void OnBodyScrolled();
  void OnActivate(plat::UINT state, plat::CWnd* other, plat::BOOL minimized);
  void OnTimer(plat::UINT_PTR id);
  plat::LRESULT OnRelayout(plat::WPARAM, plat::LPARAM);
  plat::LRESULT OnFocusNeighbour(plat::WPARAM previous, plat::LPARAM);
  plat::LRESULT OnMsgBoxState(plat::WPARAM open, plat::LPARAM);
  // The HTML body's requests (NXBaseMessagePageHtml.cc).
  void OnResolveImageSource(plat::NMHDR* nm, plat::LRESULT* result);
  void OnGiveContentId(plat::NMHDR* nm, plat::LRESULT* result);
  plat::LRESULT OnHtmlError(plat::WPARAM, plat::LPARAM);
  DECLARE_MESSAGE_MAP()

  NXFlatButton m_dateLabel;
  NXSubjectEdit m_dateField;
  NXFlatButton m_senderLabel;
  NXAddressView m_senderField;
  NXAddressButton m_toButton;
  NXAddressView m_toField;
  NXAddressButton m_ccButton;
  NXAddressView m_ccField;
  NXAddressButton m_bccButton;
  NXAddressView m_bccField;
  NXStaticLine m_subjectLine;
  NXFlatButton m_subjectLabel;
  NXSubjectEdit m_subjectField;
  NXStaticLine m_attachLine;
  NXAttachedFileButton m_attachButton;
  NXAttachedFileListCtrl m_attachList;
  NXStaticLine m_bodyLine;

  MailFont m_pageFont;
  plat::HACCEL m_accelerators = nullptr;
  NXMailRichEditCtrl* m_body;
  uint16_t m_menuBarId = 0;
  plat::BOOL m_layoutInProgress = plat::FALSE;
  int m_bodyTopAtLayout = 0;
  int m_storedWidth = 0;
  int m_storedHeight = 0;
  plat::POINT m_lastMousePoint{0, 0};
  plat::BOOL m_msgBoxOpen = plat::FALSE;
  plat::BOOL m_relayout = plat::FALSE;
  int m_settingScrollInfo = 0;  // depth of UpdateScrollInfo's SetScrollInfo
  int m_labelWidth = 0;
};
