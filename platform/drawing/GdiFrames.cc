// Edges, frame controls and gradients; see GdiFrames.h. Drawn with the
// context's own primitives, so clipping and origins apply as for any shape.
#include "platform/drawing/GdiFrames.h"

#include <algorithm>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/Gdi_private.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"

namespace plat {
namespace {

// A colour straight to the spans: edges draw many short lines, and a brush
// made and freed for each cost more than the line.
void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF c) {
  if (!dc) return;
  gdi::SpanWriter w(dc);
  const int ox = dc->dx(), oy = dc->dy();
  // Both ends are included, unlike LineTo with a thin pen, and may come in either order: (2,5) to
  // (6,5) fills columns 2 to 6 of row 5. The origins are added here because SpanWriter works in
  // device coordinates.
  const RECT r{std::min(x0, x1) + ox, std::min(y0, y1) + oy, std::max(x0, x1) + 1 + ox, std::max(y0, y1) + 1 + oy};
  // The copy mode is given outright, so the mix mode set in the context does not affect edges.
  w.Fill(r, PixelFromColor(c), R2_COPYPEN);
}

// One ring: top-left in one colour, bottom-right in the other.
void Ring(HDC dc, const RECT& r, unsigned flags, COLORREF topLeft, COLORREF bottomRight) {
  // The right and bottom of r are exclusive, hence the - 1. The bottom and right lines come last
  // and so own the top-right and bottom-left corner pixels; changing the order would change those
  // corners.
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (flags & BF_TOP) Line(dc, r.left, r.top, r.right - 1, r.top, topLeft);
  if (flags & BF_LEFT) Line(dc, r.left, r.top, r.left, r.bottom - 1, topLeft);
  if (flags & BF_BOTTOM) Line(dc, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, bottomRight);
  if (flags & BF_RIGHT) Line(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1, bottomRight);
}

// Moves only the sides that were drawn, so an edge with no left side leaves its content flush with
// the left border.
RECT Inset(const RECT& r, unsigned flags, int n) {
  RECT o = r;
  if (flags & BF_LEFT) o.left += n;
  if (flags & BF_TOP) o.top += n;
  if (flags & BF_RIGHT) o.right -= n;
  if (flags & BF_BOTTOM) o.bottom -= n;
  return o;
}

void Triangle(HDC dc, const RECT& r, unsigned dir, COLORREF c) {
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // The half-width is a quarter of the shorter side, but at least 2 so that a small button still
  // shows an arrow. In a 16 x 16 box at the origin s is 4, and the up arrow has the points (4,10),
  // (12,10) and (8,5).
  int s = std::max(2, std::min(r.right - r.left, r.bottom - r.top) / 4);
  POINT p[3];
  switch (dir) {
    case DFCS_SCROLLUP: p[0] = {cx - s, cy + s / 2}; p[1] = {cx + s, cy + s / 2}; p[2] = {cx, cy - s / 2 - 1}; break;
    case DFCS_SCROLLDOWN: p[0] = {cx - s, cy - s / 2}; p[1] = {cx + s, cy - s / 2}; p[2] = {cx, cy + s / 2 + 1}; break;
    case DFCS_SCROLLLEFT: p[0] = {cx + s / 2, cy - s}; p[1] = {cx + s / 2, cy + s}; p[2] = {cx - s / 2 - 1, cy}; break;
    default: p[0] = {cx - s / 2, cy - s}; p[1] = {cx - s / 2, cy + s}; p[2] = {cx + s / 2 + 1, cy}; break;
  }
  HBRUSH b = CreateSolidBrush(c);
  // The outline has the fill's colour, so the pen of the context does not show as a border.
  HPEN pen = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, pen);
  Polygon(dc, p, 3);
  // The old objects go back first, because DeleteObject refuses objects that are still selected.
  SelectObject(dc, ob);
  SelectObject(dc, op);
  DeleteObject(b);
  DeleteObject(pen);
}

// Returns a for num = 0 and b for num = den; den must not be 0. The channels are mixed as signed
// ints, since y - x may be negative: from 255 to 0 at 1/3 gives 255 - 85 = 170.
COLORREF Mix(COLORREF a, COLORREF b, int num, int den) {
  auto ch = [&](int s) {
    int x = int((a >> s) & 0xFF), y = int((b >> s) & 0xFF);
    return COLORREF(x + (y - x) * num / den) << s;
  };
  return ch(0) | ch(8) | ch(16);
}

}  // namespace

