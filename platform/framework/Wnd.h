// Command targets, message maps and the window class of the framework.
//
// A CWnd is a C++ object over a window handle. A window made or subclassed
// through a CWnd is in the permanent handle map: its messages reach the
// object's WindowProc, which looks the message up in the message maps of the
// object's class and its bases (BEGIN_MESSAGE_MAP below) and otherwise calls
// the window's previous procedure. FromHandle gives, for a handle without a
// permanent object, a temporary one that the application object deletes at
// idle time. UI thread only, as windows are.
//
// Commands (WM_COMMAND) and notifications (WM_NOTIFY) from a control are
// first offered to the control's own object (reflection: ON_*_REFLECT
// entries); a plain reflect entry consumes them, an _EX entry answering FALSE
// lets the parent see them too. Then they go through OnCmdMsg: the window's
// maps, and for a frame or dialog the application object after them.
#pragma once
#include <string>

#include "platform/framework/Object.h"
#include "platform/framework/String.h"
#include "platform/windows/Controls.h"
#include "platform/windows/WinTypes.h"

namespace plat {

class CCmdTarget;
class CCmdUI;
class CWnd;
class CDC;
class CFont;
class CMenu;
class CDataExchange;

// ---- Message map machinery ----
// What a handler thunk gets: the message and, for commands and
// notifications, the decoded id, code and extra pointer.
struct AFX_MSGCALL {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  UINT id;
  UINT code;
  void* extra;     // NMHDR* for notifications, CCmdUI* for update-UI
  LRESULT result;  // the handler's answer to the sender
};
// Calls the member function; FALSE when an _EX handler declined.
using AFX_PMSG = BOOL (*)(CCmdTarget* target, AFX_MSGCALL& call);

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // window message, WM_COMMAND, WM_NOTIFY or a reflected key
  UINT nCode;     // notification code (16 bits) or CN_UPDATE_COMMAND_UI
  UINT nID;       // first control or command id (0 for window messages)
  UINT nLastID;
  AFX_PMSG pfn;
};
struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// OnCmdMsg codes: a WM_COMMAND notification code as it stands, CN_COMMAND
// for a command, CN_UPDATE_COMMAND_UI for an update query, and
// MAKELONG(code, WM_NOTIFY) for a WM_NOTIFY code.
inline constexpr int CN_COMMAND = 0;
inline constexpr int CN_UPDATE_COMMAND_UI = -1;
inline constexpr UINT kUpdateCode = 0xFFFFFFFFu;
// Keys of reflected messages in a control's map.
inline constexpr UINT WM_REFLECT_BASE = 0xBC00;
// One map key for the WM_CTLCOLOR* family; nCtlColor tells which.
inline constexpr UINT WM_CTLCOLOR = 0x0019;
inline constexpr UINT CTLCOLOR_MSGBOX = 0;
inline constexpr UINT CTLCOLOR_EDIT = 1;
inline constexpr UINT CTLCOLOR_LISTBOX = 2;
inline constexpr UINT CTLCOLOR_BTN = 3;
inline constexpr UINT CTLCOLOR_DLG = 4;
inline constexpr UINT CTLCOLOR_SCROLLBAR = 5;
inline constexpr UINT CTLCOLOR_STATIC = 6;
// Sent at idle time to update a window's soft-key bar.
inline constexpr UINT WM_IDLEUPDATECMDUI = 0x0363;

struct AFX_NOTIFY {
  LRESULT* pResult;
  NMHDR* pNMHDR;
};
// Filled by OnCmdMsg when the caller only asks whether a handler exists.
struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget;
};

// ---- CCmdTarget ----
class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget() = default;
  // Looks the command or notification up in the maps of this object's
  // class and its bases. With pHandlerInfo, only tells whether a handler
  // exists (update-UI asks this) without calling it.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

  virtual const AFX_MSGMAP* GetMessageMap() const;
  static const AFX_MSGMAP* GetThisMessageMap();

  // The first entry of the maps (most derived first) that matches.
  static const AFX_MSGMAP_ENTRY* FindEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id);
};

// ---- CCmdUI: enabling, checking and text of a menu item or soft key ----
class CCmdUI {
 public:
  UINT m_nID = 0;
  UINT m_nIndex = 0;       // position of the menu item
  HMENU m_pMenu = nullptr;  // the menu holding the item, or null
  HWND m_pOther = nullptr;  // a soft-key bar (keys named by m_nID), or null
  BOOL m_bEnableChanged = FALSE;
  BOOL m_bContinueRouting = FALSE;

