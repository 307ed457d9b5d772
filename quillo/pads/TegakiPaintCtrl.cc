/*
 * Mouse messages become strokes that are drawn twice, on the window for immediate feedback and on
 * an off-screen picture from which painting, saving and undo work. The picture, the undo and redo
 * images and the loaded background are separate layers of the canvas size, and flags tell which of
 * them currently count. A press saves the undo image, moves draw or erase, and the release ends
 * the stroke. The canvas rectangle must be set before the control is bound, because binding
 * creates the layers from it.
 */
#include "quillo/pads/TegakiPaintCtrl.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/drawing/Gdi.h"
#include "platform/windows/Paint.h"

using namespace plat;

IMPLEMENT_DYNAMIC(TegakiPaintCtrl, CStatic)

BEGIN_MESSAGE_MAP(TegakiPaintCtrl, CStatic)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_PAINT()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

// A canvas-size 32-bit bitmap kept top-down and selected into its own
// memory context.
struct TegakiPaintCtrl::Layer {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  // The bitmap the context was created with; it must be selected back before ours can be deleted.
  HGDIOBJ first = nullptr;
  // Points into the bitmap's own memory, so it is valid only as long as the bitmap and is not
  // freed separately.
  uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;

  // Rows of 32-bit pixels need no padding, so the size is exact: 320 x 240 gives 307200 bytes.
  size_t bytes() const { return size_t(width) * size_t(height) * 4; }

  // Returns a white layer that the caller must pass to Free, or null with nothing left allocated.
  static Layer* Make(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down, as the picture file runs
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = uint32_t(width) * 4u * uint32_t(height);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
      if (bitmap) DeleteObject(bitmap);
      return nullptr;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) {
      DeleteObject(bitmap);
      return nullptr;
    }
    auto* layer = new Layer;
    layer->dc = dc;
    layer->bitmap = bitmap;
    layer->first = SelectObject(dc, bitmap);
    layer->bits = static_cast<uint8_t*>(bits);
    layer->width = width;
    layer->height = height;
    layer->FillWhite();
    return layer;
  }
  // Takes the pointer by reference and nulls it, so a second call does nothing. The bitmap is
  // deselected first, since GDI does not delete one that is still selected into a context.
  static void Free(Layer*& layer) {
    if (!layer) return;
    SelectObject(layer->dc, layer->first);
    DeleteDC(layer->dc);
    DeleteObject(layer->bitmap);
    delete layer;
    layer = nullptr;
  }

  void FillWhite() { std::memset(bits, 0xFF, bytes()); }
  // The byte count comes from this layer, so both layers must have the same size.
  void CopyFrom(const Layer& other) { std::memcpy(bits, other.bits, bytes()); }
};

TegakiPaintCtrl::TegakiPaintCtrl() = default;

// Each of these steps does nothing when OnDestroy has already run it.
TegakiPaintCtrl::~TegakiPaintCtrl() {
  EndStroke();
  FreeTools();
  Release();
}

// The 4 pixels come off the whole width and height, not each side: a canvas from 10 to 334 is 320
// wide inside.
void TegakiPaintCtrl::SetCanvasRect(int left, int top, int right, int bottom) {
  m_canvasRect = RECT{left, top, right, bottom};
  m_innerWidth = right - left - 4;
  m_innerHeight = bottom - top - 4;
}

void TegakiPaintCtrl::SetPenWidth(int width) { m_penWidth = m_eraserWidth = width; }

// With an eraser selected the colour is only remembered, and SelectPen applies it later.
void TegakiPaintCtrl::SetPenColor(COLORREF colour) {
  m_penColor = colour;
  if (m_toolMode == kPen) m_currentColor = colour;
}

void TegakiPaintCtrl::SelectPen() {
  m_toolMode = kPen;
  m_currentColor = m_penColor;
}

// The restoring eraser copies pixels and uses no colour, so only the white one sets the current
// colour; it draws like a pen.
void TegakiPaintCtrl::SelectEraser() {
  if (m_hasBackground) {
    m_toolMode = kEraserRestore;
  } else {
    m_toolMode = kEraserWhite;
    m_currentColor = 0xFFFFFF;
  }
}

// A new undo image ends any redo, since the redo image no longer follows from the picture. The
// background flag is saved along with the pixels so that the eraser can be matched to them later.
void TegakiPaintCtrl::SaveUndoImage() {
  if (!m_picture || !m_undo) return;
  m_undo->CopyFrom(*m_picture);
  m_undoAvailable = true;
  m_redoAvailable = false;
  m_undoHasBackground = m_hasBackground;
}

