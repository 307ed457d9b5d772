/*
 * Wraps the drawing layer's handles in objects and passes drawing calls through to them. The
 * Create and Load methods make a handle and give it to Attach; a CGdiObject then owns it until
 * Detach, DeleteObject or its destructor. FromHandle instead looks in a per-thread table and
 * answers a temporary wrapper that owns nothing and lives until AfxDeleteTempGdiObjects at the
 * latest. CDC selects objects by handle and hands back the former one as such a temporary. The
 * paint and client contexts get their handle in the constructor and give it back in the
 * destructor.
 */
#include "platform/framework/GdiObjects.h"

#include <unordered_map>

#include "platform/drawing/SystemColors.h"
#include "platform/framework/WinApp.h"
#include "platform/framework/Wnd.h"
#include "platform/resources/Resources.h"
#include "platform/windows/DialogTemplate.h"

namespace plat {

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)

// Temporary wrappers, one per handle and thread, until the next idle time.
struct GdiTemps {
  std::unordered_map<HGDIOBJ, CGdiObject*> objects;
  std::unordered_map<HDC, CDC*> dcs;

  template <typename T>
  T* Object(HGDIOBJ handle) {
    if (!handle) return nullptr;
    CGdiObject*& slot = objects[handle];
    // A handle may be wrapped first as a plain CGdiObject, by SelectStockObject say, and later be
    // asked for as a CPen. The old wrapper is then deleted and replaced, so pointers to it die
    // here. The other way round, a CPen passes as a CGdiObject and stays.
    if (slot && !dynamic_cast<T*>(slot)) {
      slot->m_hObject = nullptr;
      delete slot;
      slot = nullptr;
    }
    if (!slot) {
      auto* made = new T;
      made->m_hObject = handle;
      // Makes DeleteObject refuse, so a temporary can't delete a handle that belongs to someone
      // else.
      made->m_temporary = true;
      slot = made;
    }
    return static_cast<T*>(slot);
  }
  CDC* Dc(HDC handle) {
    if (!handle) return nullptr;
    CDC*& slot = dcs[handle];
    if (!slot) {
      slot = new CDC;
      slot->m_hDC = slot->m_hAttribDC = handle;
      slot->m_temporary = true;
    }
    return slot;
  }
  void Clear() {
    for (auto& [h, o] : objects) {
      // The handle is taken out first, as the wrapper's end must not be the end of the object.
      o->m_hObject = nullptr;
      delete o;
    }
    for (auto& [h, d] : dcs) {
      d->m_hDC = nullptr;
      delete d;
    }
    objects.clear();
    dcs.clear();
  }
  ~GdiTemps() { Clear(); }
};

namespace {
GdiTemps& Temps() {
  // Each thread has a table of its own, so no lock is needed, and AfxDeleteTempGdiObjects clears
  // that of the calling thread only.
  thread_local GdiTemps temps;
  return temps;
}
}  // namespace

void AfxDeleteTempGdiObjects() { Temps().Clear(); }

// ---- Objects ----

BOOL CGdiObject::Attach(HGDIOBJ object) {
  // A wrapper holds one handle at a time: with one inside, Attach refuses rather than drop it. A
  // null from a failed Create call becomes FALSE here.
  if (!object || m_hObject) return FALSE;
  m_hObject = object;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ object = m_hObject;
  m_hObject = nullptr;
  return object;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject || m_temporary) return FALSE;
  // Detach empties the wrapper before the delete, so it keeps no dead handle for the destructor to
  // delete again.
  bool ok = ::plat::DeleteObject(Detach());
  return ok ? TRUE : FALSE;
}

// The ::plat:: prefix is needed here and below because a member hides the drawing layer's function
// of the same name.
int CGdiObject::GetObject(int size, void* out) const { return ::plat::GetObject(m_hObject, size, out); }
CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) { return Temps().Object<CGdiObject>(object); }

BOOL CPen::CreatePen(int style, int width, COLORREF color) { return Attach(::plat::CreatePen(style, width, color)); }
CPen* CPen::FromHandle(HPEN pen) { return Temps().Object<CPen>(pen); }