  virtual ~CCmdUI() = default;
  virtual void Enable(BOOL on = TRUE);
  virtual void SetCheck(int check = 1);
  virtual void SetRadio(BOOL on = TRUE);
  virtual void SetText(const char16_t* text);
  void ContinueRouting() { m_bContinueRouting = TRUE; }
  // Asks the target for an update handler; without one, and when
  // disableIfNoHandler, an id below 0xF000 with no command handler is
  // disabled. TRUE when a handler answered.
  BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);
};

// Runs update-UI over the items of a popup (each command id; sub-menus and
// separators skipped) and over the keys of a window's soft-key bar.
void AfxUpdateMenuUI(CCmdTarget* target, HMENU popup, BOOL disableIfNoHandler = TRUE);
void AfxUpdateSoftKeysUI(CCmdTarget* target, HWND owner, BOOL disableIfNoHandler = TRUE);

// The procedure of the framework's window classes.
LRESULT AfxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The framework's plain window class ("AfxWnd"), registered on first use.
const char16_t* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                                    HICON icon = nullptr);

// ---- CWnd ----
class CWnd : public CCmdTarget {
  DECLARE_DYNCREATE(CWnd)
 public:
  HWND m_hWnd = nullptr;

  CWnd() = default;
  // A window still attached is destroyed with its object.
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  operator HWND() const { return m_hWnd; }
  HWND GetSafeHwnd() const { return m_hWnd; }

  // ---- Handle map ----
  // The permanent object, else a temporary one (deleted at idle time); null
  // for a null handle.
  static CWnd* FromHandle(HWND hwnd);
  static CWnd* FromHandlePermanent(HWND hwnd);
  static void DeleteTempMap();
  // Puts the handle in the permanent map without subclassing.
  BOOL Attach(HWND hwnd);
  HWND Detach();
  // Routes the window's messages through this object; PreSubclassWindow
  // runs first. FALSE when the handle is bad or already has an object.
  BOOL SubclassWindow(HWND hwnd);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();

  // ---- Creation ----
  virtual BOOL PreCreateWindow(CREATESTRUCTW& cs);
  virtual void PreSubclassWindow();
  BOOL Create(const char16_t* className, const char16_t* windowName, DWORD style, const RECT& rect,
                      CWnd* parent, UINT id, void* context = nullptr);
  BOOL CreateEx(DWORD exStyle, const char16_t* className, const char16_t* windowName, DWORD style, int x, int y,
                int cx, int cy, HWND parent, HMENU menuOrId, void* param = nullptr);
  BOOL CreateEx(DWORD exStyle, const char16_t* className, const char16_t* windowName, DWORD style,
                const RECT& rect, CWnd* parent, UINT id, void* param = nullptr);
  virtual BOOL DestroyWindow();
  // Called after WM_NCDESTROY once the object is out of the map.
  virtual void PostNcDestroy();

