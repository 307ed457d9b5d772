// The page that shows a received or stored HTML mail: the view page over
// the HTML editing control, read-only. Inline files that are not GIF, JPEG
// or PNG pictures are shown as attachments instead; the page also opens the
// mail in the browser, saves it as a template and starts a new mail to an
// address or link of it. UI thread only.
#pragma once
#include <cstdint>
#include <string>

#include "quillo/message/NXHtmlBodyCtrl.h"
#include "quillo/message/NXViewMessagePage.h"

inline constexpr plat::UINT kHtmlViewMenu = 174;
inline constexpr size_t kHtmlViewBodyLimit = 102400;

inline constexpr uint32_t kTooManyFilesNotice = 20067;
inline constexpr uint32_t kNoAttachmentsToRemove = 20204;
inline constexpr uint32_t kPicturesAsAttachmentsNotice = 20210;

inline constexpr char16_t kTempSuffixBrowser[] = u"_Browser";

class NXHtmlViewPage : public NXViewMessagePage {
 public:
  explicit NXHtmlViewPage(NXComposeData* data);
  ~NXHtmlViewPage() override;

  plat::BOOL OnInitDialog() override;
  void ReloadContent() override;
  uint64_t GetPictureSize(int* count) override;
  void LoadBody(plat::BOOL first) override;
  plat::BOOL ShowMessage(uint32_t messageId) override;
  void RemoveAttachments() override;

  // Writes the mail as the view shows it, with its pictures beside it, into
  // the browser folder and opens it there: a copy that runs and fetches
  // nothing. The written file's path, empty when nothing was written.
  std::u16string OpenInBrowser();

  NXHtmlBodyCtrl& HtmlBody() { return m_htmlBody; }
  size_t ShownAttachments() const { return m_shownAttachments; }

 protected:
  // Inline files the control cannot show become attachments (at most 256).
  void PrepareRecord();
  void LoadDocument();
  // The control lays the document out at its width as it loads: it gets the
  // width the tab's placement of this page will give it, so that the first
  // layout does not lay the document out again.
  void GiveBodyItsPlacedWidth();

  // The body grew (its rows of the scrolling unit): the page's scroll range
  // follows.
  void OnBodyChange();
  void OnHtmlBodyScrolled();
  plat::LRESULT OnHtmlFieldEdge(plat::WPARAM code, plat::LPARAM target);
  void OnEditAsNew();
  void OnOpenInBrowser() { OpenInBrowser(); }
  void OnSaveAsTemplate();
  void OnUpdateCopy(plat::CCmdUI* ui);
  void OnActivate(plat::UINT state, plat::CWnd* other, plat::BOOL minimized);
  plat::BOOL OnEraseBkgnd(plat::CDC* dc);
  plat::LRESULT OnNotice(plat::WPARAM, plat::LPARAM kind);
  plat::LRESULT OnItemCleared(plat::WPARAM, plat::LPARAM index);
  DECLARE_MESSAGE_MAP()

  NXHtmlBodyCtrl m_htmlBody;
  int m_lastLineCount = 0;
  size_t m_shownAttachments = 0;
};
