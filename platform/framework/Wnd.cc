// Command targets, the handle maps, message dispatch and reflection.
#include "platform/framework/Wnd.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/framework/Dialog.h"
#include "platform/framework/GdiObjects.h"
#include "platform/framework/Menu.h"
#include "platform/framework/WinApp.h"
#include "platform/shell/MenuBar.h"
#include "platform/windows/Dialog.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/Menu.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Modal.h"
#include "platform/windows/Paint.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Windows.h"
#include "platform/windows/RecentByWindow.h"

namespace plat {

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

// ---- Message maps ----

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The end of each chain of maps: one terminator entry that matches nothing, and a null base
  // pointer that stops SearchMaps.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

namespace {

// Searches the most derived map first and then its bases, so a derived entry hides a base entry
// for the same key. A null pfn ends each table, and the id range includes both ends.
const AFX_MSGMAP_ENTRY* SearchMaps(const AFX_MSGMAP* map, UINT message, UINT code, UINT id) {
  for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
      if (e->nMessage == message && e->nCode == code && id >= e->nID && id <= e->nLastID) return e;
    }
  }
  return nullptr;
}

// Maps never change, so an answer once found stands; a window gets the same
// few messages over and over, most of them handled by no entry at all.
struct FoundEntry {
  const AFX_MSGMAP* map = nullptr;
  UINT message = 0, code = 0, id = 0;
  // Null is a kept answer too and means that no map of the chain has an entry.
  const AFX_MSGMAP_ENTRY* entry = nullptr;
};
// One table per thread, so look-ups need no lock. The size has to stay a power of two because
// FindEntry masks with size - 1.
thread_local std::array<FoundEntry, 128> t_foundEntries{};

}  // namespace

// Answers from the thread's table when it can and otherwise walks the maps and keeps the outcome.
// This relies on maps being constant: an entry changed at run time would not be noticed.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id) {
  if (!map) return nullptr;
  // The shift drops address bits that alignment leaves at zero. The hash only chooses a slot; two
  // keys that share one replace each other.
  const uintptr_t key = (reinterpret_cast<uintptr_t>(map) >> 3) ^ (message * 0x9E3779B1u) ^ (code * 31u) ^ (id * 131u);
  FoundEntry& f = t_foundEntries[(key ^ (key >> 7)) & (t_foundEntries.size() - 1)];
  // The whole key is compared, so a collision costs a new search but cannot return another key's
  // entry.
  if (f.map == map && f.message == message && f.code == code && f.id == id) return f.entry;
  const AFX_MSGMAP_ENTRY* e = SearchMaps(map, message, code, id);
  f = FoundEntry{map, message, code, id, e};
  return e;
}

// Turns a command, an update request or a notification into a key of message, code and id and
// calls the matching handler. nCode tells the kinds apart: CN_UPDATE_COMMAND_UI, WM_NOTIFY in the
// high word, or else a plain command or control code.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  UINT message = WM_COMMAND;
  UINT code = 0;
  void* extra = pExtra;
  LRESULT* result = nullptr;
  if (nCode == CN_UPDATE_COMMAND_UI) {
    code = kUpdateCode;
  } else if (HIWORD(static_cast<UINT>(nCode)) == WM_NOTIFY) {
    message = WM_NOTIFY;
    code = LOWORD(static_cast<UINT>(nCode));
    // For a notification pExtra is an AFX_NOTIFY, not the header itself; the handler gets the
    // NMHDR, and its result goes back through pResult.
    auto* notify = static_cast<AFX_NOTIFY*>(pExtra);
    extra = notify ? notify->pNMHDR : nullptr;
    result = notify ? notify->pResult : nullptr;
  } else {
    code = LOWORD(static_cast<UINT>(nCode));
  }
  const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), message, code, nID);
  if (!e) return FALSE;
  // With pHandlerInfo the call only asks whether a handler exists and does not run it.
  // CCmdUI::DoUpdate uses this to decide whether to grey an item.
  if (pHandlerInfo) {
    pHandlerInfo->pTarget = this;
    return TRUE;
  }
  // The call starts with the caller's result, so a handler that sets none leaves the value as it
  // was.
  AFX_MSGCALL call{message, 0, 0, nID, code, extra, result ? *result : 0};
  BOOL handled = e->pfn(this, call);
  if (result) *result = call.result;
  return handled;
}

// ---- CCmdUI ----

void CCmdUI::Enable(BOOL on) {
  if (m_pMenu) {
    // Menu items are addressed by position, soft keys by command id, so m_nIndex and m_nID must
    // both belong to the current item.
    EnableMenuItem(m_pMenu, m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
  } else if (m_pOther) {
    SendMessageW(m_pOther, TB_ENABLEBUTTON, m_nID, on);
  }
  // Records that the update handler decided the state itself; DoUpdate then leaves it alone.
  m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check) {
  if (m_pMenu) {
    CheckMenuItem(m_pMenu, m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
  } else if (m_pOther) {
    SendMessageW(m_pOther, TB_CHECKBUTTON, m_nID, check != 0);
  }
}

void CCmdUI::SetRadio(BOOL on) { SetCheck(on ? 1 : 0); }

void CCmdUI::SetText(const char16_t* text) {
  if (m_pMenu) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_TYPE;
    info.fType = MFT_STRING;
    // The structure wants a writable pointer, so the text is copied; the copy lives until the call
    // below returns.
    std::u16string copy = text ? text : u"";
    info.dwTypeData = copy.data();
    SetMenuItemInfoW(m_pMenu, m_nIndex, TRUE, &info);
  } else if (m_pOther) {
    TBBUTTONINFOW info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_TEXT;
    std::u16string copy = text ? text : u"";
    info.pszText = copy.data();
    SendMessageW(m_pOther, TB_SETBUTTONINFOW, m_nID, reinterpret_cast<LPARAM>(&info));
  }
}

// Runs the target's update handler. If there is none, the item is enabled or greyed by whether a
// command handler exists.
BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler) {
  if (!target) return FALSE;
  // AfxUpdateMenuUI and AfxUpdateSoftKeysUI reuse one object for all their items, so the mark of
  // the previous item must go first.
  m_bEnableChanged = FALSE;
  BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
  // Ids from 0xF000 up are not enabled or greyed automatically.
  if (!handled && disableIfNoHandler && !m_bEnableChanged && m_nID < 0xF000) {
    AFX_CMDHANDLERINFO info{};
    // Passing info makes this a question only, so the command itself does not run.
    Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
  }
  return handled;
}