  // ---- Messages ----
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  // A control's chance at a notification its parent got; TRUE consumes it.
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  // Offers the message to the child's object; TRUE when it consumed it.
  static BOOL ReflectLastMsg(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual BOOL PreTranslateMessage(MSG* msg);
  // PreTranslateMessage of the target window's object and each parent's up
  // to and including `stop`; TRUE when one took the message.
  static BOOL WalkPreTranslateTree(HWND stop, MSG* msg);
  // The default handling of the message being handled.
  LRESULT Default();
  static const MSG* GetCurrentMessage();

  // adjustBorder: the window rectangle for a client rectangle (frame added).
  enum AdjustType { adjustBorder = 0, adjustOutside = 1 };
  virtual void CalcWindowRect(RECT* clientRect, UINT adjustType = adjustBorder);

  // ---- Data exchange ----
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  virtual void DoDataExchange(CDataExchange* pDX);

  // ---- Window calls ----
  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
  CWnd* GetParent() const;
  CWnd* GetOwner() const;
  CWnd* GetTopLevelParent() const;
  CWnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const;
  int SetDlgCtrlID(int id);
  CWnd* GetWindow(UINT relation) const;
  CWnd* GetNextDlgTabItem(CWnd* control, BOOL previous = FALSE) const;
  BOOL IsChild(const CWnd* wnd) const;
  static CWnd* GetFocus();
  CWnd* SetFocus();
  static CWnd* GetActiveWindow();
  static CWnd* GetForegroundWindow();
  BOOL SetForegroundWindow();
  void SetWindowText(const char16_t* text);
  int GetWindowText(char16_t* buffer, int capacity) const;
  void GetWindowText(CString& text) const;
  int GetWindowTextLength() const;
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags = 0);
  void GetClientRect(RECT* rect) const;
  void GetWindowRect(RECT* rect) const;
  void ClientToScreen(POINT* pt) const;
  void ClientToScreen(RECT* rect) const;
  void ScreenToClient(POINT* pt) const;
  void ScreenToClient(RECT* rect) const;
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(const RECT* rect, BOOL repaint = TRUE);
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
  BOOL ShowWindow(int command);
  BOOL IsWindowVisible() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  void UpdateWindow();
  void Invalidate(BOOL erase = TRUE);
  void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
  void ValidateRect(const RECT* rect);
  BOOL RedrawWindow(const RECT* rect = nullptr, void* region = nullptr, UINT flags = RDW_INVALIDATE | RDW_ERASE);
  void SetRedraw(BOOL redraw = TRUE);
  void CenterWindow(CWnd* alternateOwner = nullptr);
  void BringWindowToTop();
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr);
  BOOL KillTimer(UINT_PTR id);
  CWnd* SetCapture();
  void SetFont(CFont* font, BOOL redraw = TRUE);
  CFont* GetFont() const;
  CDC* GetDC();
  int ReleaseDC(CDC* dc);
  int MessageBox(const char16_t* text, const char16_t* caption = nullptr, UINT type = MB_OK);
  // Dialog item helpers.
  void SetDlgItemText(int id, const char16_t* text);
  int GetDlgItemText(int id, char16_t* buffer, int capacity) const;
  int GetDlgItemText(int id, CString& text) const;
  void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
  UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
  void CheckDlgButton(int id, UINT check);
  UINT IsDlgButtonChecked(int id) const;
  void CheckRadioButton(int first, int last, int check);
  LRESULT SendDlgItemMessage(int id, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
  int GetScrollPos(int bar) const;
  int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
  void GetScrollRange(int bar, int* minPos, int* maxPos) const;
  void SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE);
  BOOL GetScrollInfo(int bar, struct SCROLLINFO* info, UINT mask = 0x17) const;
  BOOL SetScrollInfo(int bar, struct SCROLLINFO* info, BOOL redraw = TRUE);
  void ScrollWindow(int dx, int dy, const RECT* scroll = nullptr, const RECT* clip = nullptr);

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  const AFX_MSGMAP* GetMessageMap() const override;

  // Default handlers the message-map entries name (each does the default
  // handling), so a derived handler can call its base.
  int OnCreate(CREATESTRUCTW* cs);
  void OnDestroy();
  void OnNcDestroy();
  void OnPaint();
  BOOL OnEraseBkgnd(CDC* dc);
  void OnSize(UINT type, int cx, int cy);
  void OnMove(int x, int y);
  void OnTimer(UINT_PTR id);
  void OnClose();
  void OnShowWindow(BOOL show, UINT status);
  void OnActivate(UINT state, CWnd* other, BOOL minimized);
  void OnSetFocus(CWnd* oldWnd);
  void OnKillFocus(CWnd* newWnd);
  void OnEnable(BOOL enable);
  void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  void OnKeyUp(UINT ch, UINT repeat, UINT flags);
  void OnChar(UINT ch, UINT repeat, UINT flags);
  void OnSysKeyDown(UINT ch, UINT repeat, UINT flags);
  void OnLButtonDown(UINT flags, POINT pt);
  void OnLButtonUp(UINT flags, POINT pt);
  void OnLButtonDblClk(UINT flags, POINT pt);
  void OnMouseMove(UINT flags, POINT pt);
  void OnCaptureChanged(CWnd* wnd);
  void OnCancelMode();
  void OnHScroll(UINT code, UINT pos, CWnd* scrollBar);
  void OnVScroll(UINT code, UINT pos, CWnd* scrollBar);
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  void OnDrawItem(int id, DRAWITEMSTRUCT* dis);
  void OnMeasureItem(int id, MEASUREITEMSTRUCT* mis);
  void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
  void OnSettingChange(UINT flags, const char16_t* section);
  void OnSysColorChange();
  void OnWindowPosChanging(WINDOWPOS* wp);
  void OnWindowPosChanged(WINDOWPOS* wp);
  UINT OnGetDlgCode();
  void OnContextMenu(CWnd* wnd, POINT pt);
  BOOL OnHelpInfo(void* info);
  BOOL OnCopyData(CWnd* wnd, void* data);
  void OnSetFont(CFont* font, BOOL redraw);

  WNDPROC m_pfnSuper = nullptr;  // the procedure before subclassing

 private:
  friend LRESULT AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  friend struct WndInternals;
  bool m_temporary = false;
};

}  // namespace plat