bool DrawEdge(HDC dc, RECT* rect, unsigned edge, unsigned flags) {
  if (!dc || !rect) return false;
  const COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), light = GetSysColor(COLOR_3DLIGHT),
                 shadow = GetSysColor(COLOR_BTNSHADOW), dark = GetSysColor(COLOR_3DDKSHADOW),
                 frame = GetSysColor(COLOR_WINDOWFRAME);
  // The rings shrink this copy; the caller's rectangle changes only with BF_ADJUST.
  RECT r = *rect;
  unsigned outer = edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER), inner = edge & (BDR_RAISEDINNER | BDR_SUNKENINNER);
  if (flags & (BF_FLAT | BF_MONO)) {
    // The phone's flat look: one plain ring (two for a double edge).
    COLORREF c = (flags & BF_MONO) ? frame : shadow;
    // The comma joins the ring and the inset into one statement, so both depend on the if.
    if (outer) Ring(dc, r, flags, c, c), r = Inset(r, flags, 1);
    if (inner) Ring(dc, r, flags, (flags & BF_MONO) ? c : GetSysColor(COLOR_BTNFACE),
                    (flags & BF_MONO) ? c : GetSysColor(COLOR_BTNFACE)),
        r = Inset(r, flags, 1);
  } else {
    if (outer) {
      // For either ring the raised bit wins if both bits are set. A raised outer ring is light at
      // the top left and dark at the bottom right; a sunken one has shadow and highlight there.
      bool raised = outer & BDR_RAISEDOUTER;
      Ring(dc, r, flags, raised ? light : shadow, raised ? dark : hi);
      r = Inset(r, flags, 1);
    }
    if (inner) {
      bool raised = inner & BDR_RAISEDINNER;
      Ring(dc, r, flags, raised ? hi : dark, raised ? shadow : light);
      r = Inset(r, flags, 1);
    }
  }
  // Filled after the insets, so the face does not cover the rings. Thin rectangles may have
  // nothing left inside.
  if ((flags & BF_MIDDLE) && r.right > r.left && r.bottom > r.top) FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  // Hands back the inner area: a double edge on all sides turns 0,0,20,20 into 2,2,18,18.
  if (flags & BF_ADJUST) *rect = r;
  return true;
}

// Works on a copy and leaves the caller's rectangle alone. An unknown type draws nothing and
// returns false.
bool DrawFrameControl(HDC dc, RECT* rect, unsigned type, unsigned state) {
  if (!dc || !rect) return false;
  RECT r = *rect;
  const bool pushed = state & DFCS_PUSHED, inactive = state & DFCS_INACTIVE;
  const COLORREF text = GetSysColor(inactive ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
  switch (type) {
    case DFC_SCROLL: {
      FillRect(dc, &r, GetSysColorBrush(pushed ? COLOR_BTNSHADOW : COLOR_BTNFACE));
      // Without BF_ADJUST r keeps its size, so the arrow is centred in the whole button.
      DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_FLAT);
      // The two low bits of the state choose the arrow's direction.
      Triangle(dc, r, state & 0x3, pushed ? GetSysColor(COLOR_BTNHIGHLIGHT) : text);
      return true;
    }
    case DFC_CAPTION: {
      // A framed "ok" (or a cross) in the caption's text colour.
      COLORREF c = GetSysColor(COLOR_CAPTIONTEXT);
      RECT b{r.left + 2, r.top + 3, r.right - 2, r.bottom - 3};
      HBRUSH frame = CreateSolidBrush(c);
      // Inverted before the frame and the sign are drawn, so that those keep their own colour on
      // the inverted ground.
      if (pushed) InvertRect(dc, &b);
      FrameRect(dc, &b, frame);
      DeleteObject(frame);
      if (state & DFCS_CAPTIONOKBTN) {
        LOGFONT lf{};
        // Two thirds of the box height, at least 8: a 30-pixel button has a box of 24 and asks for
        // 16. The negative sign requests a character height, not a cell height, as usual for
        // LOGFONT.
        lf.lfHeight = -std::max(8, (b.bottom - b.top) * 2 / 3);
        lf.lfWeight = 700;
        HFONT f = CreateFontIndirect(&lf);
        HGDIOBJ of = SelectObject(dc, f);
        int oldMode = SetBkMode(dc, TRANSPARENT);
        COLORREF oldColour = SetTextColor(dc, c);
        DrawText(dc, u"ok", 2, &b, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SetTextColor(dc, oldColour);
        SetBkMode(dc, oldMode);
        SelectObject(dc, of);
        DeleteObject(f);
      } else {
        int s = std::min(b.right - b.left, b.bottom - b.top) / 4;
        int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
        // A pen wider than 1 also draws the end point of a line, so the four arms of the cross
        // come out equal.
        HPEN pen = CreatePen(PS_SOLID, 2, c);
        HGDIOBJ op = SelectObject(dc, pen);
        MoveToEx(dc, cx - s, cy - s, nullptr);
        LineTo(dc, cx + s, cy + s);
        MoveToEx(dc, cx + s, cy - s, nullptr);
        LineTo(dc, cx - s, cy + s);
        SelectObject(dc, op);
        DeleteObject(pen);
      }
      return true;
    }
    case DFC_BUTTON: {
      if (state & DFCS_BUTTONPUSH) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | ((state & DFCS_FLAT) ? BF_FLAT : 0));
        return true;
      }
      // The box is a square at the top left of the rectangle; the rest is left for the caller to
      // paint.
      int side = std::min(r.right - r.left, r.bottom - r.top);
      RECT box{r.left, r.top, r.left + side, r.top + side};
      HBRUSH bg = GetSysColorBrush(inactive || pushed ? COLOR_BTNFACE : COLOR_WINDOW);
      // Created here and deleted at the end of the case, so each branch must deselect it first.
      // The system colour brushes are shared and are not deleted.
      HBRUSH fg = CreateSolidBrush(text);
      if (state & DFCS_BUTTONRADIO) {
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
        HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, bg);
        Ellipse(dc, box.left, box.top, box.right, box.bottom);
        if (state & DFCS_CHECKED) {
          // The brush returned here is bg and can be dropped; ob still holds the context's
          // original brush for the restore below.
          SelectObject(dc, fg);
          // The dot is inset by a quarter plus one: side 16 gives m = 5 and a dot 6 pixels wide.
          int m = side / 4 + 1;
          Ellipse(dc, box.left + m, box.top + m, box.right - m, box.bottom - m);
        }
        SelectObject(dc, op);
        SelectObject(dc, ob);
        DeleteObject(pen);
      } else {
        FillRect(dc, &box, bg);
        HBRUSH edge = GetSysColorBrush(COLOR_BTNSHADOW);
        FrameRect(dc, &box, edge);
        if (state & DFCS_CHECKED) {
          int w = std::max(1, side / 8);
          // The tick runs along its upper side and back along the lower one, 2 * w below. For side
          // 16, w is 2 and the points from the box corner are (3,8), (6,10), (13,3), (13,7),
          // (6,14), (3,12).
          POINT p[6] = {{box.left + side / 5, box.top + side / 2},
                        {box.left + side * 2 / 5, box.bottom - side / 4 - w},
                        {box.right - side / 5, box.top + side / 5},
                        {box.right - side / 5, box.top + side / 5 + 2 * w},
                        {box.left + side * 2 / 5, box.bottom - side / 4 + w},
                        {box.left + side / 5, box.top + side / 2 + 2 * w}};
          HPEN pen = CreatePen(PS_SOLID, 1, text);
          HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, fg);
          Polygon(dc, p, 6);
          SelectObject(dc, op);
          SelectObject(dc, ob);
          DeleteObject(pen);
        }
      }
      DeleteObject(fg);
      return true;
    }
    default: return false;
  }
}