namespace {

// The command id of a menu item, 0 for separators and sub-menus; false past the end.
bool ItemAt(HMENU menu, UINT pos, UINT* id, HMENU* sub) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_TYPE;
  if (!GetMenuItemInfoW(menu, pos, TRUE, &info)) return false;
  *sub = info.hSubMenu;
  *id = (info.fType & MFT_SEPARATOR) ? 0 : info.wID;
  return true;
}

}  // namespace

void AfxUpdateMenuUI(CCmdTarget* target, HMENU popup, BOOL disableIfNoHandler) {
  if (!target || !popup) return;
  // m_pMenu is set, so CCmdUI changes items by position in this popup. Only this level is updated;
  // sub-menus are skipped.
  CCmdUI ui;
  ui.m_pMenu = popup;
  UINT id = 0;
  HMENU sub = nullptr;
  for (UINT pos = 0; ItemAt(popup, pos, &id, &sub); ++pos) {
    if (sub || id == 0) continue;
    ui.m_nIndex = pos;
    ui.m_nID = id;
    ui.DoUpdate(target, disableIfNoHandler);
  }
}

void AfxUpdateSoftKeysUI(CCmdTarget* target, HWND owner, BOOL disableIfNoHandler) {
  HWND bar = owner ? SHFindMenuBar(owner) : nullptr;
  if (!target || !bar) return;
  auto menu = reinterpret_cast<HMENU>(SendMessageW(bar, SHCMBM_GETMENU, 0, 0));
  if (!menu) return;
  CCmdUI ui;
  // With m_pOther set and m_pMenu null, CCmdUI works through toolbar messages to the bar instead
  // of changing the menu.
  ui.m_pOther = bar;
  UINT id = 0;
  HMENU sub = nullptr;
  // The bar has at most two soft keys, so later menu items are not looked at.
  for (UINT pos = 0; pos < 2 && ItemAt(menu, pos, &id, &sub); ++pos) {
    if (sub || id == 0) continue;  // a popup key is updated when it opens
    ui.m_nIndex = pos;
    ui.m_nID = id;
    ui.DoUpdate(target, disableIfNoHandler);
  }
}

// ---- Handle maps ----

struct WndInternals {
  static void SetTemporary(CWnd* w) { w->m_temporary = true; }
  static bool IsTemporary(const CWnd* w) { return w->m_temporary; }
};

namespace {

std::mutex& MapMutex() {
  static std::mutex m;
  return m;
}
std::unordered_map<HWND, CWnd*>& Permanent() {
  // Allocated once and never freed, so objects destroyed during static destruction can still look
  // themselves up.
  static auto* map = new std::unordered_map<HWND, CWnd*>;
  return *map;
}
// Temporary objects of this thread, deleted at idle time or with the thread.
struct TempWnds {
  std::unordered_map<HWND, CWnd*> map;
  void Clear() {
    std::unordered_map<HWND, CWnd*> temps;
    // The map is emptied before the deletions, so nothing done while an object is deleted meets a
    // half-cleared map.
    temps.swap(map);
    for (auto& [hwnd, w] : temps) {
      // A temporary object does not own its window; without the handle the destructor has nothing
      // to act on.
      w->m_hWnd = nullptr;
      delete w;
    }
  }
  ~TempWnds() { Clear(); }
};
// Each thread has its own temporaries, so idle work on one thread does not delete wrappers another
// thread is using.
thread_local TempWnds t_temps;
// The object whose window this thread is creating; the first message to a
// framework-class window attaches it.
thread_local CWnd* t_creating = nullptr;
// The message being handled, for Default().
thread_local MSG t_current{};

// Every message a framework window gets looks its object up; each change of
// the map moves the generation on, and a thread answers its last look-ups
// itself while the generation stands.
std::atomic<uint64_t> g_mapGeneration{1};
struct ObjectTag;
using RecentObjects = RecentByWindow<ObjectTag, CWnd*, 8>;

// Enters the object and moves the generation on under the same lock, which makes the answers kept
// by the threads stale, including an earlier "no object" for this handle.
void MapAdd(HWND hwnd, CWnd* w) {
  std::lock_guard<std::mutex> lock(MapMutex());
  Permanent()[hwnd] = w;
  g_mapGeneration.fetch_add(1, std::memory_order_release);
}

void MapRemove(HWND hwnd, CWnd* w) {
  std::lock_guard<std::mutex> lock(MapMutex());
  auto it = Permanent().find(hwnd);
  // Removes the entry only while it still names this object; a handle that has gone to another
  // object keeps its entry.
  if (it != Permanent().end() && it->second == w) {
    Permanent().erase(it);
    g_mapGeneration.fetch_add(1, std::memory_order_release);
  }
}

// Runs one message through the object's WindowProc with t_current set for Default(), and does the
// clean-up after the window's last message, WM_NCDESTROY.
LRESULT CallWndProc(CWnd* w, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Handlers may send further messages, which come through here again; restoring the saved one
  // lets an outer handler still call Default() for its own message.
  const MSG saved = t_current;
  t_current = MSG{hwnd, msg, wParam, lParam, 0, {0, 0}};
  LRESULT result = w->WindowProc(msg, wParam, lParam);
  if (msg == WM_NCDESTROY && w->m_hWnd == hwnd) {
    // The map entry and the handle go before PostNcDestroy, which may delete the object: its
    // destructor then sees a null handle and does not destroy the window again.
    MapRemove(hwnd, w);
    w->m_hWnd = nullptr;
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == w) {
      // The program ends with its main window.
      app->m_pMainWnd = nullptr;
      PostQuitMessage(0);
    }
    w->PostNcDestroy();  // may delete the object
  }
  // The object may be gone by now, so only thread state and locals are used from here on.
  t_current = saved;
  return result;
}

