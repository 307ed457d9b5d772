// Framework wrappers of the static and button controls: CStatic, CButton
// and CBitmapButton (an owner-drawn button showing one of four bitmaps of
// the resource library: up, down, focused, disabled).
//
// An owner-drawn CButton draws in DrawItem (WM_DRAWITEM reflected from the
// parent); a class that does not override DrawItem leaves the drawing to
// the parent's own WM_DRAWITEM handling.
#pragma once
#include "platform/framework/GdiObjects.h"
#include "platform/framework/Wnd.h"

namespace plat {

class CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)
 public:
  BOOL Create(const char16_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
  HBITMAP SetBitmap(HBITMAP bitmap);  // the previous one
  HBITMAP GetBitmap() const;
  HICON SetIcon(HICON icon);
  HICON GetIcon() const;
};

class CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)
 public:
  BOOL Create(const char16_t* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  UINT GetState() const;
  void SetState(BOOL highlight);
  int GetCheck() const;
  void SetCheck(int check);
  UINT GetButtonStyle() const;  // the low byte of the style
  void SetButtonStyle(UINT style, BOOL redraw = TRUE);
  HBITMAP SetBitmap(HBITMAP bitmap);
  HBITMAP GetBitmap() const;
  HICON SetIcon(HICON icon);
  HICON GetIcon() const;

  virtual void DrawItem(DRAWITEMSTRUCT* dis);

 protected:
  DECLARE_MESSAGE_MAP()
  // Set by the base DrawItem: nobody drew, the parent may.
  bool m_drawItemDeclined = false;
};

class CBitmapButton : public CButton {
  DECLARE_DYNAMIC(CBitmapButton)
 public:
  // Bitmap resources through the resource handle; 0 leaves a state without
  // its own bitmap (the up bitmap shows). FALSE when one named cannot load.
  BOOL LoadBitmaps(UINT up, UINT down = 0, UINT focus = 0, UINT disabled = 0);
  BOOL LoadBitmaps(const char16_t* up, const char16_t* down = nullptr, const char16_t* focus = nullptr,
                   const char16_t* disabled = nullptr);
  // The button takes the size of its up bitmap.
  void SizeToContent();
  void DrawItem(DRAWITEMSTRUCT* dis) override;

  CBitmap m_bitmap;

 private:
  // The down, focused and disabled pictures are made when first drawn: most
  // buttons only ever show the up one. Their names were found in m_module.
  struct StatePicture {
    const char16_t* name = nullptr;
    CBitmap bitmap;
  };
  const CBitmap* Picture(StatePicture& state);
  HINSTANCE m_module = nullptr;
  StatePicture m_down, m_focus, m_disabled;
};

}  // namespace plat
