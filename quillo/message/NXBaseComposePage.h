// The common part of the text and HTML compose pages: the header rows in
// edit mode with their limits and checks, the address, attachment,
// clipboard, signature and quotation commands, the input pads and sending.
// A close of the program reaching the page only asks the sheet to finish
// (the sheet stores the draft once). UI thread only.
#pragma once
#include <cstdint>
#include <string>

#include "quillo/message/ComposeRules.h"
#include "quillo/message/NXBaseMessagePage.h"
#include "quillo/message/OpenWindowFlags.h"

// Commands of the compose pages.
inline constexpr plat::UINT ID_NX_INSERTSIGNATURE = 40071;
inline constexpr plat::UINT ID_NX_ADDRESSMENU = 40087;  // an empty handler
inline constexpr plat::UINT ID_NX_REMOVEATTACHMENT = 40089;
inline constexpr plat::UINT ID_NX_DELETECHAR = 40092;
inline constexpr plat::UINT ID_NX_INSERTQUOTE = 40138;
inline constexpr plat::UINT ID_NX_PICTOGRAMPAD = 40143;
inline constexpr plat::UINT ID_NX_REPLACEADDRESS = 40152;
inline constexpr plat::UINT ID_NX_WEBPICTOGRAMPAD = 40199;
inline constexpr plat::UINT ID_NX_FACEMARKPAD = 40205;

// Menus of the compose pages.
inline constexpr plat::UINT kTextComposePopupMenu = 160;
inline constexpr plat::UINT kHtmlComposePopupMenu = 161;
inline constexpr plat::UINT kBodyContextMenu = 162;
inline constexpr plat::UINT kRowButtonContextMenu = 156;
inline constexpr plat::UINT kAttachListContextMenu = 155;
inline constexpr plat::UINT kAddressContextMenu = 180;

class NXBaseComposePage : public NXBaseMessagePage {
 public:
  NXBaseComposePage(NXComposeData* data, NXMailRichEditCtrl* body, plat::UINT templateId);
  ~NXBaseComposePage() override;

  plat::BOOL OnInitDialog() override;

  plat::BOOL OnActivatePage() override;
  // The fields go to the record (unchecked) when the tab is left, so that a
  // handwritten mail's other tab takes up what was typed here.
  plat::BOOL OnDeactivatePage() override;
  void LoadPopupMenu() override;
  void UpdatePopupMenu(plat::CMenu* popup) override;
  plat::BOOL CommitPage(plat::BOOL active, NXToolPage* toolPage) override;
  plat::BOOL StoreFields(plat::BOOL check) override;
  void FocusFirstField(plat::BOOL focus) override;
  // Where the window opens for typing: the body of a reply (its addresses
  // are filled; the caret on the empty line above the quote), else the To
  // field.
  plat::HWND StartFocusWindow();
  // The To (0), Cc (1) or Bcc (2) field focused and scrolled into view.
  void ShowAddressField(int index);
  void SetValidateOnExchange(plat::BOOL validate) override { m_checkFields = validate; }
  void FocusFromTabs() override;
  plat::BOOL GetFocusRect(plat::RECT* rect) override;
  void EnforceLimits() override;

  // Own operations in this order; the HTML page adds its own after them.
  virtual void AddAttachments();
  // Into the focused address field; the concrete pages paste into the body.
  virtual void Paste();
  virtual void InsertSignature() {}
  virtual void UpdatePictogramPad(plat::CCmdUI* ui);

  int BodyLimit() const { return m_bodyLimit; }
  const NXComposeSizeLimit& SizeLimit() const { return m_sizeLimit; }
  bool PadTargetIsBody() const { return m_padTarget != 0; }

 protected:
  void DoDataExchange(plat::CDataExchange* dx) override;
  plat::LRESULT DefWindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

  // The address fields in order To, Cc, Bcc.
  NXAddressView* AddressField(int index);
  NXAddressButton* AddressButton(int index);
  // The body's text replaced by `text`, the selection kept; re-laid out.
  void ReplaceBodyText(const std::u16string& text);
  std::u16string BodyText();
  // The body's text into *text, keeping its buffer.
  void ReadBodyText(std::u16string* text);
  // The address field's check as on focus loss: a failure becomes the
  // pending warning shown by WM_NX_FIELDWARNING.
  void CheckFieldLater(NXAddressView* field);
  // The header rows stacked from the top (the sender row stays hidden), the
  // body below them.
  void LayOutRows();
  // An address or subject field's height differs from the one its text
  // wants.
  bool FieldWantsOtherHeight();
  int BodyGlyphSize() const;
  void RefreshMenu();
  // Runs a pad with the page as its target.
  void OpenPad(int type);

  void OnAttach();
  void OnUpdateAttach(plat::CCmdUI* ui);
  void OnUpdateInsertSignature(plat::CCmdUI* ui);
  void OnAddAddress();
  void OnUpdateAddAddress(plat::CCmdUI* ui);
  void OnUpdateAddressMenu(plat::CCmdUI* ui);
  void OnRemoveAttachment();
  void OnUpdateRemoveAttachment(plat::CCmdUI* ui);
  void OnDeleteChar();
  void OnUpdateAlways(plat::CCmdUI* ui);
  void OnAreaSelectMode();
  void OnUpdateAreaSelectMode(plat::CCmdUI* ui);
  void OnSendMail();
  void OnInsertQuote();
  void OnUpdateInsertQuote(plat::CCmdUI* ui);
  void OnPictogramPad();
  void OnReplaceAddress();
  void OnWebPictogramPad();
  void OnUpdateWebPictogramPad(plat::CCmdUI* ui);
  void OnFaceMarkPad();
  void OnUpdateFaceMarkPad(plat::CCmdUI* ui);
  void OnCut();
  void OnPasteCommand();
  void OnUpdatePaste(plat::CCmdUI* ui);
  void OnAddressKillFocus(plat::UINT id);
  void OnBodyChange();
  void OnContextMenu(plat::CWnd* wnd, plat::POINT pt);
  void OnSize(plat::UINT type, int cx, int cy);
  plat::LRESULT OnAreaSelect(plat::WPARAM state, plat::LPARAM);
  plat::LRESULT OnFieldWarning(plat::WPARAM, plat::LPARAM field);
  plat::LRESULT OnPadInput(plat::WPARAM kind, plat::LPARAM value);
  plat::LRESULT OnHook(plat::WPARAM, plat::LPARAM);
  DECLARE_MESSAGE_MAP()

  int m_lastLineCount = 0;
  int m_lastDocumentHeight = 0;  // BodyDocumentHeight at the last re-layout
  plat::BOOL m_checkFields = plat::TRUE;  // cleared before the close stores the fields
  std::u16string m_pendingWarning;
  int m_bodyLimit = 0;  // set by the concrete page
  NXComposeSizeLimit m_sizeLimit;
  int m_padTarget = 1;  // 1 the body, 0 the subject
  // The page's place before an open pad shortened it to the pad's top.
  bool m_shortenedForPad = false;
  plat::RECT m_placeBeforePad{};
  NXOpenWindowFlagHold m_composeOpen;
};