// The framework's own classes, and copies already named "WCE_".
bool IsFrameworkClass(const char16_t* name) {
  std::u16string_view n = name;
  return n == u"AfxWnd" || n == u"AfxFrameWnd" || n.substr(0, 4) == u"WCE_";
}

}  // namespace

// The window procedure of the framework classes and of subclassed windows. It finds the object for
// the handle, or attaches the one being created when the window's first message arrives.
LRESULT AfxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CWnd* w = CWnd::FromHandlePermanent(hwnd);
  if (!w) {
    w = t_creating;
    // With no object under creation, or one that already has a window, this window belongs to
    // nobody here and gets default handling.
    if (!w || w->m_hWnd) return DefWindowProcW(hwnd, msg, wParam, lParam);
    // Cleared before any program code runs, so a window made from PreSubclassWindow or from a
    // later message is not attached to this object.
    t_creating = nullptr;
    w->m_hWnd = hwnd;
    MapAdd(hwnd, w);
    w->PreSubclassWindow();
  }
  return CallWndProc(w, hwnd, msg, wParam, lParam);
}

const char16_t* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  static const char16_t kName[] = u"AfxWnd";
  WNDCLASSW existing{};
  // The first call decides style, cursor, brush and icon; once the class exists, later calls
  // return its name and their arguments have no effect.
  if (GetClassInfoW(nullptr, kName, &existing)) return kName;
  WNDCLASSW wc{};
  wc.style = classStyle | CS_DBLCLKS;
  wc.lpfnWndProc = &AfxWndProc;
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.hIcon = icon;
  wc.lpszClassName = kName;
  RegisterClassW(&wc);
  return kName;
}

CDC* AfxDCFromHandle_(WPARAM hdc) { return CDC::FromHandle(reinterpret_cast<HDC>(hdc)); }
CMenu* AfxMenuFromHandle_(WPARAM hmenu) { return CMenu::FromHandle(reinterpret_cast<HMENU>(hmenu)); }
CFont* AfxFontFromHandle_(WPARAM hfont) { return CFont::FromHandle(reinterpret_cast<HFONT>(hfont)); }

// Destroys the window of an object made through CreateEx or SubclassWindow, which both set
// m_pfnSuper. A window that was only attached stays alive and just loses its map entry. Handlers
// of derived classes no longer run here, because their part of the object is already gone.
CWnd::~CWnd() {
  if (m_hWnd && !m_temporary) {
    HWND hwnd = m_hWnd;
    if (IsWindow(hwnd) && m_pfnSuper) DestroyWindow();
    // Destroying the window normally clears m_hWnd through WM_NCDESTROY; this covers the windows
    // that were not destroyed.
    if (m_hWnd) MapRemove(hwnd, this);
    m_hWnd = nullptr;
  }
}

// Looks the handle up in this thread's recent answers first and takes the lock only on a miss.
// Null means that no permanent object has the window, and that answer is kept as well.
CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  if (!hwnd) return nullptr;
  CWnd* w = nullptr;
  // Acquire pairs with the release increments in MapAdd and MapRemove.
  if (RecentObjects::Find(hwnd, g_mapGeneration.load(std::memory_order_acquire), &w)) return w;
  std::lock_guard<std::mutex> lock(MapMutex());
  auto it = Permanent().find(hwnd);
  w = it == Permanent().end() ? nullptr : it->second;
  // The generation is read while the lock is held, so the kept answer and its generation describe
  // the same state of the map.
  RecentObjects::Keep(hwnd, w, g_mapGeneration.load(std::memory_order_relaxed));
  return w;
}

// Gives the permanent object, or else a temporary wrapper that lasts until DeleteTempMap at idle
// time. Null comes back only for a null handle, so the result does not tell whether a program
// object exists; FromHandlePermanent does.
CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  if (CWnd* w = FromHandlePermanent(hwnd)) return w;
  CWnd*& slot = t_temps.map[hwnd];
  if (!slot) {
    slot = new CWnd;
    slot->m_hWnd = hwnd;
    slot->m_temporary = true;
  }
  return slot;
}

void CWnd::DeleteTempMap() { t_temps.Clear(); }

// Ties an object to an existing window without touching its window procedure, so messages do not
// reach the object through this alone; SubclassWindow adds that. One object has one window and one
// window one object, and a second pairing is refused.
BOOL CWnd::Attach(HWND hwnd) {
  if (!hwnd || m_hWnd || FromHandlePermanent(hwnd)) return FALSE;
  m_hWnd = hwnd;
  MapAdd(hwnd, this);
  return TRUE;
}

