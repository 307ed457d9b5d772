// The page that writes a decorated (HTML) mail: the compose page over the
// HTML editing control, with the decoration commands, colours from the
// palette, pictures in the body within their limits, the preview and HTML
// templates. It keeps the tool page's format state and decoration bar in
// step with the caret. UI thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "quillo/message/NXBaseComposePage.h"
#include "platform/htmledit/NXCharFormat.h"
#include "quillo/message/NXHtmlBodyCtrl.h"

class CStateDisplayDecorationBar;
class NXFormatState;

inline constexpr int kHtmlComposeBodyLimit = 10240;
inline constexpr plat::UINT kHtmlComposeMenuBar = 182;

// Commands of the HTML compose page.
inline constexpr plat::UINT ID_NX_PREVIEW = 40156;
inline constexpr plat::UINT ID_NX_BACKCOLOR = 40158;
inline constexpr plat::UINT ID_NX_SCROLLON = 40157;
inline constexpr plat::UINT ID_NX_SIZE7 = 40160;
inline constexpr plat::UINT ID_NX_SIZE3 = 40161;
inline constexpr plat::UINT ID_NX_SIZE1 = 40162;
inline constexpr plat::UINT ID_NX_BLINK = 40163;
inline constexpr plat::UINT ID_NX_BOLD = 40164;
inline constexpr plat::UINT ID_NX_ITALIC = 40165;
inline constexpr plat::UINT ID_NX_UNDERLINE = 40166;
inline constexpr plat::UINT ID_NX_STRIKEOUT = 40167;
inline constexpr plat::UINT ID_NX_TEXTCOLOR = 40168;
inline constexpr plat::UINT ID_NX_SWINGON = 40170;
inline constexpr plat::UINT ID_NX_ALIGNLEFT = 40171;
inline constexpr plat::UINT ID_NX_ALIGNCENTRE = 40172;  // paragraph attribute 3
inline constexpr plat::UINT ID_NX_ALIGNRIGHT = 40173;   // paragraph attribute 2
inline constexpr plat::UINT ID_NX_RULE = 40174;
inline constexpr plat::UINT ID_NX_INSERTPICTURE = 40175;
inline constexpr plat::UINT ID_NX_CLEARALL = 40176;
inline constexpr plat::UINT ID_NX_TEMPLATE = 40177;
inline constexpr plat::UINT ID_NX_RESETFORMAT = 40178;
inline constexpr plat::UINT ID_NX_FOCUSDECORATION = 40202;
inline constexpr plat::UINT ID_NX_SCROLLOFF = 40203;
inline constexpr plat::UINT ID_NX_SWINGOFF = 40204;

inline constexpr uint32_t kClearAllQuestion = 20195;
inline constexpr uint32_t kTemplateReplaceQuestion = 20196;

class NXHtmlComposePage : public NXBaseComposePage {
 public:
  explicit NXHtmlComposePage(NXComposeData* data);
  ~NXHtmlComposePage() override;

  plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
  plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
  plat::BOOL OnInitDialog() override;
  void LoadPopupMenu() override;
  // A draft keeps a mail too large to send: the sizes are checked when it
  // is sent, not when the window stores it.
  plat::BOOL CommitPage(plat::BOOL active, NXToolPage* toolPage) override;
  plat::BOOL StoreFields(plat::BOOL check) override;
  void FocusFromTabs() override;
  void SetDecorationBar(CStateDisplayDecorationBar* bar, NXFormatState* state) override;
  uint64_t GetPictureSize(int* count) override;
  // The document's pictures give lines of any height: the page shows the
  // whole document and scrolls it.
  int BodyDocumentHeight() override;
  void LoadBody(plat::BOOL first) override;
  void AddAttachments() override;
  void Paste() override;
  void InsertSignature() override;
  void UpdatePictogramPad(plat::CCmdUI* ui) override;
  // The mail within its limits (20178 shown when not); true while the
  // program closes, when nothing may hold the close.
  virtual plat::BOOL CheckSizes();

  NXHtmlBodyCtrl& HtmlBody() { return m_htmlBody; }
  NXFormatState* FormatState() const { return m_format; }

 protected:
  // Sends the masked fields of `format` to the selection.
  void SetCharFormat(uint32_t mask, NXCharFormat* format);
  void SetStyle(uint32_t mask, void (NXCharFormat::*set)(int));
  void UpdateDecorationBar();
  // Bytes and number of the files a list names (missing files count 0).
  static uint64_t FilesSize(const std::u16string* paths, size_t count);
  uint64_t AttachmentBytes(int* count);
  void SendFocusMove(int lost, int input);
  void FocusBodyAfterDialog();
  void OpenTypingLine(bool signature);
  void InsertPlainText(const std::u16string& text);

  void OnBlink();
  void OnStyle(plat::UINT id);
  void OnFontSize(plat::UINT id);
  void OnTextColor();
  void OnBackColor();
  void OnAlign(plat::UINT id);
  void OnParagraph(plat::UINT id);
  void OnRule();
  void OnResetFormat();
  void OnClearAll();
  void OnPreview();
  void OnInsertPicture();
  void OnTemplate();
  void OnSaveAsTemplate();
  void OnFocusDecoration();
  void OnUpdateByMask(plat::CCmdUI* ui);
  void OnUpdateFocusDecoration(plat::CCmdUI* ui);
  void OnInsertCheck(plat::NMHDR* nm, plat::LRESULT* result);
  void OnFormatReport(plat::NMHDR* nm, plat::LRESULT* result);
  plat::LRESULT OnOpeningSizeCheck(plat::WPARAM, plat::LPARAM);
  DECLARE_MESSAGE_MAP()

  // The fields and the body's HTML into the record, the sizes unchecked.
  plat::BOOL StoreFieldsAndHtml(plat::BOOL check);

  NXHtmlBodyCtrl m_htmlBody;
  NXFormatState* m_format = nullptr;
  CStateDisplayDecorationBar* m_bar = nullptr;
  int m_pictureLimitMode = 1;
  bool m_loading = false;  // insertion checks are not asked while a document loads
  std::u16string m_htmlTaken;  // the buffer StoreFields takes the HTML into
  // The send check's picture sizes by path, with the file's change count
  // when read: a size is read again only when the file may have changed.
  struct KnownSize {
    uint64_t change = 0;
    uint64_t bytes = 0;
  };
  std::map<std::u16string, KnownSize> m_pictureSizes;
};