BOOL CBrush::CreateSolidBrush(COLORREF color) { return Attach(::plat::CreateSolidBrush(color)); }
BOOL CBrush::CreateSysColorBrush(int index) { return Attach(::plat::CreateSolidBrush(GetSysColor(index))); }
CBrush* CBrush::FromHandle(HBRUSH brush) { return Temps().Object<CBrush>(brush); }

BOOL CFont::CreateFontIndirect(const LOGFONT* lf) { return lf ? Attach(::plat::CreateFontIndirect(lf)) : FALSE; }
BOOL CFont::CreatePointFont(int pointSizeTenths, const char16_t* face, CDC*) {
  LOGFONT lf{};
  // Tenths of a point, 720 to the inch, become pixels at 192 to the inch: 90 (9 points) gives 90 *
  // 192 / 720 = 24, so -24. A negative height asks for character height, without the internal
  // leading. The context argument has no part in it.
  lf.lfHeight = -(pointSizeTenths * 192 / 720);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  // Stops one short of LF_FACESIZE; the zeroed LOGFONT supplies the terminator. A null face leaves
  // the name empty.
  for (int i = 0; face && face[i] && i + 1 < LF_FACESIZE; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirect(&lf);
}
int CFont::GetLogFont(LOGFONT* lf) const { return GetObject(sizeof(LOGFONT), lf); }
CFont* CFont::FromHandle(HFONT font) { return Temps().Object<CFont>(font); }

BOOL CBitmap::LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCEW(id)); }
BOOL CBitmap::LoadBitmap(const char16_t* name) { return Attach(LoadBitmapW(AfxGetResourceHandle(), name)); }
BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return Attach(::plat::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}
BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits) {
  return Attach(::plat::CreateBitmap(width, height, planes, bpp, bits));
}
int CBitmap::GetBitmap(BITMAP* bm) const { return GetObject(sizeof(BITMAP), bm); }
CBitmap* CBitmap::FromHandle(HBITMAP bitmap) { return Temps().Object<CBitmap>(bitmap); }

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
  return Attach(::plat::CreateRectRgn(left, top, right, bottom));
}
BOOL CRgn::CreateRectRgnIndirect(const RECT* r) { return Attach(::plat::CreateRectRgnIndirect(r)); }
int CRgn::CombineRgn(CRgn* a, CRgn* b, int mode) {
  // The result goes into this region. Its handle is passed by value, so the call can't supply one:
  // the region must have been created before.
  return ::plat::CombineRgn(*this, a ? static_cast<HRGN>(*a) : nullptr, b ? static_cast<HRGN>(*b) : nullptr, mode);
}

// ---- Contexts ----

CDC::~CDC() {
  if (m_owned && m_hDC) ::plat::DeleteDC(m_hDC);
}

BOOL CDC::Attach(HDC dc) {
  if (!dc || m_hDC) return FALSE;
  m_hDC = m_hAttribDC = dc;
  return TRUE;
}

HDC CDC::Detach() {
  HDC dc = m_hDC;
  m_hDC = m_hAttribDC = nullptr;
  m_owned = false;
  return dc;
}

CDC* CDC::FromHandle(HDC dc) { return Temps().Dc(dc); }

BOOL CDC::CreateCompatibleDC(CDC* dc) {
  // Checked before anything is made, as Attach would refuse the new context and nobody would hold
  // it.
  if (m_hDC) return FALSE;
  HDC made = ::plat::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
  if (!made) return FALSE;
  Attach(made);
  m_owned = true;
  return TRUE;
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  // Read before Detach, which clears it. A context that was only attached is let go, not deleted,
  // and the answer is FALSE.
  bool owned = m_owned;
  HDC dc = Detach();
  return owned && ::plat::DeleteDC(dc) ? TRUE : FALSE;
}

int CDC::SaveDC() { return ::plat::SaveDC(m_hDC); }
BOOL CDC::RestoreDC(int level) { return ::plat::RestoreDC(m_hDC, level); }