// Gives the window up without changing its procedure; for a subclassed window UnsubclassWindow
// puts that back first.
HWND CWnd::Detach() {
  HWND hwnd = m_hWnd;
  if (hwnd) MapRemove(hwnd, this);
  m_hWnd = nullptr;
  return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  // The object must be in the map before the procedure changes, since AfxWndProc finds it there
  // from the next message on.
  if (!IsWindow(hwnd) || !Attach(hwnd)) return FALSE;
  PreSubclassWindow();
  if (m_hWnd != hwnd) return FALSE;  // PreSubclassWindow gave the window up
  auto old = reinterpret_cast<WNDPROC>(SetWindowLongW(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  // A window made as a framework class already comes here; its super is the default.
  m_pfnSuper = (old == &AfxWndProc) ? &DefWindowProcW : old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  HWND control = parent ? ::plat::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
  return control ? SubclassWindow(control) : FALSE;
}

// Puts the earlier procedure back before the object leaves the map, and returns the window for the
// caller to keep.
HWND CWnd::UnsubclassWindow() {
  if (!m_hWnd) return nullptr;
  if (m_pfnSuper) SetWindowLongW(m_hWnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

// ---- Creation ----

BOOL CWnd::PreCreateWindow(CREATESTRUCTW& cs) {
  // A null class name means the plain framework class "AfxWnd".
  if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(0);
  return TRUE;
}

void CWnd::PreSubclassWindow() {}
void CWnd::PostNcDestroy() {}

BOOL CWnd::Create(const char16_t* className, const char16_t* windowName, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id, void* context) {
  return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, context);
}

BOOL CWnd::CreateEx(DWORD exStyle, const char16_t* className, const char16_t* windowName, DWORD style,
                    const RECT& rect, CWnd* parent, UINT id, void* param) {
  // Turns the rectangle into position and size: left 10 and right 60 give a width of 50. The id
  // travels in the menu parameter, where a child window carries its control id.
  return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), param);
}

// The overload that the other creation calls end in. The object is attached either by the first
// message, for classes that use AfxWndProc, or by SubclassWindow once the window exists.
BOOL CWnd::CreateEx(DWORD exStyle, const char16_t* className, const char16_t* windowName, DWORD style, int x,
                    int y, int cx, int cy, HWND parent, HMENU menuOrId, void* param) {
  if (m_hWnd) return FALSE;
  CREATESTRUCTW cs{};
  cs.dwExStyle = exStyle;
  cs.lpszClass = className;
  cs.lpszName = windowName;
  cs.style = static_cast<LONG>(style);
  cs.x = x;
  cs.y = y;
  cs.cx = cx;
  cs.cy = cy;
  cs.hwndParent = parent;
  cs.hMenu = menuOrId;
  cs.hInstance = AfxGetInstanceHandle();
  cs.lpCreateParams = param;
  // PreCreateWindow may change any field, so from here on cs counts and not the arguments.
  if (!PreCreateWindow(cs)) {
    // Refusal still calls PostNcDestroy, so an object that deletes itself there is released
    // although it had no window. It may be gone afterwards, so nothing more is read from it.
    PostNcDestroy();
    return FALSE;
  }
  // A program class copied from a framework class is made under "WCE_" and
  // its name, the name other processes look for.
  std::u16string copyName;
  WNDCLASSW wc{};
  // A class given as an atom is not a string, so it must be ruled out before the name is examined.
  // Names already framework-owned stay unchanged, which also keeps a second "WCE_" from being
  // added.
  if (cs.lpszClass && !IS_INTRESOURCE(cs.lpszClass) && GetClassInfoW(cs.hInstance, cs.lpszClass, &wc) &&
      wc.lpfnWndProc == &AfxWndProc && !IsFrameworkClass(cs.lpszClass)) {
    copyName = std::u16string(u"WCE_") + cs.lpszClass;
    WNDCLASSW existing{};
    // The copy is registered for the first window only; later ones find it. For example,
    // QuilloMainFrame becomes WCE_QuilloMainFrame.
    if (!GetClassInfoW(cs.hInstance, copyName.c_str(), &existing)) {
      wc.lpszClassName = copyName.c_str();
      RegisterClassW(&wc);
    }
    // copyName is declared outside this block because the pointer must stay valid until
    // CreateWindowExW returns.
    cs.lpszClass = copyName.c_str();
  }
  // Creation can nest, so the object waiting outside is remembered.
  CWnd* const outer = t_creating;
  t_creating = this;
  HWND hwnd = CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                              cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  // Still this object means that no message came to AfxWndProc, as with a class that has its own
  // procedure.
  if (t_creating == this) t_creating = outer;
  if (!hwnd) {
    if (m_hWnd) Detach();
    return FALSE;
  }
  if (!m_hWnd) {
    // A class of the window layer: its messages reach the object from now on.
    if (!SubclassWindow(hwnd)) return FALSE;
  } else if (!m_pfnSuper) {
    // The window attached itself through AfxWndProc. A non-null super also tells the destructor
    // that the window is to be destroyed with the object.
    m_pfnSuper = &DefWindowProcW;
  }
  return TRUE;
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  // WM_NCDESTROY arrives during this call, and CallWndProc then clears m_hWnd and may let
  // PostNcDestroy delete the object, so callers should not count on it afterwards.
  return ::plat::DestroyWindow(m_hWnd);
}

// ---- Messages ----

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A class that paints or erases the control itself may leave part of it
  // to the dialog's background.
  if (message == WM_PAINTFILLSCLIENT &&
      (FindEntry(GetMessageMap(), WM_PAINT, 0, 0) || FindEntry(GetMessageMap(), WM_ERASEBKGND, 0, 0)))
    return 0;
  LRESULT result = 0;
  // FALSE from OnWndMsg means that no handler took the message; it then goes to the window's
  // earlier procedure or the system default.
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_hWnd) return 0;
  if (m_pfnSuper) return CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// Repeats the message being handled with its original parameters. Values a handler has changed are
