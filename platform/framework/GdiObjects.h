// Wrappers of the drawing layer's contexts and objects. A wrapper owns the
// handle it made or was given with Attach and deletes it with itself;
// FromHandle gives a temporary wrapper (deleted at idle time) that owns
// nothing. Bitmaps load by id through the resource handle. UI thread only.
#pragma once
#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/framework/Object.h"
#include "platform/framework/String.h"
#include "platform/windows/Paint.h"
#include "platform/windows/WinTypes.h"

namespace plat {

class CWnd;
class CDC;

class CGdiObject : public CObject {
  DECLARE_DYNAMIC(CGdiObject)
 public:
  CGdiObject() = default;
  // By GDI's rules an object must leave its context before it is deleted, so select the former one
  // back before the wrapper goes out of scope.
  ~CGdiObject() override { DeleteObject(); }
  // A copy would hold the same handle and delete it a second time.
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  // Null while the wrapper is empty, as it must be for Attach and the Create methods to succeed.
  HGDIOBJ m_hObject = nullptr;
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  BOOL Attach(HGDIOBJ object);
  // Passes ownership to the caller and leaves the wrapper empty, ready for another Attach.
  HGDIOBJ Detach();
  // Deletes the owned object (stock objects are left alone).
  BOOL DeleteObject();
  int GetObject(int size, void* out) const;
  // Answers null for a null handle. Owning wrappers aren't looked up, so even a handle held by one
  // gets a separate temporary.
  static CGdiObject* FromHandle(HGDIOBJ object);

 protected:
  // Set on wrappers from FromHandle; DeleteObject then answers FALSE and the handle lives on.
  bool m_temporary = false;
  friend struct GdiTemps;
};

class CPen : public CGdiObject {
  DECLARE_DYNAMIC(CPen)
 public:
  CPen() = default;
  // A constructor can't answer FALSE, so check GetSafeHandle for null afterwards.
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  BOOL CreatePen(int style, int width, COLORREF color);
  operator HPEN() const { return reinterpret_cast<HPEN>(m_hObject); }  // NOLINT
  static CPen* FromHandle(HPEN pen);
};

class CBrush : public CGdiObject {
  DECLARE_DYNAMIC(CBrush)
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  BOOL CreateSolidBrush(COLORREF color);
  // Takes the colour as it is at the call; a later change of the system colour doesn't reach the
  // brush.
  BOOL CreateSysColorBrush(int index);
  operator HBRUSH() const { return reinterpret_cast<HBRUSH>(m_hObject); }  // NOLINT
  static CBrush* FromHandle(HBRUSH brush);
};

class CFont : public CGdiObject {
  DECLARE_DYNAMIC(CFont)
 public:
  BOOL CreateFontIndirect(const LOGFONT* lf);
  // The size is in tenths of a point: 105 means 10.5 points and gives a height of -28.
  BOOL CreatePointFont(int pointSizeTenths, const char16_t* face, CDC* dc = nullptr);
  int GetLogFont(LOGFONT* lf) const;
  operator HFONT() const { return reinterpret_cast<HFONT>(m_hObject); }  // NOLINT
  static CFont* FromHandle(HFONT font);
};

class CBitmap : public CGdiObject {
  DECLARE_DYNAMIC(CBitmap)
 public:
  // The bitmap resource through the resource handle; FALSE when missing.
  BOOL LoadBitmap(UINT id);
  // The name may also be an id packed by MAKEINTRESOURCEW, which is how the overload above calls
  // it.
  BOOL LoadBitmap(const char16_t* name);
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  BOOL CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits);
  int GetBitmap(BITMAP* bm) const;
  operator HBITMAP() const { return reinterpret_cast<HBITMAP>(m_hObject); }  // NOLINT
  static CBitmap* FromHandle(HBITMAP bitmap);
};

class CRgn : public CGdiObject {
  DECLARE_DYNAMIC(CRgn)
 public:
  BOOL CreateRectRgn(int left, int top, int right, int bottom);
  BOOL CreateRectRgnIndirect(const RECT* r);
  int CombineRgn(CRgn* a, CRgn* b, int mode);
  operator HRGN() const { return reinterpret_cast<HRGN>(m_hObject); }  // NOLINT
};

