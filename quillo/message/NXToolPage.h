// Tool pages: the tabs of the message sheet. Each hosts one message page
// (owned) and, on the text and HTML tabs, two rows of six bitmap buttons and
// the decoration state bar. A tool page without a hosted page answers TRUE
// to every BOOL operation and ignores the others. UI thread only.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/framework/ButtonCtrls.h"
#include "platform/framework/PropertySheets.h"
#include "quillo/message/CStateDisplayDecorationBar.h"

class NXMessagePage;

// Runs a window's background erase (`erase`, its WM_ERASEBKGND default) on
// `dc` without the window rectangles of those of `children` that are
// visible: children that fill all of their client area when they paint (and
// whose frame and scroll bars are drawn with them), and are repainted with
// every invalidation of their parent over them, would cover those parts
// anyway.
plat::LRESULT EraseAroundChildren(plat::HWND parent, plat::HDC dc, const std::vector<plat::HWND>& children,
                                  const std::function<plat::LRESULT()>& erase);

inline constexpr plat::UINT kMessageToolPageTemplate = 137;
inline constexpr plat::UINT kTextPageTemplate = 124;
inline constexpr plat::UINT kHtmlPageTemplate = 125;
inline constexpr int kStateBarId = 1165;

class NXToolPage : public plat::CPropertyPage {
  DECLARE_DYNAMIC(NXToolPage)
 public:
  explicit NXToolPage(plat::UINT templateId);

  plat::BOOL OnInitDialog() override;

  // Own operations in this order, after the property page's.
  virtual plat::BOOL DestroyPageMenuBar() = 0;
  virtual plat::BOOL CommitPage(plat::BOOL /*active*/) { return plat::TRUE; }
  virtual void DeleteTempImage() {}
  virtual void ReloadContent() {}
  virtual plat::BOOL StoreFields(plat::BOOL /*check*/) { return plat::TRUE; }
  virtual plat::BOOL SaveTegakiImage() { return plat::TRUE; }
  virtual void FocusFirstField(plat::BOOL /*focus*/) {}
  virtual void SetValidateOnExchange(plat::BOOL /*validate*/) {}

  plat::BOOL HasClientSizeChanged() const;
  // Runs the tab's layout for its current size, as if it had changed.
  void LayOutAgain();
  void SetSkipNextLayout(plat::BOOL skip) { m_skipNextLayout = skip; }
  plat::BOOL GetSkipNextLayout() const { return m_skipNextLayout; }
  void SetCheckOnLeave(plat::BOOL check) { m_checkOnLeave = check; }
  plat::BOOL GetCheckOnLeave() const { return m_checkOnLeave; }

 protected:
  void StoreClientSize();

  int m_clientWidth = 0;
  int m_clientHeight = 0;
  plat::BOOL m_skipNextLayout = plat::FALSE;
  plat::BOOL m_checkOnLeave = plat::TRUE;  // leaving asks the hosted page first
};

// The tab of a text or HTML page (template 137).
class NXMessageToolPage : public NXToolPage {
 public:
  struct ButtonSpec {
    int id;
    plat::UINT up, down, focus, disabled;
  };
  static const std::array<ButtonSpec, 12> kButtons;  // row 1, then row 2

  NXMessageToolPage();
  ~NXMessageToolPage() override;

  plat::BOOL OnInitDialog() override;
  plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

  plat::BOOL DestroyPageMenuBar() override;
  plat::BOOL CommitPage(plat::BOOL active) override;
  void ReloadContent() override;
  plat::BOOL StoreFields(plat::BOOL check) override;
  void FocusFirstField(plat::BOOL focus) override;
  void SetValidateOnExchange(plat::BOOL validate) override;
  virtual plat::BOOL CheckPictureRoom() { return plat::TRUE; }
  // False for a tab that keeps its buttons hidden: they get no pictures.
  virtual bool ShowsButtons() const { return true; }

  // The width PlaceHostedPage will give the hosted page once the sheet has
  // sized this tab to its page area (the sheet's full width); 0 when the
  // next placement is skipped.
  int HostedPageWidth() const;

  NXMessagePage* HostedPage() const { return m_page.get(); }
  bool IsHtml() const { return m_html; }
  bool IsPageCreated() const { return m_created; }
  plat::CBitmapButton& Button(size_t index) { return m_buttons[index]; }
  CStateDisplayDecorationBar& StateBar() { return m_stateBar; }

 protected:
  // Only in the two-tab modes the focus goes to the sheet's tabs.
  plat::LRESULT OnFocusTabs(plat::WPARAM, plat::LPARAM);
  // Hides the buttons and the bar and places the page from the screen point
  // (0, top): at most 480 wide in portrait, 800 otherwise.
  void PlaceHostedPage(int top, bool hideButtons);

  std::unique_ptr<NXMessagePage> m_page;
  bool m_html = false;
  bool m_created = false;
  std::unique_ptr<plat::CBitmapButton[]> m_buttons;
  CStateDisplayDecorationBar m_stateBar;  // control 1165; drawn by the HTML pages
};