void TegakiPaintCtrl::SaveRedoImage() {
  if (!m_picture || !m_redo) return;
  m_redo->CopyFrom(*m_picture);
  m_redoAvailable = true;
  m_redoHasBackground = m_hasBackground;
}

// After a step back or forward the eraser follows the restored background.
void TegakiPaintCtrl::AdjustEraser() {
  if (m_toolMode != kEraserRestore && m_toolMode != kEraserWhite) return;
  if (m_hasBackground) {
    m_toolMode = kEraserRestore;
  } else {
    m_toolMode = kEraserWhite;
    m_currentColor = 0xFFFFFF;
  }
}

// Swaps the picture back one step: with B shown and A saved, B goes to the redo layer and A to the
// picture. The current picture must be saved before it is overwritten.
void TegakiPaintCtrl::Undo() {
  if (!m_undoAvailable || !m_picture) return;
  SaveRedoImage();
  m_picture->CopyFrom(*m_undo);
  m_undoAvailable = false;
  m_hasBackground = m_undoHasBackground;
  AdjustEraser();
  RepaintAll();
}

void TegakiPaintCtrl::Redo() {
  if (!m_redoAvailable || !m_picture) return;
  // This call clears the redo flag but leaves the redo layer's pixels alone, so the copy below
  // still finds them.
  SaveUndoImage();
  m_picture->CopyFrom(*m_redo);
  m_redoAvailable = false;
  m_hasBackground = m_redoHasBackground;
  AdjustEraser();
  RepaintAll();
}

// The background layer itself stays and only its flag is cleared, so that Undo can bring back both
// the picture and the restoring eraser.
void TegakiPaintCtrl::Clear() {
  SaveUndoImage();
  if (m_picture) m_picture->FillWhite();
  m_modified = false;
  m_hasBackground = false;
  if (m_toolMode == kPen) {
    m_currentColor = m_penColor;
  } else {
    m_toolMode = kEraserWhite;
    m_currentColor = 0xFFFFFF;
  }
  RepaintAll();
}

void TegakiPaintCtrl::DrawBitmapResource(UINT id) {
  if (!m_picture) return;
  CBitmap bitmap;
  if (!bitmap.LoadBitmap(id)) return;
  BITMAP bm{};
  bitmap.GetBitmap(&bm);
  HDC src = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(src, bitmap);
  BitBlt(m_picture->dc, 0, 0, bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY);
  // The bitmap has to leave the context before its CBitmap wrapper deletes it at the end of the
  // function.
  SelectObject(src, old);
  DeleteDC(src);
  RepaintAll();
}

// An 800 x 600 picture in a 320 x 320 canvas gets height 600 * 320 / 800 = 240 and top 40, so {0,
// 40, 320, 280}. One of 100 x 50 keeps its size at {110, 135, 210, 185}. The products are formed
// in 64 bits because large dimensions could overflow an int.
RECT TegakiPaintCtrl::FitRect(int w, int h, int innerWidth, int innerHeight) {
  const int X = innerWidth, Y = innerHeight;
  if (w <= 0 || h <= 0) return RECT{0, 0, 0, 0};
  if (w < X && h < Y) {
    const int left = (X - w) / 2, top = (Y - h) / 2;
    return RECT{left, top, left + w, top + h};
  }
  if (h < w) {
    // At least one row for a picture far wider than high.
    const int height = std::max(1, int(int64_t(h) * X / w));
    const int top = (Y - height) / 2;
    return RECT{0, top, X, top + height};
  }
  if (w < h) {
    const int width = std::max(1, int(int64_t(w) * Y / h));
    const int left = (X - width) / 2;
    return RECT{left, 0, left + width, Y};
  }
  return RECT{0, 0, X, Y};
}

bool TegakiPaintCtrl::LoadPicture(const char16_t* path) { return LoadRotatedPicture(path, 0.0f); }

// Nothing of the control changes until TakeBackground, so a failure to decode, turn or resize
// leaves the canvas alone. Turning comes before fitting because a quarter turn exchanges width and
// height.
bool TegakiPaintCtrl::LoadRotatedPicture(const char16_t* path, float degrees) {
  if (!path || m_innerWidth <= 0 || m_innerHeight <= 0) return false;
  Image decoded;
  if (LoadImageFile(path, 32, &decoded) != ImageStatus::kOk) return false;
  Image turned;
  if (degrees == 0.0f) {
    turned = std::move(decoded);
  } else if (!RotateImageDegrees(decoded, degrees, &turned)) {
    return false;
  }
  const RECT fit = FitRect(turned.width, turned.height, m_innerWidth, m_innerHeight);
  Image sized = ResizeImage(turned, fit.right - fit.left, fit.bottom - fit.top);
  if (sized.empty()) return false;
  Image canvas = MakeImage(m_innerWidth, m_innerHeight, 32);
  for (int y = 0; y < sized.height; ++y) {
    std::memcpy(canvas.row(fit.top + y) + size_t(fit.left) * 4, sized.row(y), size_t(sized.width) * 4);
  }
  return TakeBackground(std::move(canvas));
}