class CDC : public CObject {
  DECLARE_DYNAMIC(CDC)
 public:
  CDC() = default;
  ~CDC() override;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC m_hDC = nullptr;
  // Set and cleared along with m_hDC by Attach and Detach; the calls of this class, getters too,
  // go through m_hDC.
  HDC m_hAttribDC = nullptr;
  operator HDC() const { return m_hDC; }  // NOLINT
  HDC GetSafeHdc() const { return m_hDC; }
  // Only lends the context: unlike a CGdiObject, the wrapper doesn't delete what it got this way.
  BOOL Attach(HDC dc);
  HDC Detach();
  static CDC* FromHandle(HDC dc);
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();
  int SaveDC();
  // Takes the number SaveDC gave, or -1 for the latest saved state.
  BOOL RestoreDC(int level);

  // Object selection: the previous object as a temporary wrapper.
  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  CFont* SelectObject(CFont* font);
  CBitmap* SelectObject(CBitmap* bitmap);
  // Answers the base type, as the index decides what kind of object gets replaced.
  CGdiObject* SelectStockObject(int index);
  // Makes no temporary wrapper, so the handle it answers isn't tied to idle time.
  HGDIOBJ SelectObject(HGDIOBJ object);

  COLORREF SetTextColor(COLORREF color);
  COLORREF GetTextColor() const;
  COLORREF SetBkColor(COLORREF color);
  COLORREF GetBkColor() const;
  int SetBkMode(int mode);
  int SetROP2(int mode);
  UINT SetTextAlign(UINT align);
  int GetDeviceCaps(int index) const;
  POINT SetViewportOrg(int x, int y);
  POINT GetViewportOrg() const;
  int GetClipBox(RECT* box) const;
  int IntersectClipRect(int left, int top, int right, int bottom);
  int IntersectClipRect(const RECT* r);
  int ExcludeClipRect(int left, int top, int right, int bottom);
  // A null region removes the clipping, as in GDI.
  int SelectClipRgn(CRgn* rgn);

  POINT MoveTo(int x, int y);
  BOOL LineTo(int x, int y);
  BOOL Rectangle(int left, int top, int right, int bottom);
  BOOL Rectangle(const RECT* r);
  BOOL Ellipse(int left, int top, int right, int bottom);
  BOOL RoundRect(int left, int top, int right, int bottom, int ew, int eh);
  BOOL Polyline(const POINT* pts, int count);
  BOOL Polygon(const POINT* pts, int count);
  COLORREF SetPixel(int x, int y, COLORREF color);
  COLORREF GetPixel(int x, int y) const;
  void FillRect(const RECT* r, CBrush* brush);
  void FillSolidRect(const RECT* r, COLORREF color);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
  void FrameRect(const RECT* r, CBrush* brush);
  void InvertRect(const RECT* r);
  void DrawFocusRect(const RECT* r);
  void Draw3dRect(const RECT* r, COLORREF topLeft, COLORREF bottomRight);
  BOOL DrawIcon(int x, int y, HICON icon);
  BOOL PatBlt(int x, int y, int w, int h, DWORD rop);
  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop);
  BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, DWORD rop);

  BOOL TextOut(int x, int y, const char16_t* text, int count);
  BOOL TextOut(int x, int y, const CString& text);
  BOOL ExtTextOut(int x, int y, UINT options, const RECT* r, const char16_t* text, UINT count, const int* dx);
  int DrawText(const char16_t* text, int count, RECT* r, UINT format);
  int DrawText(const CString& text, RECT* r, UINT format);
  SIZE GetTextExtent(const char16_t* text, int count) const;
  SIZE GetTextExtent(const CString& text) const;
  BOOL GetTextMetrics(TEXTMETRIC* tm) const;

 protected:
  bool m_temporary = false;
  // Decides whether the destructor and DeleteDC delete the context; Detach clears it.
  bool m_owned = false;  // made by CreateCompatibleDC
  friend struct GdiTemps;
};

// BeginPaint / EndPaint for the window's WM_PAINT.
class CPaintDC : public CDC {
 public:
  // Meant as a local object in the WM_PAINT handler: its destructor ends the painting.
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  // Filled by BeginPaint and needed again by EndPaint; rcPaint holds the area to repaint.
  PAINTSTRUCT m_ps{};

 private:
  HWND m_hWnd;
};

// GetDC / ReleaseDC on the client area.
class CClientDC : public CDC {
 public:
  // For a null wnd, GetDC gets a null window, which in Windows means the screen.
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 private:
  // Kept because ReleaseDC needs the window the context came from.
  HWND m_hWnd;
};
using CWindowDC = CClientDC;

// Deletes the temporary GDI wrappers (the application object's idle time).
void AfxDeleteTempGdiObjects();

}  // namespace plat