CPen* CDC::SelectObject(CPen* pen) {
  // The former pen comes back as a temporary wrapper, not as the CPen it may have been selected
  // from, so compare handles, not pointers. It can be passed to SelectObject again to restore the
  // pen, but not kept past idle time. The brush, font and bitmap overloads work alike.
  return CPen::FromHandle(static_cast<HPEN>(::plat::SelectObject(m_hDC, pen ? pen->m_hObject : nullptr)));
}
CBrush* CDC::SelectObject(CBrush* brush) {
  return CBrush::FromHandle(static_cast<HBRUSH>(::plat::SelectObject(m_hDC, brush ? brush->m_hObject : nullptr)));
}
CFont* CDC::SelectObject(CFont* font) {
  return CFont::FromHandle(static_cast<HFONT>(::plat::SelectObject(m_hDC, font ? font->m_hObject : nullptr)));
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  return CBitmap::FromHandle(
      static_cast<HBITMAP>(::plat::SelectObject(m_hDC, bitmap ? bitmap->m_hObject : nullptr)));
}
CGdiObject* CDC::SelectStockObject(int index) {
  return CGdiObject::FromHandle(::plat::SelectObject(m_hDC, GetStockObject(index)));
}
HGDIOBJ CDC::SelectObject(HGDIOBJ object) { return ::plat::SelectObject(m_hDC, object); }

COLORREF CDC::SetTextColor(COLORREF color) { return ::plat::SetTextColor(m_hDC, color); }
COLORREF CDC::GetTextColor() const { return ::plat::GetTextColor(m_hDC); }
COLORREF CDC::SetBkColor(COLORREF color) { return ::plat::SetBkColor(m_hDC, color); }
COLORREF CDC::GetBkColor() const { return ::plat::GetBkColor(m_hDC); }
int CDC::SetBkMode(int mode) { return ::plat::SetBkMode(m_hDC, mode); }
int CDC::SetROP2(int mode) { return ::plat::SetROP2(m_hDC, mode); }
UINT CDC::SetTextAlign(UINT align) { return ::plat::SetTextAlign(m_hDC, align); }
int CDC::GetDeviceCaps(int index) const { return ::plat::GetDeviceCaps(m_hDC, index); }
POINT CDC::SetViewportOrg(int x, int y) {
  POINT old{};
  SetViewportOrgEx(m_hDC, x, y, &old);
  return old;
}
POINT CDC::GetViewportOrg() const {
  POINT org{};
  GetViewportOrgEx(m_hDC, &org);
  return org;
}
int CDC::GetClipBox(RECT* box) const { return ::plat::GetClipBox(m_hDC, box); }
int CDC::IntersectClipRect(int left, int top, int right, int bottom) {
  return ::plat::IntersectClipRect(m_hDC, left, top, right, bottom);
}
int CDC::IntersectClipRect(const RECT* r) { return IntersectClipRect(r->left, r->top, r->right, r->bottom); }
int CDC::ExcludeClipRect(int left, int top, int right, int bottom) {
  return ::plat::ExcludeClipRect(m_hDC, left, top, right, bottom);
}
int CDC::SelectClipRgn(CRgn* rgn) { return ::plat::SelectClipRgn(m_hDC, rgn ? static_cast<HRGN>(*rgn) : nullptr); }