// ---- Message map macros ----
#define DECLARE_MESSAGE_MAP()                                \
 protected:                                                  \
  static const ::plat::AFX_MSGMAP* GetThisMessageMap();      \
  const ::plat::AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                              \
  const ::plat::AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const ::plat::AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass = theClass;                                                             \
    using TheBaseClass = baseClass;                                                         \
    static const ::plat::AFX_MSGMAP_ENTRY entries_[] = {

#define END_MESSAGE_MAP()                                                              \
  {0, 0, 0, 0, nullptr}};                                                              \
  static const ::plat::AFX_MSGMAP map_ = {&TheBaseClass::GetThisMessageMap, entries_}; \
  return &map_;                                                                        \
  }

// A thunk: `body` runs with `self` (ThisClass*) and `c` (AFX_MSGCALL&).
#define AFX_THUNK_(body) \
  +[](::plat::CCmdTarget* t_, ::plat::AFX_MSGCALL& c) -> ::plat::BOOL { \
    auto* self = static_cast<ThisClass*>(t_);                          \
    (void)self;                                                        \
    (void)c;                                                           \
    body                                                               \
  }
#define AFX_MSG_ENTRY_(message, body) {message, 0, 0, 0, AFX_THUNK_(body)},

// Commands and update-UI.
#define ON_COMMAND(id, fn) {::plat::WM_COMMAND, 0, static_cast<::plat::UINT>(id), static_cast<::plat::UINT>(id), AFX_THUNK_(self->fn(); return TRUE;)},
#define ON_COMMAND_EX(id, fn) {::plat::WM_COMMAND, 0, static_cast<::plat::UINT>(id), static_cast<::plat::UINT>(id), AFX_THUNK_(return self->fn(c.id);)},
#define ON_COMMAND_RANGE(first, last, fn) {::plat::WM_COMMAND, 0, static_cast<::plat::UINT>(first), static_cast<::plat::UINT>(last), AFX_THUNK_(self->fn(c.id); return TRUE;)},
#define ON_COMMAND_EX_RANGE(first, last, fn) {::plat::WM_COMMAND, 0, static_cast<::plat::UINT>(first), static_cast<::plat::UINT>(last), AFX_THUNK_(return self->fn(c.id);)},
#define ON_UPDATE_COMMAND_UI(id, fn) {::plat::WM_COMMAND, ::plat::kUpdateCode, static_cast<::plat::UINT>(id), static_cast<::plat::UINT>(id), AFX_THUNK_(self->fn(static_cast<::plat::CCmdUI*>(c.extra)); return TRUE;)},
#define ON_UPDATE_COMMAND_UI_RANGE(first, last, fn) {::plat::WM_COMMAND, ::plat::kUpdateCode, static_cast<::plat::UINT>(first), static_cast<::plat::UINT>(last), AFX_THUNK_(self->fn(static_cast<::plat::CCmdUI*>(c.extra)); return TRUE;)},