// A failed load keeps the canvas, background included, as it was.
bool TegakiPaintCtrl::TakeBackground(Image&& fitted) {
  if (!m_picture) return false;
  Layer* background = Layer::Make(m_innerWidth, m_innerHeight);
  if (!background) return false;
  for (int y = 0; y < m_innerHeight; ++y) {
    std::memcpy(background->bits + size_t(y) * size_t(m_innerWidth) * 4, fitted.row(y), size_t(m_innerWidth) * 4);
  }
  // The old background is released only once its replacement exists.
  Layer::Free(m_background);
  m_background = background;
  m_picture->CopyFrom(*m_background);
  m_modified = true;
  // There is now something to restore, so a white eraser switches over; a selected pen stays
  // selected.
  if (m_toolMode == kEraserWhite) m_toolMode = kEraserRestore;
  m_hasBackground = true;
  // The saved images were drawn over the previous background, and stepping back to them would not
  // match the new one.
  m_undoAvailable = m_redoAvailable = false;
  RepaintAll();
  return true;
}

namespace {

// The picture's pixels as they are; the fourth byte of each is whatever
// drawing left there.
Image PixelsOf(const uint8_t* bits, int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  image.bpp = 32;
  image.stride = width * 4;
  // Copies the pixels, so the image stays valid when the layer is drawn on or freed.
  image.pixels.assign(bits, bits + size_t(width) * size_t(height) * 4);
  return image;
}

}  // namespace

bool TegakiPaintCtrl::SaveJpeg(const char16_t* path) {
  if (!path || !m_picture) return false;
  // The encoder reads three bytes of each pixel: no need to set the fourth.
  const Image picture = PixelsOf(m_picture->bits, m_picture->width, m_picture->height);
  return SaveJpegFile(picture, path) == ImageStatus::kOk;
}

Image TegakiPaintCtrl::Picture() const {
  if (!m_picture) return {};
  Image image = PixelsOf(m_picture->bits, m_picture->width, m_picture->height);
  // Sets bytes 3, 7, 11 and so on to 255, making every pixel opaque for callers that read the
  // fourth byte as alpha.
  for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  return image;
}

void TegakiPaintCtrl::PreSubclassWindow() {
  CStatic::PreSubclassWindow();
  MoveWindow(m_canvasRect.left, m_canvasRect.top, m_innerWidth, m_innerHeight, FALSE);
  Setup();
  // A control already shown has only its old size painted.
  Invalidate(FALSE);
}

// Makes all three layers or none, so later code can test one pointer at a time. Releasing first
// keeps a repeated binding from leaking the old layers, and drops the background too.
bool TegakiPaintCtrl::Setup() {
  Release();
  if (m_innerWidth <= 0 || m_innerHeight <= 0) return false;
  m_picture = Layer::Make(m_innerWidth, m_innerHeight);
  m_undo = Layer::Make(m_innerWidth, m_innerHeight);
  m_redo = Layer::Make(m_innerWidth, m_innerHeight);
  if (!m_picture || !m_undo || !m_redo) {
    Release();
    return false;
  }
  return true;
}

void TegakiPaintCtrl::Release() {
  Layer::Free(m_picture);
  Layer::Free(m_undo);
  Layer::Free(m_redo);
  Layer::Free(m_background);
}

// The undo image is taken before the stroke touches a pixel, so one undo step covers the whole
// stroke.
void TegakiPaintCtrl::OnLButtonDown(UINT flags, POINT pt) {
  if (!m_readOnly) {
    m_penDown = true;
    m_last = pt;
    SaveUndoImage();
    BeginStroke();
  }
  Default();
  (void)flags;
}

// The static control's class takes double taps: a stroke that starts where
// the last one started, soon after it, comes as one and is a stroke too.
void TegakiPaintCtrl::OnLButtonDblClk(UINT flags, POINT pt) { OnLButtonDown(flags, pt); }

void TegakiPaintCtrl::OnLButtonUp(UINT flags, POINT pt) {
  if (!m_readOnly) {
    m_penDown = false;
    EndStroke();
  }
  Default();
  (void)flags;
  (void)pt;
}

