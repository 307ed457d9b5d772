// Framework wrappers of statics and buttons; see ButtonCtrls.h.
#include "platform/framework/ButtonCtrls.h"

#include <utility>

#include "platform/controls/Button.h"
#include "platform/controls/Static.h"
#include "platform/drawing/Gdi.h"
#include "platform/framework/WinApp.h"
#include "platform/resources/Resources.h"
#include "platform/windows/DialogTemplate.h"

namespace plat {

namespace {
// The image messages of statics and buttons take the same two values, which say whether the handle
// passed or returned is a bitmap or an icon.
constexpr WPARAM kImageBitmap = 0;
constexpr WPARAM kImageIcon = 1;
}  // namespace

IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CBitmapButton, CButton)

// ---- CStatic ----

BOOL CStatic::Create(const char16_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(kStaticClass, text, style, rect, parent, id);
}
HBITMAP CStatic::SetBitmap(HBITMAP bitmap) {
  // The wrapper deletes neither the new bitmap nor the one it replaces; both stay the caller's
  // concern.
  return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, kImageBitmap, reinterpret_cast<LPARAM>(bitmap)));
}
HBITMAP CStatic::GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, kImageBitmap)); }
HICON CStatic::SetIcon(HICON icon) {
  return reinterpret_cast<HICON>(SendMessage(STM_SETIMAGE, kImageIcon, reinterpret_cast<LPARAM>(icon)));
}
HICON CStatic::GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETIMAGE, kImageIcon)); }

// ---- CButton ----

BEGIN_MESSAGE_MAP(CButton, CWnd)
// The button draws itself when DrawItem is overridden; otherwise the
// parent's own WM_DRAWITEM handling runs.
{::plat::WM_REFLECT_BASE + ::plat::WM_DRAWITEM, 0, 0, 0, AFX_THUNK_(
    self->m_drawItemDeclined = false;
    self->DrawItem(reinterpret_cast<::plat::DRAWITEMSTRUCT*>(c.lParam));
    c.result = TRUE;
    return !self->m_drawItemDeclined;)},
END_MESSAGE_MAP()

BOOL CButton::Create(const char16_t* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(kButtonClass, caption, style, rect, parent, id);
}
UINT CButton::GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
void CButton::SetState(BOOL highlight) { SendMessage(BM_SETSTATE, static_cast<WPARAM>(highlight)); }
int CButton::GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
void CButton::SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
UINT CButton::GetButtonStyle() const { return GetStyle() & 0xFF; }
void CButton::SetButtonStyle(UINT style, BOOL redraw) { SendMessage(BM_SETSTYLE, style, redraw); }
HBITMAP CButton::SetBitmap(HBITMAP bitmap) {
  return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, kImageBitmap, reinterpret_cast<LPARAM>(bitmap)));
}
HBITMAP CButton::GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(BM_GETIMAGE, kImageBitmap)); }
HICON CButton::SetIcon(HICON icon) {
  return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, kImageIcon, reinterpret_cast<LPARAM>(icon)));
}
HICON CButton::GetIcon() const { return reinterpret_cast<HICON>(SendMessage(BM_GETIMAGE, kImageIcon)); }
// The reflected WM_DRAWITEM entry clears the flag before calling DrawItem and reads it afterwards,
// so reaching this base version passes the item on to the parent. An override that calls it hands
// the item on as well.
void CButton::DrawItem(DRAWITEMSTRUCT*) { m_drawItemDeclined = true; }

// ---- CBitmapButton ----

BOOL CBitmapButton::LoadBitmaps(UINT up, UINT down, UINT focus, UINT disabled) {
  // An up of 0 becomes a null name, which the other overload refuses.
  return LoadBitmaps(MAKEINTRESOURCEW(up), down ? MAKEINTRESOURCEW(down) : nullptr,
                     focus ? MAKEINTRESOURCEW(focus) : nullptr, disabled ? MAKEINTRESOURCEW(disabled) : nullptr);
}

// Loads the up bitmap at once but only looks the other three up; Picture loads those on demand. A
// missing one makes the result FALSE without stopping the loop, so after LoadBitmaps(401, 999) the
// button still shows 401.
BOOL CBitmapButton::LoadBitmaps(const char16_t* up, const char16_t* down, const char16_t* focus,
                                const char16_t* disabled) {
  m_bitmap.DeleteObject();
  // Kept because Picture loads later, when the current resource handle may be a different one.
  m_module = AfxGetResourceHandle();
  if (!up || !m_bitmap.LoadBitmap(up)) return FALSE;
  BOOL ok = TRUE;
  const std::pair<StatePicture*, const char16_t*> states[] = {{&m_down, down}, {&m_focus, focus}, {&m_disabled, disabled}};
  for (auto [state, name] : states) {
    // Picture loads only into an empty state, so a bitmap left from an earlier call would be shown
    // under the new name.
    state->bitmap.DeleteObject();
    state->name = nullptr;
    if (!name) continue;
    // Only numbered bitmaps load; this one must be there now.
    if (reinterpret_cast<uintptr_t>(name) > 0xFFFF || !FindResourceW(m_module, name, RT_BITMAP)) ok = FALSE;
    else state->name = name;
  }
  return ok;
}

// A null result means the state has no picture of its own, and DrawItem then tries the next
// choice. The returned bitmap stays owned by the state and is reused by later paints.
const CBitmap* CBitmapButton::Picture(StatePicture& state) {
  if (!state.name) return nullptr;
  if (!state.bitmap.GetSafeHandle() && !state.bitmap.Attach(LoadBitmapW(m_module, state.name))) {
    state.name = nullptr;  // not tried again
    return nullptr;
  }
  return &state.bitmap;
}

// Call it after LoadBitmaps: without an up bitmap the size stays as it was. SWP_NOMOVE makes the
// -1, -1 position count for nothing.
void CBitmapButton::SizeToContent() {
  BITMAP bm{};
  if (!m_bitmap.GetSafeHandle() || !m_bitmap.GetBitmap(&bm)) return;
  SetWindowPos(nullptr, -1, -1, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Never calls the base version, so the parent is not asked to draw, even when there is no bitmap
// to show.
void CBitmapButton::DrawItem(DRAWITEMSTRUCT* dis) {
  if (!dis) return;
  // Pressed, else focused, else disabled, each when it has a bitmap.
  const CBitmap* b = nullptr;
  // Several state bits can be set together, so the order decides. A button both pressed and
  // focused shows the down picture, or the focus picture if only that one was given.
  if (dis->itemState & ODS_SELECTED) b = Picture(m_down);
  if (!b && (dis->itemState & ODS_FOCUS)) b = Picture(m_focus);
  if (!b && (dis->itemState & ODS_DISABLED)) b = Picture(m_disabled);
  if (!b) b = &m_bitmap;
  if (!b->GetSafeHandle()) return;
  HDC mem = CreateCompatibleDC(dis->hDC);
  // The bitmap belongs to this object and outlives mem, so the old one is selected back before the
  // DC goes.
  HGDIOBJ old = ::plat::SelectObject(mem, static_cast<HBITMAP>(*b));
  const RECT& r = dis->rcItem;
  // Copies without scaling, from the bitmap's top left corner; SizeToContent makes the button
  // match the up bitmap.
  BitBlt(dis->hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, 0, 0, SRCCOPY);
  ::plat::SelectObject(mem, old);
  DeleteDC(mem);
}

}  // namespace plat