// not seen, so it must call DefWindowProc itself to pass those on.
LRESULT CWnd::Default() { return DefWindowProc(t_current.message, t_current.wParam, t_current.lParam); }

const MSG* CWnd::GetCurrentMessage() { return &t_current; }

namespace {

// The control a WM_DRAWITEM / WM_MEASUREITEM / scroll message is about.
HWND ControlOf(HWND parent, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      // For a menu item this field holds a menu handle instead of a window, so menus have no
      // control to reflect to.
      return dis && dis->CtlType != ODT_MENU ? dis->hwndItem : nullptr;
    }
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      // This structure carries no window, only the control id, so the control is looked up in the
      // parent.
      return mis && mis->CtlType != ODT_MENU ? GetDlgItem(parent, static_cast<int>(mis->CtlID)) : nullptr;
    }
    case WM_HSCROLL:
    // lParam is null for the window's own scroll bars, which therefore reach its own handlers
    // without reflection.
    case WM_VSCROLL: return reinterpret_cast<HWND>(lParam);
    default: (void)wParam; return nullptr;
  }
}

}  // namespace

// Routes a message: commands and notifications have their own paths, colour messages a three-step
// search, and messages about a control go to that control before this window's map. FALSE leaves
// the message to DefWindowProc.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  LRESULT result = 0;
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    if (pResult) *pResult = 0;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    if (!OnNotify(wParam, lParam, &result)) return FALSE;
    if (pResult) *pResult = result;
    return TRUE;
  }
  const AFX_MSGMAP* map = GetMessageMap();
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
    // An entry for the exact colour message comes first, then the control's own reflected handler,
    // then the general WM_CTLCOLOR entry. A handler that returns FALSE lets the next step try.
    if (const AFX_MSGMAP_ENTRY* e = FindEntry(map, message, 0, 0)) {  // ON_MESSAGE for one kind
      AFX_MSGCALL call{message, wParam, lParam, 0, 0, nullptr, 0};
      if (e->pfn(this, call)) {
        if (pResult) *pResult = call.result;
        return TRUE;
      }
    }
    if (ReflectLastMsg(reinterpret_cast<HWND>(lParam), message, wParam, lParam, &result)) {
      if (pResult) *pResult = result;
      return TRUE;
    }
    const AFX_MSGMAP_ENTRY* e = FindEntry(map, WM_CTLCOLOR, 0, 0);
    if (!e) return FALSE;
    // The kind of control goes in as the distance from WM_CTLCOLORMSGBOX: 0 for a message box, 6
    // for WM_CTLCOLORSTATIC.
    AFX_MSGCALL call{message, wParam, lParam, 0, message - WM_CTLCOLORMSGBOX,
                     CDC::FromHandle(reinterpret_cast<HDC>(wParam)), 0};
    if (!e->pfn(this, call)) return FALSE;
    if (pResult) *pResult = call.result;
    return TRUE;
  }
  if (HWND control = ControlOf(m_hWnd, message, wParam, lParam)) {
    // The control answers first, so a self-drawing control class works in any parent; the parent's
    // own entry is tried only if it declines.
    if (ReflectLastMsg(control, message, wParam, lParam, &result)) {
      if (pResult) *pResult = result;
      return TRUE;
    }
  }
  if (const AFX_MSGMAP_ENTRY* e = FindEntry(map, message, 0, 0)) {
    AFX_MSGCALL call{message, wParam, lParam, 0, 0, nullptr, 0};
    if (e->pfn(this, call)) {
      if (pResult) *pResult = call.result;
      return TRUE;
    }
  }
  // Reached only if no map entry took the message, so a class that handles it must update its soft
  // keys itself. Keys without a command handler are greyed here.
  if (message == WM_IDLEUPDATECMDUI) {
    AfxUpdateSoftKeysUI(this, m_hWnd, TRUE);
    if (pResult) *pResult = 0;
    return TRUE;
  }
  return FALSE;
}

// Takes the id from the low word of wParam and the notification code from the high word. The
// sender in lParam decides the path: the window itself, a control, or none for menus, soft keys
// and accelerators.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  auto control = reinterpret_cast<HWND>(lParam);
  int code = HIWORD(wParam);
  if (control == m_hWnd) {
    // A command a window posts to itself names itself as the sender.
    code = CN_COMMAND;
  } else if (control) {
    // The control sees its own notification first; the parent's handlers run only if it did not
    // take it.
    if (ReflectLastMsg(control, WM_COMMAND, wParam, lParam, nullptr)) return TRUE;
  } else {
    // A menu, soft key, accelerator or a posted command; refused while its
    // update handler keeps it disabled.
    code = CN_COMMAND;
    struct TestCmdUI : CCmdUI {
      bool enabled = true;
      void Enable(BOOL on) override {
        enabled = on != FALSE;
        m_bEnableChanged = TRUE;
      }
      void SetCheck(int) override {}
      void SetText(const char16_t*) override {}
    } test;
    test.m_nID = id;
    OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &test, nullptr);
    // TRUE marks the disabled command as handled, so it does not go on to the default procedure.
    if (!test.enabled) return TRUE;
  }
  return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (!header) return FALSE;
  // The sending control may answer its own notification; only if it declines is the parent's map
  // searched.
  if (header->hwndFrom && ReflectLastMsg(header->hwndFrom, WM_NOTIFY, 0, lParam, pResult)) return TRUE;
  AFX_NOTIFY notify{pResult, header};
  // Packs the low 16 bits of the code with WM_NOTIFY in the high word, the form OnCmdMsg takes
  // apart. A code of -2 becomes 0xFFFE there and is compared as such.
  return OnCmdMsg(static_cast<UINT>(header->idFrom), MAKELONG(static_cast<WORD>(header->code), WM_NOTIFY), &notify,
                  nullptr);
}