// Control notifications in WM_COMMAND.
#define ON_CONTROL(code, id, fn) {::plat::WM_COMMAND, static_cast<::plat::UINT>(code) & 0xFFFF, static_cast<::plat::UINT>(id), static_cast<::plat::UINT>(id), AFX_THUNK_(self->fn(); return TRUE;)},
#define ON_CONTROL_RANGE(code, first, last, fn) {::plat::WM_COMMAND, static_cast<::plat::UINT>(code) & 0xFFFF, static_cast<::plat::UINT>(first), static_cast<::plat::UINT>(last), AFX_THUNK_(self->fn(c.id); return TRUE;)},
#define ON_BN_CLICKED(id, fn) ON_CONTROL(::plat::BN_CLICKED, id, fn)
#define ON_BN_SETFOCUS(id, fn) ON_CONTROL(::plat::BN_SETFOCUS, id, fn)
#define ON_BN_KILLFOCUS(id, fn) ON_CONTROL(::plat::BN_KILLFOCUS, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(::plat::EN_CHANGE, id, fn)
#define ON_EN_UPDATE(id, fn) ON_CONTROL(::plat::EN_UPDATE, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(::plat::EN_SETFOCUS, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(::plat::EN_KILLFOCUS, id, fn)
#define ON_EN_MAXTEXT(id, fn) ON_CONTROL(::plat::EN_MAXTEXT, id, fn)
#define ON_EN_VSCROLL(id, fn) ON_CONTROL(::plat::EN_VSCROLL, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(::plat::CBN_SELCHANGE, id, fn)
#define ON_CBN_SELENDOK(id, fn) ON_CONTROL(::plat::CBN_SELENDOK, id, fn)
#define ON_CBN_DROPDOWN(id, fn) ON_CONTROL(::plat::CBN_DROPDOWN, id, fn)
#define ON_CBN_CLOSEUP(id, fn) ON_CONTROL(::plat::CBN_CLOSEUP, id, fn)
#define ON_CBN_SETFOCUS(id, fn) ON_CONTROL(::plat::CBN_SETFOCUS, id, fn)
#define ON_CBN_KILLFOCUS(id, fn) ON_CONTROL(::plat::CBN_KILLFOCUS, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(::plat::LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(::plat::LBN_DBLCLK, id, fn)
#define ON_STN_CLICKED(id, fn) ON_CONTROL(::plat::STN_CLICKED, id, fn)

// WM_NOTIFY from a child: void fn(NMHDR*, LRESULT*); _EX: BOOL fn(UINT id, NMHDR*, LRESULT*).
#define ON_NOTIFY(code, id, fn) {::plat::WM_NOTIFY, static_cast<::plat::UINT>(code) & 0xFFFF, static_cast<::plat::UINT>(id), static_cast<::plat::UINT>(id), AFX_THUNK_(self->fn(static_cast<::plat::NMHDR*>(c.extra), &c.result); return TRUE;)},
#define ON_NOTIFY_RANGE(code, first, last, fn) {::plat::WM_NOTIFY, static_cast<::plat::UINT>(code) & 0xFFFF, static_cast<::plat::UINT>(first), static_cast<::plat::UINT>(last), AFX_THUNK_(self->fn(c.id, static_cast<::plat::NMHDR*>(c.extra), &c.result); return TRUE;)},
#define ON_NOTIFY_EX(code, id, fn) {::plat::WM_NOTIFY, static_cast<::plat::UINT>(code) & 0xFFFF, static_cast<::plat::UINT>(id), static_cast<::plat::UINT>(id), AFX_THUNK_(return self->fn(c.id, static_cast<::plat::NMHDR*>(c.extra), &c.result);)},