void TegakiPaintCtrl::OnMouseMove(UINT flags, POINT pt) {
  // A desktop mouse moving with no button down is no stroke.
  if (!m_readOnly && (flags & MK_LBUTTON)) {
    m_modified = true;
    // A drag that began outside the control arrives with the button down but without a press here,
    // and must not draw.
    if (m_penDown) {
      if (m_toolMode == kEraserRestore) {
        EraseSquare(pt.x, pt.y);
      } else {
        DrawSegment(pt.x, pt.y);
      }
      // Each segment starts where the previous one ended, which joins the moves into one line.
      m_last = pt;
    }
  }
  Default();
}

namespace {

// Puts the previous pen and brush back before returning, because FreeTools deletes these objects
// and they must not be selected anywhere by then.
void Stroke(HDC dc, HPEN pen, HBRUSH brush, POINT from, POINT to, bool dot) {
  HGDIOBJ oldPen = SelectObject(dc, pen);
  MoveToEx(dc, from.x, from.y, nullptr);
  LineTo(dc, to.x, to.y);
  if (dot) {
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    Ellipse(dc, to.x, to.y, to.x, to.y);
    SelectObject(dc, oldBrush);
  }
  SelectObject(dc, oldPen);
}

}  // namespace

// The window's context is taken for each stroke rather than kept for the
// control's life: the page scrolls and other windows cover it between
// strokes, and a kept context would draw where the canvas was.
void TegakiPaintCtrl::BeginStroke() {
  // A second press without a release in between would otherwise leak the first context.
  EndStroke();
  if (m_hWnd) m_strokeDC = ::plat::GetDC(m_hWnd);
}

// Can be called with no stroke in progress. The context must go back while its window still
// exists, which is why OnDestroy calls this as well.
void TegakiPaintCtrl::EndStroke() {
  if (m_strokeDC) ::plat::ReleaseDC(m_hWnd, m_strokeDC);
  m_strokeDC = nullptr;
}

void TegakiPaintCtrl::FreeTools() {
  if (m_pen) DeleteObject(m_pen);
  if (m_brush) DeleteObject(m_brush);
  m_pen = nullptr;
  m_brush = nullptr;
}

void TegakiPaintCtrl::DrawSegment(int x, int y) {
  // (-1, -1) is the starting value of m_last and means that there is no point yet to draw from.
  if (m_last.x == -1 && m_last.y == -1) return;
  // The pen and brush are kept between segments and rebuilt only when the width or colour differs
  // from the one they were made with.
  if (!m_pen || m_toolWidth != m_penWidth || m_toolColor != m_currentColor) {
    FreeTools();
    m_pen = CreatePen(PS_SOLID, m_penWidth, m_currentColor);
    m_brush = CreateSolidBrush(m_currentColor);
    m_toolWidth = m_penWidth;
    m_toolColor = m_currentColor;
  }
  const bool dot = m_penWidth > 2;
  if (m_strokeDC) Stroke(m_strokeDC, m_pen, m_brush, m_last, POINT{x, y}, dot);
  if (m_picture) Stroke(m_picture->dc, m_pen, m_brush, m_last, POINT{x, y}, dot);
}

void TegakiPaintCtrl::EraseSquare(int x, int y) {
  if (m_last.x == -1 && m_last.y == -1) return;
  if (!m_background) return;
  // With side 5 the offset is 5 / 2 + 1 = 3, so a point at x = 100 erases columns 97 to 101.
  const int s = m_eraserWidth, o = s / 2 + 1;
  // Window, picture and background share one coordinate system, so the same position serves as
  // source and target.
  if (m_strokeDC) BitBlt(m_strokeDC, x - o, y - o, s, s, m_background->dc, x - o, y - o, SRCCOPY);
  if (m_picture) BitBlt(m_picture->dc, x - o, y - o, s, s, m_background->dc, x - o, y - o, SRCCOPY);
}

void TegakiPaintCtrl::RepaintAll() {
  // FALSE skips erasing the window first, which would flicker; OnPaint copies the whole picture
  // over it.
  if (m_hWnd) Invalidate(FALSE);
}

// Strokes survive being covered because they are also in the picture, which is copied here in
// full.
void TegakiPaintCtrl::OnPaint() {
  CPaintDC dc(this);
  if (m_picture) BitBlt(dc, 0, 0, m_picture->width, m_picture->height, m_picture->dc, 0, 0, SRCCOPY);
}

// Frees everything while the window handle is still valid; painting and drawing check for null
// layers afterwards.
void TegakiPaintCtrl::OnDestroy() {
  EndStroke();
  FreeTools();
  Release();
  Default();
}