BOOL CWnd::ReflectLastMsg(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // Only a permanent object can have handlers of its own, so no temporary wrapper is made for
  // other controls.
  CWnd* w = FromHandlePermanent(child);
  if (!w) return FALSE;
  LRESULT ignored = 0;
  // The WM_COMMAND path passes no result, so a local takes its place and OnChildNotify gets a
  // valid pointer.
  return w->OnChildNotify(message, wParam, lParam, pResult ? pResult : &ignored);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const AFX_MSGMAP* map = GetMessageMap();
  // Reflected entries have their own range of keys, so a control's handler for a reflected message
  // is distinct from one for the same message sent to the control.
  UINT key = WM_REFLECT_BASE + message;
  UINT code = 0;
  UINT callCode = 0;
  void* extra = nullptr;
  if (message == WM_COMMAND) {
    code = HIWORD(wParam);
    callCode = code;
  } else if (message == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // The search uses the low 16 bits of the code, while the handler gets the full value through
    // callCode.
    code = LOWORD(header->code);
    callCode = header->code;
    extra = header;
  } else if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
    // The seven colour messages share one key; the handler tells them apart by callCode.
    key = WM_REFLECT_BASE + WM_CTLCOLOR;
    callCode = message - WM_CTLCOLORMSGBOX;
    extra = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
  }
  const AFX_MSGMAP_ENTRY* e = FindEntry(map, key, code, 0);
  if (!e) return FALSE;
  AFX_MSGCALL call{message, wParam, lParam, static_cast<UINT>(GetDlgCtrlID()), callCode, extra,
                   pResult ? *pResult : 0};
  BOOL handled = e->pfn(this, call);
  // The caller's result stays untouched when the handler declines, since the parent may still
  // answer.
  if (handled && pResult) *pResult = call.result;
  return handled;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Offers the message to its window and then to each parent, up to and including stop; windows
// without a permanent object are passed over. A null stop lets the walk run to the top, and a
// message without a window is offered to nobody.
BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
  for (HWND h = msg->hwnd; h; h = ::plat::GetParent(h)) {
    if (CWnd* w = FromHandlePermanent(h)) {
      if (w->PreTranslateMessage(msg)) return TRUE;
    }
    if (h == stop) break;
  }
  return FALSE;
}

void CWnd::CalcWindowRect(RECT* clientRect, UINT) {
  AdjustWindowRectEx(clientRect, GetStyle(), FALSE, GetExStyle());
}

// Runs DoDataExchange in the given direction. A CException thrown there ends the exchange at that
// point and turns into FALSE; fields already exchanged keep their new values.
BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (CException* e) {
    e->Delete();
    return FALSE;
  }
  return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

// ---- Window calls ----

LRESULT CWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) const {
  return SendMessageW(m_hWnd, msg, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) const {
  return PostMessageW(m_hWnd, msg, wParam, lParam);
}
// This and the other calls below that return a CWnd* through FromHandle may give a temporary
// wrapper, so the pointer should be used at once and not stored.
CWnd* CWnd::GetParent() const { return FromHandle(::plat::GetParent(m_hWnd)); }
CWnd* CWnd::GetOwner() const { return FromHandle(::plat::GetWindow(m_hWnd, GW_OWNER)); }
CWnd* CWnd::GetTopLevelParent() const { return FromHandle(GetTopLevelWindow(m_hWnd)); }
CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::plat::GetDlgItem(m_hWnd, id)); }
int CWnd::GetDlgCtrlID() const { return ::plat::GetDlgCtrlID(m_hWnd); }
int CWnd::SetDlgCtrlID(int id) { return static_cast<int>(SetWindowLongW(m_hWnd, GWL_ID, id)); }
CWnd* CWnd::GetWindow(UINT relation) const { return FromHandle(::plat::GetWindow(m_hWnd, relation)); }
CWnd* CWnd::GetNextDlgTabItem(CWnd* control, BOOL previous) const {
  return FromHandle(::plat::GetNextDlgTabItem(m_hWnd, control ? control->m_hWnd : nullptr, previous));
}
BOOL CWnd::IsChild(const CWnd* wnd) const { return wnd && ::plat::IsChild(m_hWnd, wnd->m_hWnd); }
CWnd* CWnd::GetFocus() { return FromHandle(::plat::GetFocus()); }
CWnd* CWnd::SetFocus() { return FromHandle(::plat::SetFocus(m_hWnd)); }
CWnd* CWnd::GetActiveWindow() { return FromHandle(::plat::GetActiveWindow()); }
CWnd* CWnd::GetForegroundWindow() { return FromHandle(::plat::GetForegroundWindow()); }
BOOL CWnd::SetForegroundWindow() { return ::plat::SetForegroundWindow(m_hWnd); }
void CWnd::SetWindowText(const char16_t* text) { SetWindowTextW(m_hWnd, text ? text : u""); }
int CWnd::GetWindowText(char16_t* buffer, int capacity) const { return GetWindowTextW(m_hWnd, buffer, capacity); }
void CWnd::GetWindowText(CString& text) const { text = CString(GetWindowTextString(m_hWnd)); }
int CWnd::GetWindowTextLength() const { return GetWindowTextLengthW(m_hWnd); }
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(GetWindowLongW(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags) {
  DWORD style = GetStyle();
  // Bits are removed before others are added, so a bit named in both ends up set: style 6, remove
  // 2, add 1 gives 5.
  DWORD next = (style & ~remove) | add;
  // FALSE means that the style was already as asked, not that the call failed.
  if (next == style) return FALSE;
  SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(next));
  // The added flags keep size, place, order and activation, so only the caller's flags, such as
  // SWP_FRAMECHANGED, take effect.
  if (swpFlags)
    ::plat::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, swpFlags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags) {
  DWORD style = GetExStyle();
  DWORD next = (style & ~remove) | add;
  if (next == style) return FALSE;
  SetWindowLongW(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(next));
  if (swpFlags)
    ::plat::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, swpFlags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

void CWnd::GetClientRect(RECT* rect) const { ::plat::GetClientRect(m_hWnd, rect); }
void CWnd::GetWindowRect(RECT* rect) const { ::plat::GetWindowRect(m_hWnd, rect); }
void CWnd::ClientToScreen(POINT* pt) const { ::plat::ClientToScreen(m_hWnd, pt); }
// A RECT is laid out like two POINTs, so both corners are mapped in one call.
void CWnd::ClientToScreen(RECT* rect) const { MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(rect), 2); }
void CWnd::ScreenToClient(POINT* pt) const { ::plat::ScreenToClient(m_hWnd, pt); }
void CWnd::ScreenToClient(RECT* rect) const { MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(rect), 2); }
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  ::plat::MoveWindow(m_hWnd, x, y, width, height, repaint);
}
void CWnd::MoveWindow(const RECT* rect, BOOL repaint) {
  MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}
BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
  // A null insertAfter is passed on as HWND_TOP, so callers that want to keep the order must add
  // SWP_NOZORDER.
  return ::plat::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
}
BOOL CWnd::ShowWindow(int command) { return ::plat::ShowWindow(m_hWnd, command); }
BOOL CWnd::IsWindowVisible() const { return ::plat::IsWindowVisible(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::plat::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::plat::IsWindowEnabled(m_hWnd); }
void CWnd::UpdateWindow() { ::plat::UpdateWindow(m_hWnd); }
void CWnd::Invalidate(BOOL erase) { ::plat::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::InvalidateRect(const RECT* rect, BOOL erase) { ::plat::InvalidateRect(m_hWnd, rect, erase); }
void CWnd::ValidateRect(const RECT* rect) { ::plat::ValidateRect(m_hWnd, rect); }
BOOL CWnd::RedrawWindow(const RECT* rect, void* region, UINT flags) {
  return ::plat::RedrawWindow(m_hWnd, rect, region, flags);
}
void CWnd::SetRedraw(BOOL redraw) { SendMessage(WM_SETREDRAW, redraw, 0); }

// Centres the window in its parent's client area if it is a child, else over its owner, else on
// the screen. The alternate owner counts only for a window that is not a child.
void CWnd::CenterWindow(CWnd* alternateOwner) {
  RECT r{};
  GetWindowRect(&r);
  RECT area{0, 0, GetScreenSize().cx, GetScreenSize().cy};
  HWND owner = alternateOwner ? alternateOwner->m_hWnd : ::plat::GetWindow(m_hWnd, GW_OWNER);
  if (GetStyle() & WS_CHILD) {
    ::plat::GetClientRect(::plat::GetParent(m_hWnd), &area);
  } else if (owner) {
    ::plat::GetWindowRect(owner, &area);
  }
  // In an area of 480 x 800, a window of 200 x 100 goes to (480 - 200) / 2 = 140 and (800 - 100) /
  // 2 = 350 from the area's corner. A window larger than the area starts outside it.
  const int w = r.right - r.left, h = r.bottom - r.top;
  ::plat::SetWindowPos(m_hWnd, nullptr, area.left + (area.right - area.left - w) / 2,
                       area.top + (area.bottom - area.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::BringWindowToTop() { ::plat::BringWindowToTop(m_hWnd); }
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) { return ::plat::SetTimer(m_hWnd, id, elapse, proc); }
BOOL CWnd::KillTimer(UINT_PTR id) { return ::plat::KillTimer(m_hWnd, id); }
CWnd* CWnd::SetCapture() { return FromHandle(::plat::SetCapture(m_hWnd)); }
void CWnd::SetFont(CFont* font, BOOL redraw) {
  // A null font is sent as a null handle, which asks the control for its default font.
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}
CFont* CWnd::GetFont() const {
  return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0)));
}
// The caller owns the returned wrapper and must hand it to ReleaseDC of the same window, which
// frees both the device context and the object.
CDC* CWnd::GetDC() {
  HDC dc = ::plat::GetDC(m_hWnd);
  if (!dc) return nullptr;
  auto* wrapper = new CDC;
  wrapper->Attach(dc);
  return wrapper;
}
int CWnd::ReleaseDC(CDC* dc) {
  if (!dc) return 0;
  // Detached first, so that deleting the wrapper below does not touch a device context already
  // given back.
  int result = ::plat::ReleaseDC(m_hWnd, dc->Detach());
  delete dc;
  return result;
}
int CWnd::MessageBox(const char16_t* text, const char16_t* caption, UINT type) {
  const CWinApp* app = AfxGetApp();
  // A null caption becomes the application title; an empty string is kept as an empty caption.
  if (!caption) caption = app ? app->m_pszAppName.GetString() : u"";
  return MessageBoxW(m_hWnd, text ? text : u"", caption, type);
}

void CWnd::SetDlgItemText(int id, const char16_t* text) { SetDlgItemTextW(m_hWnd, id, text ? text : u""); }
int CWnd::GetDlgItemText(int id, char16_t* buffer, int capacity) const {
  return static_cast<int>(GetDlgItemTextW(m_hWnd, id, buffer, capacity));
}
int CWnd::GetDlgItemText(int id, CString& text) const {
  text = CString(GetWindowTextString(::plat::GetDlgItem(m_hWnd, id)));
  return text.GetLength();
}
void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) { ::plat::SetDlgItemInt(m_hWnd, id, value, isSigned); }
UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
  return ::plat::GetDlgItemInt(m_hWnd, id, translated, isSigned);
}
void CWnd::CheckDlgButton(int id, UINT check) { ::plat::CheckDlgButton(m_hWnd, id, check); }
UINT CWnd::IsDlgButtonChecked(int id) const { return ::plat::IsDlgButtonChecked(m_hWnd, id); }
void CWnd::CheckRadioButton(int first, int last, int check) { ::plat::CheckRadioButton(m_hWnd, first, last, check); }
LRESULT CWnd::SendDlgItemMessage(int id, UINT msg, WPARAM wParam, LPARAM lParam) const {
  return SendDlgItemMessageW(m_hWnd, id, msg, wParam, lParam);
}