// Reflected to the control itself.
#define ON_NOTIFY_REFLECT(code, fn) {::plat::WM_REFLECT_BASE + ::plat::WM_NOTIFY, static_cast<::plat::UINT>(code) & 0xFFFF, 0, 0, AFX_THUNK_(self->fn(static_cast<::plat::NMHDR*>(c.extra), &c.result); return TRUE;)},
#define ON_NOTIFY_REFLECT_EX(code, fn) {::plat::WM_REFLECT_BASE + ::plat::WM_NOTIFY, static_cast<::plat::UINT>(code) & 0xFFFF, 0, 0, AFX_THUNK_(return self->fn(static_cast<::plat::NMHDR*>(c.extra), &c.result);)},
#define ON_CONTROL_REFLECT(code, fn) {::plat::WM_REFLECT_BASE + ::plat::WM_COMMAND, static_cast<::plat::UINT>(code) & 0xFFFF, 0, 0, AFX_THUNK_(self->fn(); return TRUE;)},
#define ON_CONTROL_REFLECT_EX(code, fn) {::plat::WM_REFLECT_BASE + ::plat::WM_COMMAND, static_cast<::plat::UINT>(code) & 0xFFFF, 0, 0, AFX_THUNK_(return self->fn();)},
#define ON_BN_CLICKED_REFLECT(fn) ON_CONTROL_REFLECT(::plat::BN_CLICKED, fn)
// HBRUSH CtlColor(CDC*, UINT nCtlColor); a null brush lets the parent answer.
#define ON_WM_CTLCOLOR_REFLECT() {::plat::WM_REFLECT_BASE + ::plat::WM_CTLCOLOR, 0, 0, 0, AFX_THUNK_(c.result = reinterpret_cast<::plat::LRESULT>(self->CtlColor(reinterpret_cast<::plat::CDC*>(c.extra), c.code)); return c.result != 0;)},
// void DrawItem(DRAWITEMSTRUCT*); void MeasureItem(MEASUREITEMSTRUCT*).
#define ON_WM_DRAWITEM_REFLECT() {::plat::WM_REFLECT_BASE + ::plat::WM_DRAWITEM, 0, 0, 0, AFX_THUNK_(self->DrawItem(reinterpret_cast<::plat::DRAWITEMSTRUCT*>(c.lParam)); c.result = TRUE; return TRUE;)},
#define ON_WM_MEASUREITEM_REFLECT() {::plat::WM_REFLECT_BASE + ::plat::WM_MEASUREITEM, 0, 0, 0, AFX_THUNK_(self->MeasureItem(reinterpret_cast<::plat::MEASUREITEMSTRUCT*>(c.lParam)); c.result = TRUE; return TRUE;)},
// void fn(UINT code, UINT pos) for a scroll bar control's own scrolling.
#define ON_WM_HSCROLL_REFLECT() {::plat::WM_REFLECT_BASE + ::plat::WM_HSCROLL, 0, 0, 0, AFX_THUNK_(self->HScroll(::plat::LOWORD(c.wParam), ::plat::HIWORD(c.wParam)); return TRUE;)},
#define ON_WM_VSCROLL_REFLECT() {::plat::WM_REFLECT_BASE + ::plat::WM_VSCROLL, 0, 0, 0, AFX_THUNK_(self->VScroll(::plat::LOWORD(c.wParam), ::plat::HIWORD(c.wParam)); return TRUE;)},

// Any message: LRESULT fn(WPARAM, LPARAM).
#define ON_MESSAGE(message, fn) AFX_MSG_ENTRY_(message, c.result = self->fn(c.wParam, c.lParam); return TRUE;)

