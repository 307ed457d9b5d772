// The base of the pages that show a stored message in the view window: the
// header rows become a read-only display (empty rows hidden, long rows cut
// to three lines behind "..." unless the user shows all), Up and Down walk
// the fields and page through the message, and the page carries the
// commands of a read message: reply, delete, protect, header view, rule
// from the mail, the link at the caret handed on, and the plug-ins.
// UI thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "quillo/core/WindowMessages.h"
#include "platform/framework/PropertySheets.h"
#include "quillo/message/NXBaseMessagePage.h"
#include "quillo/message/OpenWindowFlags.h"
#include "quillo/message/ViewLimits.h"

// Limits of a shown message.
inline constexpr size_t kViewSubjectLimit = 65536;
inline constexpr size_t kViewTextBodyLimit = 65535;
inline constexpr size_t kViewHtmlNoticeLength = 102400;
// Rows longer than this are cut unless everything is shown.
inline constexpr int kShortRowLines = 3;
inline constexpr size_t kMaxPluginItems = 50;

// The view page's soft-key bar.
inline constexpr plat::UINT kViewMenuBar = 175;

// Commands of the view pages.
inline constexpr plat::UINT ID_NX_PLUGIN_FIRST = 40001;
inline constexpr plat::UINT ID_NX_PLUGIN_LAST = 40050;
inline constexpr plat::UINT ID_NX_BOOKMARKLINK = 40065;
inline constexpr plat::UINT ID_NX_DIAL_FIRST = 40073;
inline constexpr plat::UINT ID_NX_DIAL_LAST = 40078;
inline constexpr plat::UINT ID_NX_OPENLINK = 40086;
inline constexpr plat::UINT ID_NX_SENDSHORTMESSAGE = 40099;
inline constexpr plat::UINT ID_NX_OPENATTACHMENT = 40102;
inline constexpr plat::UINT ID_NX_VIEWHEADER = 40153;
inline constexpr plat::UINT ID_NX_HEADERDISPLAY = 40134;
inline constexpr plat::UINT ID_NX_PIMBRIDGE = 40196;
inline constexpr plat::UINT ID_NX_TASKBRIDGE = 40197;
inline constexpr plat::UINT ID_NX_SAVELINKEDIMAGE = 40200;
inline constexpr plat::UINT ID_NX_REMOVEONEATTACHMENT = 40206;
inline constexpr plat::UINT ID_NX_SAVEATTACHMENTAS = 57604;

// The questions of removing every attachment (with their number) and one.
inline constexpr uint32_t kRemoveAllAttachmentsQuestion = 20214;
inline constexpr uint32_t kRemoveOneAttachmentQuestion = 20215;

inline constexpr char16_t kPimBridgePath[] = u"\\Windows\\PimBridge.dll";
inline constexpr char16_t kTaskBridgePath[] = u"\\Windows\\TaskBridge.dll";

// What a plug-in's ExecutePlugIn(window, record) gets, made fresh per call.
struct NXPluginRecord {
  std::u16string subject;
  std::u16string body;
  std::u16string selection;
};
using NXExecutePlugInFn = int (*)(plat::HWND window, NXPluginRecord* record);

// True when the library at the device path may be loaded: a regular file
// owned by the user or root that neither group nor others can write.
bool IsPluginFileSafe(const std::u16string& path);

class NXViewMessagePage : public NXBaseMessagePage {
 public:
  NXViewMessagePage(NXComposeData* data, NXMailRichEditCtrl* body, plat::UINT templateId);
  ~NXViewMessagePage() override;

  plat::BOOL OnInitDialog() override;
  plat::BOOL OnActivatePage() override;
  plat::BOOL OnDeactivatePage() override { return plat::TRUE; }
  void LoadPopupMenu() override;
  void UpdatePopupMenu(plat::CMenu* popup) override;
  plat::BOOL CommitPage(plat::BOOL, NXToolPage*) override { return plat::TRUE; }
  plat::BOOL StoreFields(plat::BOOL) override { return plat::TRUE; }
  void ReloadContent() override;
  void FocusFromTabs() override;
  void EnforceLimits() override;