POINT CDC::MoveTo(int x, int y) {
  POINT old{};
  MoveToEx(m_hDC, x, y, &old);
  return old;
}
BOOL CDC::LineTo(int x, int y) { return ::plat::LineTo(m_hDC, x, y); }
BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
  return ::plat::Rectangle(m_hDC, left, top, right, bottom);
}
BOOL CDC::Rectangle(const RECT* r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
BOOL CDC::Ellipse(int left, int top, int right, int bottom) { return ::plat::Ellipse(m_hDC, left, top, right, bottom); }
BOOL CDC::RoundRect(int left, int top, int right, int bottom, int ew, int eh) {
  return ::plat::RoundRect(m_hDC, left, top, right, bottom, ew, eh);
}
BOOL CDC::Polyline(const POINT* pts, int count) { return ::plat::Polyline(m_hDC, pts, count); }
BOOL CDC::Polygon(const POINT* pts, int count) { return ::plat::Polygon(m_hDC, pts, count); }
COLORREF CDC::SetPixel(int x, int y, COLORREF color) { return ::plat::SetPixel(m_hDC, x, y, color); }
COLORREF CDC::GetPixel(int x, int y) const { return ::plat::GetPixel(m_hDC, x, y); }
void CDC::FillRect(const RECT* r, CBrush* brush) { ::plat::FillRect(m_hDC, r, brush ? static_cast<HBRUSH>(*brush) : nullptr); }
void CDC::FillSolidRect(const RECT* r, COLORREF color) {
  // An opaque text call with no characters just fills r with the background colour, so no brush
  // has to be made. The old colour is put back so that later text isn't affected.
  COLORREF old = ::plat::SetBkColor(m_hDC, color);
  ::plat::ExtTextOut(m_hDC, 0, 0, ETO_OPAQUE, r, nullptr, 0, nullptr);
  ::plat::SetBkColor(m_hDC, old);
}
void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, color);
}
void CDC::FrameRect(const RECT* r, CBrush* brush) { ::plat::FrameRect(m_hDC, r, brush ? static_cast<HBRUSH>(*brush) : nullptr); }
void CDC::InvertRect(const RECT* r) { ::plat::InvertRect(m_hDC, r); }
void CDC::DrawFocusRect(const RECT* r) { ::plat::DrawFocusRect(m_hDC, r); }
void CDC::Draw3dRect(const RECT* r, COLORREF topLeft, COLORREF bottomRight) {
  const int x = r->left, y = r->top, cx = r->right - r->left, cy = r->bottom - r->top;
  // For r = 0, 0, 10, 10 the top line covers x 0 to 8 and the left line y 0 to 8, while the right
  // and bottom lines run the full 10 pixels. The top-right and bottom-left corners thus get
  // bottomRight.
  FillSolidRect(x, y, cx - 1, 1, topLeft);
  FillSolidRect(x, y, 1, cy - 1, topLeft);
  FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
  FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}
BOOL CDC::DrawIcon(int x, int y, HICON icon) { return ::plat::DrawIcon(m_hDC, x, y, icon); }
BOOL CDC::PatBlt(int x, int y, int w, int h, DWORD rop) { return ::plat::PatBlt(m_hDC, x, y, w, h, rop); }
BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) {
  return ::plat::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, rop);
}
BOOL CDC::StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, DWORD rop) {
  return ::plat::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, rop);
}

BOOL CDC::TextOut(int x, int y, const char16_t* text, int count) { return ::plat::TextOut(m_hDC, x, y, text, count); }
BOOL CDC::TextOut(int x, int y, const CString& text) { return TextOut(x, y, text.GetString(), text.GetLength()); }
BOOL CDC::ExtTextOut(int x, int y, UINT options, const RECT* r, const char16_t* text, UINT count, const int* dx) {
  return ::plat::ExtTextOut(m_hDC, x, y, options, r, text, count, dx);
}
int CDC::DrawText(const char16_t* text, int count, RECT* r, UINT format) {
  return ::plat::DrawText(m_hDC, text, count, r, format);
}
int CDC::DrawText(const CString& text, RECT* r, UINT format) {
  return DrawText(text.GetString(), text.GetLength(), r, format);
}
SIZE CDC::GetTextExtent(const char16_t* text, int count) const {
  SIZE size{};
  GetTextExtentPoint32(m_hDC, text, count, &size);
  return size;
}
SIZE CDC::GetTextExtent(const CString& text) const { return GetTextExtent(text.GetString(), text.GetLength()); }
BOOL CDC::GetTextMetrics(TEXTMETRIC* tm) const { return ::plat::GetTextMetrics(m_hDC, tm); }

// BeginPaint and the later EndPaint need the same window, so it is kept first. If BeginPaint gives
// no context, Attach leaves m_hDC null and the destructor skips EndPaint.
CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(BeginPaint(m_hWnd, &m_ps)); }
CPaintDC::~CPaintDC() {
  if (m_hDC) {
    // Empties the wrapper, since the context goes back through EndPaint, which finds it in m_ps.
    Detach();
    EndPaint(m_hWnd, &m_ps);
  }
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::plat::GetDC(m_hWnd)); }
CClientDC::~CClientDC() {
  if (m_hDC) ::plat::ReleaseDC(m_hWnd, Detach());
}

}  // namespace plat