int CWnd::GetScrollPos(int bar) const {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_POS;
  // A window without this scroll bar reports 0, which callers cannot tell from a real position of
  // 0.
  return ::plat::GetScrollInfo(m_hWnd, bar, &info) ? info.nPos : 0;
}
int CWnd::SetScrollPos(int bar, int pos, BOOL redraw) {
  // Read before the change, because the old position is the return value.
  int old = GetScrollPos(bar);
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_POS;
  info.nPos = pos;
  ::plat::SetScrollInfo(m_hWnd, bar, &info, redraw);
  return old;
}
void CWnd::GetScrollRange(int bar, int* minPos, int* maxPos) const {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE;
  ::plat::GetScrollInfo(m_hWnd, bar, &info);
  if (minPos) *minPos = info.nMin;
  if (maxPos) *maxPos = info.nMax;
}
void CWnd::SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw) {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE;
  info.nMin = minPos;
  info.nMax = maxPos;
  ::plat::SetScrollInfo(m_hWnd, bar, &info, redraw);
}
BOOL CWnd::GetScrollInfo(int bar, SCROLLINFO* info, UINT mask) const {
  if (!info) return FALSE;
  info->cbSize = sizeof(*info);
  // Both the size and the mask are overwritten, so the caller chooses the fields by the mask
  // argument alone.
  info->fMask = mask;
  return ::plat::GetScrollInfo(m_hWnd, bar, info);
}
BOOL CWnd::SetScrollInfo(int bar, SCROLLINFO* info, BOOL redraw) {
  if (!info) return FALSE;
  // Unlike in GetScrollInfo the mask is the caller's: info->fMask must already name the fields to
  // set.
  info->cbSize = sizeof(*info);
  ::plat::SetScrollInfo(m_hWnd, bar, info, redraw);
  return TRUE;
}
void CWnd::ScrollWindow(int dx, int dy, const RECT* scroll, const RECT* clip) {
  // Child windows move along with the contents, and the uncovered area is invalidated for
  // repainting.
  ScrollWindowEx(m_hWnd, dx, dy, scroll, clip, nullptr, nullptr, SW_INVALIDATE | SW_SCROLLCHILDREN);
}

// ---- Default handlers ----

int CWnd::OnCreate(CREATESTRUCTW*) { return static_cast<int>(Default()); }
// The handlers here that only call Default() ignore their decoded arguments and pass on the
// original message, so an override can call the base version to get the window's normal behaviour.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnLButtonDown(UINT, POINT) { Default(); }
void CWnd::OnLButtonUp(UINT, POINT) { Default(); }
void CWnd::OnLButtonDblClk(UINT, POINT) { Default(); }
void CWnd::OnMouseMove(UINT, POINT) { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnCancelMode() { Default(); }
void CWnd::OnHScroll(UINT, UINT, CWnd*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CWnd*) { Default(); }
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
void CWnd::OnDrawItem(int, DRAWITEMSTRUCT*) { Default(); }
void CWnd::OnMeasureItem(int, MEASUREITEMSTRUCT*) { Default(); }
void CWnd::OnInitMenuPopup(CMenu* popup, UINT, BOOL sysMenu) {
  // Updates the items just before the popup shows, which is why AfxUpdateSoftKeysUI can skip keys
  // that open one. The system menu is left alone.
  if (!sysMenu && popup) AfxUpdateMenuUI(this, popup->m_hMenu, TRUE);
}
void CWnd::OnSettingChange(UINT, const char16_t*) { Default(); }
void CWnd::OnSysColorChange() { Default(); }
void CWnd::OnWindowPosChanging(WINDOWPOS*) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnContextMenu(CWnd*, POINT) { Default(); }
BOOL CWnd::OnHelpInfo(void*) { return static_cast<BOOL>(Default()); }
BOOL CWnd::OnCopyData(CWnd*, void*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSetFont(CFont*, BOOL) { Default(); }

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }
const AFX_MSGMAP* CWnd::GetThisMessageMap() {
  using ThisClass = CWnd;
  // Popup updating is the one message CWnd handles by map. A derived class's own entry for it is
  // found first and replaces it, unless it calls this version.
  static const AFX_MSGMAP_ENTRY entries[] = {
      ON_WM_INITMENUPOPUP()
      {0, 0, 0, 0, nullptr}};
  // The link to the base map is a function, so SearchMaps reaches each base table only when the
  // derived one has no match.
  static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, entries};
  return &map;
}

}  // namespace plat