// Window messages with their usual handler signatures.
#define ON_WM_CREATE() AFX_MSG_ENTRY_(::plat::WM_CREATE, c.result = self->OnCreate(reinterpret_cast<::plat::CREATESTRUCTW*>(c.lParam)); return TRUE;)
#define ON_WM_DESTROY() AFX_MSG_ENTRY_(::plat::WM_DESTROY, self->OnDestroy(); return TRUE;)
#define ON_WM_NCDESTROY() AFX_MSG_ENTRY_(::plat::WM_NCDESTROY, self->OnNcDestroy(); return TRUE;)
#define ON_WM_PAINT() AFX_MSG_ENTRY_(::plat::WM_PAINT, self->OnPaint(); return TRUE;)
#define ON_WM_ERASEBKGND() AFX_MSG_ENTRY_(::plat::WM_ERASEBKGND, c.result = self->OnEraseBkgnd(::plat::AfxDCFromHandle_(c.wParam)); return TRUE;)
#define ON_WM_SIZE() AFX_MSG_ENTRY_(::plat::WM_SIZE, self->OnSize(static_cast<::plat::UINT>(c.wParam), ::plat::GET_X_LPARAM(c.lParam), ::plat::GET_Y_LPARAM(c.lParam)); return TRUE;)
#define ON_WM_MOVE() AFX_MSG_ENTRY_(::plat::WM_MOVE, self->OnMove(::plat::GET_X_LPARAM(c.lParam), ::plat::GET_Y_LPARAM(c.lParam)); return TRUE;)
#define ON_WM_TIMER() AFX_MSG_ENTRY_(::plat::WM_TIMER, self->OnTimer(c.wParam); return TRUE;)
#define ON_WM_CLOSE() AFX_MSG_ENTRY_(::plat::WM_CLOSE, self->OnClose(); return TRUE;)
#define ON_WM_SHOWWINDOW() AFX_MSG_ENTRY_(::plat::WM_SHOWWINDOW, self->OnShowWindow(static_cast<::plat::BOOL>(c.wParam), static_cast<::plat::UINT>(c.lParam)); return TRUE;)
#define ON_WM_ACTIVATE() AFX_MSG_ENTRY_(::plat::WM_ACTIVATE, self->OnActivate(::plat::LOWORD(c.wParam), ::plat::CWnd::FromHandle(reinterpret_cast<::plat::HWND>(c.lParam)), ::plat::HIWORD(c.wParam)); return TRUE;)
#define ON_WM_SETFOCUS() AFX_MSG_ENTRY_(::plat::WM_SETFOCUS, self->OnSetFocus(::plat::CWnd::FromHandle(reinterpret_cast<::plat::HWND>(c.wParam))); return TRUE;)
#define ON_WM_KILLFOCUS() AFX_MSG_ENTRY_(::plat::WM_KILLFOCUS, self->OnKillFocus(::plat::CWnd::FromHandle(reinterpret_cast<::plat::HWND>(c.wParam))); return TRUE;)
#define ON_WM_ENABLE() AFX_MSG_ENTRY_(::plat::WM_ENABLE, self->OnEnable(static_cast<::plat::BOOL>(c.wParam)); return TRUE;)
#define ON_WM_KEYDOWN() AFX_MSG_ENTRY_(::plat::WM_KEYDOWN, self->OnKeyDown(static_cast<::plat::UINT>(c.wParam), ::plat::LOWORD(c.lParam), ::plat::HIWORD(c.lParam)); return TRUE;)
#define ON_WM_KEYUP() AFX_MSG_ENTRY_(::plat::WM_KEYUP, self->OnKeyUp(static_cast<::plat::UINT>(c.wParam), ::plat::LOWORD(c.lParam), ::plat::HIWORD(c.lParam)); return TRUE;)
#define ON_WM_CHAR() AFX_MSG_ENTRY_(::plat::WM_CHAR, self->OnChar(static_cast<::plat::UINT>(c.wParam), ::plat::LOWORD(c.lParam), ::plat::HIWORD(c.lParam)); return TRUE;)
#define ON_WM_SYSKEYDOWN() AFX_MSG_ENTRY_(::plat::WM_SYSKEYDOWN, self->OnSysKeyDown(static_cast<::plat::UINT>(c.wParam), ::plat::LOWORD(c.lParam), ::plat::HIWORD(c.lParam)); return TRUE;)
#define ON_WM_LBUTTONDOWN() AFX_MSG_ENTRY_(::plat::WM_LBUTTONDOWN, self->OnLButtonDown(static_cast<::plat::UINT>(c.wParam), ::plat::POINT{::plat::GET_X_LPARAM(c.lParam), ::plat::GET_Y_LPARAM(c.lParam)}); return TRUE;)
#define ON_WM_LBUTTONUP() AFX_MSG_ENTRY_(::plat::WM_LBUTTONUP, self->OnLButtonUp(static_cast<::plat::UINT>(c.wParam), ::plat::POINT{::plat::GET_X_LPARAM(c.lParam), ::plat::GET_Y_LPARAM(c.lParam)}); return TRUE;)
#define ON_WM_LBUTTONDBLCLK() AFX_MSG_ENTRY_(::plat::WM_LBUTTONDBLCLK, self->OnLButtonDblClk(static_cast<::plat::UINT>(c.wParam), ::plat::POINT{::plat::GET_X_LPARAM(c.lParam), ::plat::GET_Y_LPARAM(c.lParam)}); return TRUE;)
#define ON_WM_MOUSEMOVE() AFX_MSG_ENTRY_(::plat::WM_MOUSEMOVE, self->OnMouseMove(static_cast<::plat::UINT>(c.wParam), ::plat::POINT{::plat::GET_X_LPARAM(c.lParam), ::plat::GET_Y_LPARAM(c.lParam)}); return TRUE;)
#define ON_WM_CAPTURECHANGED() AFX_MSG_ENTRY_(::plat::WM_CAPTURECHANGED, self->OnCaptureChanged(::plat::CWnd::FromHandle(reinterpret_cast<::plat::HWND>(c.lParam))); return TRUE;)
#define ON_WM_CANCELMODE() AFX_MSG_ENTRY_(::plat::WM_CANCELMODE, self->OnCancelMode(); return TRUE;)
#define ON_WM_HSCROLL() AFX_MSG_ENTRY_(::plat::WM_HSCROLL, self->OnHScroll(::plat::LOWORD(c.wParam), ::plat::HIWORD(c.wParam), ::plat::CWnd::FromHandle(reinterpret_cast<::plat::HWND>(c.lParam))); return TRUE;)
#define ON_WM_VSCROLL() AFX_MSG_ENTRY_(::plat::WM_VSCROLL, self->OnVScroll(::plat::LOWORD(c.wParam), ::plat::HIWORD(c.wParam), ::plat::CWnd::FromHandle(reinterpret_cast<::plat::HWND>(c.lParam))); return TRUE;)
// HBRUSH OnCtlColor(CDC*, CWnd*, UINT nCtlColor) for every WM_CTLCOLOR* message.
#define ON_WM_CTLCOLOR() AFX_MSG_ENTRY_(::plat::WM_CTLCOLOR, c.result = reinterpret_cast<::plat::LRESULT>(self->OnCtlColor(reinterpret_cast<::plat::CDC*>(c.extra), ::plat::CWnd::FromHandle(reinterpret_cast<::plat::HWND>(c.lParam)), c.code)); return TRUE;)
#define ON_WM_DRAWITEM() AFX_MSG_ENTRY_(::plat::WM_DRAWITEM, self->OnDrawItem(static_cast<int>(c.wParam), reinterpret_cast<::plat::DRAWITEMSTRUCT*>(c.lParam)); c.result = TRUE; return TRUE;)
#define ON_WM_MEASUREITEM() AFX_MSG_ENTRY_(::plat::WM_MEASUREITEM, self->OnMeasureItem(static_cast<int>(c.wParam), reinterpret_cast<::plat::MEASUREITEMSTRUCT*>(c.lParam)); c.result = TRUE; return TRUE;)
#define ON_WM_INITMENUPOPUP() AFX_MSG_ENTRY_(::plat::WM_INITMENUPOPUP, self->OnInitMenuPopup(::plat::AfxMenuFromHandle_(c.wParam), ::plat::LOWORD(c.lParam), ::plat::HIWORD(c.lParam)); return TRUE;)
#define ON_WM_SETTINGCHANGE() AFX_MSG_ENTRY_(::plat::WM_SETTINGCHANGE, self->OnSettingChange(static_cast<::plat::UINT>(c.wParam), reinterpret_cast<const char16_t*>(c.lParam)); return TRUE;)
#define ON_WM_SYSCOLORCHANGE() AFX_MSG_ENTRY_(::plat::WM_SYSCOLORCHANGE, self->OnSysColorChange(); return TRUE;)
#define ON_WM_WINDOWPOSCHANGING() AFX_MSG_ENTRY_(::plat::WM_WINDOWPOSCHANGING, self->OnWindowPosChanging(reinterpret_cast<::plat::WINDOWPOS*>(c.lParam)); return TRUE;)
#define ON_WM_WINDOWPOSCHANGED() AFX_MSG_ENTRY_(::plat::WM_WINDOWPOSCHANGED, self->OnWindowPosChanged(reinterpret_cast<::plat::WINDOWPOS*>(c.lParam)); return TRUE;)
#define ON_WM_GETDLGCODE() AFX_MSG_ENTRY_(::plat::WM_GETDLGCODE, c.result = self->OnGetDlgCode(); return TRUE;)
#define ON_WM_CONTEXTMENU() AFX_MSG_ENTRY_(::plat::WM_CONTEXTMENU, self->OnContextMenu(::plat::CWnd::FromHandle(reinterpret_cast<::plat::HWND>(c.wParam)), ::plat::POINT{::plat::GET_X_LPARAM(c.lParam), ::plat::GET_Y_LPARAM(c.lParam)}); return TRUE;)
#define ON_WM_HELPINFO() AFX_MSG_ENTRY_(::plat::WM_HELP, c.result = self->OnHelpInfo(reinterpret_cast<void*>(c.lParam)); return TRUE;)
#define ON_WM_COPYDATA() AFX_MSG_ENTRY_(::plat::WM_COPYDATA, c.result = self->OnCopyData(::plat::CWnd::FromHandle(reinterpret_cast<::plat::HWND>(c.wParam)), reinterpret_cast<void*>(c.lParam)); return TRUE;)
#define ON_WM_SETFONT() AFX_MSG_ENTRY_(::plat::WM_SETFONT, self->OnSetFont(::plat::AfxFontFromHandle_(c.wParam), static_cast<::plat::BOOL>(c.lParam)); return TRUE;)

namespace plat {
// Temporary wrappers the map entries hand to handlers (deleted at idle).
CDC* AfxDCFromHandle_(WPARAM hdc);
CMenu* AfxMenuFromHandle_(WPARAM hmenu);
CFont* AfxFontFromHandle_(WPARAM hfont);
}  // namespace plat