  // Own operations in this order.
  virtual void LinkFieldNeighbours(plat::BOOL enableRows);
  virtual plat::BOOL ShowMessage(uint32_t messageId);
  virtual void RemoveAttachments();
  // The question of removing all `count` attachments, saying how many.
  bool AskRemoveAllAttachments(size_t count);

  // The window that takes the focus coming up from the tabs.
  plat::CWnd* GetFocusWindow();
  bool ShowAll() const { return m_showAll != 0; }
  bool RowsCanBeShortened() const { return m_rowsCanBeShortened != 0; }
  const std::map<std::u16string, std::u16string>& Plugins() const { return m_plugins; }

 protected:
  // The page lays itself out: rows, separators, then the body.
  void LayOut();
  // Lays out an address, subject or attachment row, cut to three lines
  // unless everything is shown; the row's bottom.
  int LayOutLongRow(int y, plat::CWnd* field, plat::CWnd* label);
  // Shows the row's full content again (a cut field is filled anew).
  void RestoreRow(plat::CWnd* field);
  int PlaceSeparator(int y, plat::CWnd* line);
  plat::CWnd* LastAddressRow();
  uint32_t FolderId() const;
  // The first field on screen for a focus that left the screen, in the
  // order sender, To, Cc, attachment list, body, subject.
  plat::CWnd* FirstFieldOnScreenForEdge();
  void RunPlugin(const std::u16string& path);

  void OnSize(plat::UINT type, int cx, int cy);
  void OnContextMenu(plat::CWnd* wnd, plat::POINT pt);
  void OnReplyOrForward(plat::UINT id);
  void OnDelete();
  void OnProtect();
  void OnToggleHeaderDisplay();
  void OnRuleFromMail();
  void OnOpenAttachment();
  void OnSaveAttachmentAs();
  void OnRemoveAttachments();
  void OnRemoveOneAttachment();
  void OnViewHeader();
  void OnAreaSelectMode();
  void OnOpenLink();
  void OnBookmarkLink();
  void OnDial(plat::UINT id);
  void OnSendShortMessage();
  void OnSaveLinkedImage();
  void OnPlugin(plat::UINT id);
  void OnBuiltinPlugin(plat::UINT id);
  plat::LRESULT OnShowNeighbour(plat::WPARAM previous, plat::LPARAM);
  plat::LRESULT OnAreaSelect(plat::WPARAM step, plat::LPARAM);
  plat::LRESULT OnFieldEdge(plat::WPARAM code, plat::LPARAM target);

  void OnUpdateEnabled(plat::CCmdUI* ui);
  void OnUpdateAreaSelectMode(plat::CCmdUI* ui);
  void OnUpdateHeaderDisplay(plat::CCmdUI* ui);
  void OnUpdateProtect(plat::CCmdUI* ui);
  void OnUpdateReceiveRest(plat::CCmdUI* ui);
  void OnUpdateAttachmentItem(plat::CCmdUI* ui);
  void OnUpdateEditAsNew(plat::CCmdUI* ui);
  void OnUpdateRuleFromMail(plat::CCmdUI* ui);
  void OnUpdateRemoveAttachments(plat::CCmdUI* ui);
  void OnUpdateRemoveOneAttachment(plat::CCmdUI* ui);
  bool IsCompletelyReceived();
  void OnUpdateBuiltinPlugin(plat::CCmdUI* ui);
  void OnUpdateLinkCommand(plat::CCmdUI* ui);
  DECLARE_MESSAGE_MAP()

  uint32_t m_showAll = 0;
  uint32_t m_rowsCanBeShortened = 0;
  std::map<std::u16string, std::u16string> m_plugins;  // name -> library, by name
  size_t m_bodyLimit = kViewTextBodyLimit;             // the derived page's
  // The bar made with the window, which its first activation keeps.
  bool m_barFromInit = false;
  NXOpenWindowFlagHold m_viewWindowOpen{kViewWindowOpen};
};
