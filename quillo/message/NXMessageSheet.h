// The message window: one modal property sheet per message read or written,
// titled kProgramDialogTitle, whose tabs are tool pages over the sheet's
// record. The mode decides the tabs; compose windows may switch between
// text, HTML and handwritten while open, view windows step to the list's
// neighbour message. The open functions below build a sheet on the stack,
// fill its record through the data layer, run it and act on what it left.
// UI thread only.
#pragma once
#include <cstdint>
#include <string>

#include "platform/framework/PropertySheets.h"
#include "quillo/core/CommandLineTokens.h"
#include "quillo/core/NXComposeData.h"

class NXToolPage;

// Sheet modes: 0-2 compose, 3-5 view.
enum NXSheetMode : int {
  kModeNone = -1,
  kModeHandwrittenCompose = 0,
  kModeTextCompose = 1,
  kModeHtmlCompose = 2,
  kModePictureView = 3,
  kModeTextView = 4,
  kModeHtmlView = 5,
};
inline bool IsComposeMode(int mode) { return mode >= kModeHandwrittenCompose && mode <= kModeHtmlCompose; }

// Commands the sheet handles itself.
inline constexpr plat::UINT ID_NX_TOTEXT = 40183;
inline constexpr plat::UINT ID_NX_TOHTML = 40184;
inline constexpr plat::UINT ID_NX_TOHANDWRITTEN = 40185;
inline constexpr plat::UINT ID_NX_APPLYPAGES = 40186;

// Message texts of the sheet and the open functions.
inline constexpr uint32_t kSaveDraftQuestion = 20061;
inline constexpr uint32_t kAddressNotKeptWarning = 20216;
inline constexpr uint32_t kNoRecipientWarning = 20143;
inline constexpr uint32_t kSendBusyCarrier = 20148;
inline constexpr uint32_t kSendBusyTimedReceive = 20149;
inline constexpr uint32_t kSendPictureQuestion = 20171;
inline constexpr uint32_t kToHandwrittenQuestion = 20172;
inline constexpr uint32_t kHandwrittenToTextQuestion = 20173;
inline constexpr uint32_t kPictogramQuestion = 20182;
inline constexpr uint32_t kHtmlToTextQuestion = 20201;
inline constexpr uint32_t kToHtmlQuestion = 20202;
inline constexpr uint32_t kToHtmlPictogramQuestion = 20203;

class NXMessageSheet : public plat::CPropertySheet {
  DECLARE_DYNAMIC(NXMessageSheet)
 public:
  NXMessageSheet(const char16_t* caption, plat::CWnd* parent = nullptr, plat::UINT firstPage = 0);
  ~NXMessageSheet() override;

  // Builds the tabs of the mode (deleting a tab already in a slot it fills)
  // and adds them first, third, second.
  void CreatePages(int mode);
  plat::BOOL IsSendAtOnce() const { return m_data.sendAtOnce != 0; }
  // Stores the record in the drafts (a stored outbox mail moves back there).
  bool SaveDraft();

  // Ends the window through the sheet's own OK handling (the shown page is
  // let go, the pages applied), without the draft question.
  void CloseWindow();

  // A handwritten mail from the command line: the canvas tab takes the
  // first attachment as its picture.
  void TakeAttachmentAsTegakiImage();

  // An HTML mail's parts are written while its window is built: it counts
  // as read only once its page has them all. The page calls
  // MarkPendingRead then; false when marking failed (after its box).
  void MarkReadWhenPartsWritten(uint32_t folderId);
  bool MarkPendingRead();

  NXComposeData& Data() { return m_data; }
  int Mode() const { return m_mode; }
  NXToolPage* FirstToolPage() const { return m_first; }
  NXToolPage* SecondToolPage() const { return m_second; }
  NXToolPage* ThirdToolPage() const { return m_third; }

  plat::INT_PTR DoModal() override;
  plat::BOOL OnCmdMsg(plat::UINT id, int code, void* extra, plat::AFX_CMDHANDLERINFO* info) override;
  plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
  plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

 protected:
  // The close paths.
  void OnSheetOk();
  // `mayStayOpen`: a draft that would lose an address keeps the window open
  // (not while the program closes).
  bool ApplyPages(bool mayStayOpen = true);
  // Every page's fields into the record for a draft, without the address
  // checks of sending; with `mayStayOpen` an address the stored mail would
  // not give back is shown in its field instead.
  bool CommitPagesForDraft(bool mayStayOpen);
  void OnHook();
  void OnSend();
  void OnShowNeighbour(bool previous);
  void OnReceiveRest();
  void OnReplyOrForward(plat::UINT command);
  void OnToText();
  void OnToHtml();
  void OnToHandwritten();
  // The canvas tab's part of the switch to text; false when the user said No.
  bool LeaveCanvasForText();
  // Up on the canvas tab: its subject (compose) or address field (view).
  void FocusCanvasField();

  // Every tab in slot order (first, second, third), skipping empty slots.
  template <typename F>
  bool ForEachToolPage(F f);
  NXToolPage* ActiveToolPage() const;
  void AddToolPages(NXToolPage* first, NXToolPage* second, NXToolPage* third);
  // DestroyPageMenuBar, off the sheet, deleted, slot cleared.
  void RemoveToolPage(NXToolPage*& slot);
  void Relayout();
  bool RecordHasPictogram() const;
  // In the HTML view: the body lets the shown message go (NXMessageSheetHtml.cc).
  void ResetHtmlDocument();

  NXComposeData m_data;
  int m_mode = kModeNone;
  NXToolPage* m_first = nullptr;   // the canvas tab
  NXToolPage* m_second = nullptr;  // the text tab
  NXToolPage* m_third = nullptr;   // the HTML tab
  bool m_closing = false;          // the next OK ends the window
  bool m_readPending = false;
  uint32_t m_readFolder = 0;
};

// Stores the record in the outbox: a new mail is added, a stored one
// rewritten and moved there from the drafts. False after a shown failure.
bool StoreInOutbox(NXComposeData* data);

// ---- Open functions: `window` owns the message boxes ----
void ViewStoredMessage(uint32_t messageId);
void EditStoredMessage(plat::CWnd* window, uint32_t messageId, bool inDrafts);
// mode 0, 1 or 2; an address given becomes the only To entry.
void ComposeNewMessage(int mode, plat::CWnd* window, const std::u16string& address = {});
void ComposeTextMessage(plat::CWnd* window, const std::u16string& address = {});
void ComposeHtmlMessage(plat::CWnd* window, const std::u16string& address = {});
void ComposeTegakiMessage(plat::CWnd* window, const std::u16string& address = {});
void ComposeFromCommandLine(plat::CWnd* window, const std::u16string& mailto, bool handwritten);
void ReplyToMessage(plat::CWnd* window, uint32_t messageId, bool replyAll);
void ForwardMessage(plat::CWnd* window, uint32_t messageId);
// After a compose window closed with send at once: sends the outbox unless
// a transfer runs.
void SendAfterCompose(plat::CWnd* window);
// The message shown instead of sending while this transfer runs
// (GetRunningTransfer); 0 for none.
uint32_t SendBusyMessage(int runningTransfer);

// Wires the main window's list, commands and the command line's hand-over
// to the functions above. Once at start-up.
void InstallMessageWindow();