bool FillGradient(HDC dc, const RECT& r, COLORREF from, COLORREF to, bool vertical) {
  if (!dc) return false;
  int span = vertical ? r.bottom - r.top : r.right - r.left;
  if (span <= 0 || r.right <= r.left || r.bottom <= r.top) return true;
  // Runs of one colour are filled at once.
  int start = 0;
  // Dividing by span - 1 makes the last row or column exactly the end colour. A span of 1 would
  // divide by zero, hence the max; it shows the start colour.
  COLORREF run = Mix(from, to, 0, std::max(1, span - 1));
  for (int i = 1; i <= span; ++i) {
    // One step past the end, ~run differs from run for certain, which forces the last run out.
    // Over 100 columns, a channel going from 0 to 3 gives runs of 33, 33, 33 and 1 columns.
    COLORREF c = i < span ? Mix(from, to, i, std::max(1, span - 1)) : ~run;
    if (c == run) continue;
    RECT part = vertical ? RECT{r.left, r.top + start, r.right, r.top + i} : RECT{r.left + start, r.top, r.left + i, r.bottom};
    HBRUSH b = CreateSolidBrush(run);
    FillRect(dc, &part, b);
    DeleteObject(b);
    start = i;
    run = c;
  }
  return true;
}

bool GradientFill(HDC dc, const TRIVERTEX* v, uint32_t count, const void* mesh, uint32_t meshCount, uint32_t mode) {
  // Only the two rectangle modes are handled; other modes fail before anything is drawn.
  if (!dc || !v || !mesh || (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V)) return false;
  const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
  // Vertex channels have 16 bits, of which the high byte is used: 0xFF00 becomes 255.
  auto colour = [](const TRIVERTEX& t) { return RGB(uint8_t(t.Red >> 8), uint8_t(t.Green >> 8), uint8_t(t.Blue >> 8)); };
  // All indices are checked before the first fill, so a bad one leaves no half-drawn mesh.
  for (uint32_t i = 0; i < meshCount; ++i)
    if (rects[i].UpperLeft >= count || rects[i].LowerRight >= count) return false;
  for (uint32_t i = 0; i < meshCount; ++i) {
    const TRIVERTEX& a = v[rects[i].UpperLeft];
    const TRIVERTEX& b = v[rects[i].LowerRight];
    RECT r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    // The colours belong to the vertices, wherever they lie.
    bool vertical = mode == GRADIENT_FILL_RECT_V;
    // The rectangle was put in order above, so the colours must follow. If a.x is 50 and b.x is 10
    // in a horizontal fill, b's colour starts at the left. Only the gradient's own direction
    // counts.
    bool swapped = vertical ? a.y > b.y : a.x > b.x;
    FillGradient(dc, r, swapped ? colour(b) : colour(a), swapped ? colour(a) : colour(b), vertical);
  }
  return true;
}

}  // namespace plat
