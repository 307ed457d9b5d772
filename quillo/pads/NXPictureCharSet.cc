#include "quillo/pads/NXPictureCharSet.h"

#include <algorithm>

#include "platform/controls/Edit.h"
#include "platform/drawing/SystemColors.h"
#include "platform/framework/WinApp.h"
#include "platform/resources/Resources.h"
#include "platform/windows/DialogTemplate.h"
#include "quillo/pads/PictureCharCodes.h"

using namespace plat;

IMPLEMENT_DYNAMIC(NXPictureCharSet, CBitmap)

namespace {

struct SetInfo {
  const char16_t* library;
  const uint16_t* codes;
  int count;
  UINT bitmap13, bitmap24, bitmap32, bitmap64;
};

// The strips' background, left out when a glyph is drawn: a colour glyph
// stands on whatever is behind it.
constexpr COLORREF kStripKey = RGB(255, 0, 255);

const SetInfo& Info(NXPictureCharSet::Kind kind) {
  static const SetInfo pictograms{u"VkPictureChar.dll", kPictureCharCodes, kPictureCharCount, 21016, 21012, 21013, 21014};
  static const SetInfo web{u"VkWebPictureChar.dll", kWebPictureCharCodes, kWebPictureCharCount, 21020, 21021, 21022, 21023};
  return kind == NXPictureCharSet::Kind::kPictograms ? pictograms : web;
}

}  // namespace

NXPictureCharSet::NXPictureCharSet(Kind kind)
    : kind_(kind), codes_(Info(kind).codes), library_(LoadLibrary(Info(kind).library)) {}

NXPictureCharSet::~NXPictureCharSet() {
  DeleteObject();
  if (library_) FreeLibrary(library_);
}

bool NXPictureCharSet::Load(int size) {
  const SetInfo& info = Info(kind_);
  UINT id = 0;
  switch (size) {
    case 13: id = info.bitmap13; break;
    case 24: id = info.bitmap24; break;
    case 32: id = info.bitmap32; break;
    case 64: id = info.bitmap64; break;
    default: return false;
  }
  DeleteObject();
  glyphCount_ = rows_ = columns_ = bitmapWidth_ = bitmapHeight_ = glyphSize_ = 0;
  BITMAP bm{};
  if (!Attach(LoadBitmapW(StripModule(), MAKEINTRESOURCEW(id))) || !GetBitmap(&bm) || bm.bmWidth <= 0 ||
      bm.bmHeight <= 0) {
    DeleteObject();
    return false;
  }
  bitmapWidth_ = bm.bmWidth;
  bitmapHeight_ = bm.bmHeight;
  glyphSize_ = size;
  columns_ = bitmapWidth_ / size;
  rows_ = bitmapHeight_ / size;
  glyphCount_ = info.count;
  return true;
}

HINSTANCE NXPictureCharSet::StripModule() const {
  return library_ ? AfxResourceHandleOf(library_) : AfxGetResourceHandle();
}

int NXPictureCharSet::GetIndex(int code) const { return FindPictureCharCode(codes_, code); }

uint16_t NXPictureCharSet::GetCode(int index) const {
  return index < 0 || index >= glyphCount_ ? 0 : codes_[index];
}

bool NXPictureCharSet::DrawChar(HDC dc, const RECT& rect, int code, bool mark, bool focused) {
  const int index = GetIndex(code);
  if (index < 0 || !m_hObject || columns_ <= 0) return false;
  DrawGlyph(dc, rect, index, mark, focused);
  return true;
}

void NXPictureCharSet::DrawGlyph(HDC dc, const RECT& rect, int index, bool mark, bool focused) {
  if (mark) DrawSelectionMark(dc, rect, focused);
  if (!m_hObject || columns_ <= 0) return;
  TransparentImage(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   static_cast<HBITMAP>(m_hObject), (index % columns_) * glyphSize_, (index / columns_) * glyphSize_,
                   glyphSize_, glyphSize_, kStripKey);
}

void NXPictureCharSet::DrawRows(HDC dc, int x, int y, int firstRow, int rowCount) {
  if (!m_hObject || rowCount <= 0) return;
  TransparentImage(dc, x, y, bitmapWidth_, rowCount * glyphSize_, static_cast<HBITMAP>(m_hObject), 0,
                   firstRow * glyphSize_, bitmapWidth_, rowCount * glyphSize_, kStripKey);
}

void NXPictureCharSet::DrawSelectionMark(HDC dc, const RECT& rect, bool focused) {
  FillRect(dc, &rect, GetSysColorBrush(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
}

namespace {

// The process-wide sets, one per glyph size, made and loaded once and kept
// for the process: a message window paints text of several sizes at every
// open, and painting may go on until the very end, after any static
// destruction would have run.
struct SharedSet {
  NXPictureCharSet* set = nullptr;
  bool loaded = false;
  HINSTANCE from = nullptr;  // the module the strip was loaded from
};

SharedSet& Shared(NXPictureCharSet::Kind kind, int glyph) {
  static SharedSet sets[2][4];
  SharedSet& shared =
      sets[kind == NXPictureCharSet::Kind::kPictograms ? 0 : 1][glyph == 13 ? 0 : glyph == 24 ? 1 : glyph == 32 ? 2 : 3];
  if (!shared.set) shared.set = new NXPictureCharSet(kind);
  return shared;
}

NXPictureCharSet* LoadedSet(NXPictureCharSet::Kind kind, int glyph) {
  SharedSet& shared = Shared(kind, glyph);
  // A strip that could not be loaded is tried again at the next request,
  // and one from a resource library no longer the program's is reloaded.
  const HINSTANCE module = shared.set->StripModule();
  if (!shared.loaded || shared.from != module) {
    shared.loaded = shared.set->Load(glyph);
    shared.from = module;
  }
  return shared.loaded ? shared.set : nullptr;
}

// Every text size has glyphs: the nearest strip at or above it, stretched
// down (or, above 64, up); a glyph library without the 64-pixel strip
// leaves large text the 32-pixel glyphs.
NXPictureCharSet* SharedForSize(NXPictureCharSet::Kind kind, int size) {
  if (size <= 0) return nullptr;
  if (size <= 13) return LoadedSet(kind, 13);
  if (size <= 24) return LoadedSet(kind, 24);
  if (size <= 32) return LoadedSet(kind, 32);
  NXPictureCharSet* large = LoadedSet(kind, 64);
  return large ? large : LoadedSet(kind, 32);
}

bool PaintPictogram(HDC dc, const RECT& cell, char16_t code, int pixelHeight, bool selected) {
  return DrawPictureChar(dc, cell, code, pixelHeight, selected);
}

}  // namespace

NXPictureCharSet* GetPictureCharSet(int size) { return SharedForSize(NXPictureCharSet::Kind::kPictograms, size); }
NXPictureCharSet* GetWebPictureCharSet(int size) {
  return SharedForSize(NXPictureCharSet::Kind::kWebPictograms, size);
}

bool DrawPictureChar(HDC dc, const RECT& cell, int code, int pixelHeight, bool selected) {
  NXPictureCharSet* set = nullptr;
  if (GetPictureCharIndex(code) >= 0) set = GetPictureCharSet(pixelHeight);
  else if (GetWebPictureCharIndex(code) >= 0) set = GetWebPictureCharSet(pixelHeight);
  if (!set || !set->GetSafeHandle()) return false;
  const int side = std::min(cell.right - cell.left, cell.bottom - cell.top);
  if (side <= 0) return false;
  // The cell takes its background over the text's stand-in character.
  if (selected) {
    FillRect(dc, &cell, GetSysColorBrush(COLOR_HIGHLIGHT));
  } else {
    CBrush back(GetBkColor(dc));
    FillRect(dc, &cell, back);
  }
  const int x = cell.left + (cell.right - cell.left - side) / 2;
  const int y = cell.top + (cell.bottom - cell.top - side) / 2;
  return set->DrawChar(dc, RECT{x, y, x + side, y + side}, code, false, true);
}

bool DrawPictureChar(HDC dc, int x, int y, int code, int pixelHeight) {
  return DrawPictureChar(dc, RECT{x, y, x + pixelHeight, y + pixelHeight}, code, pixelHeight);
}

void InstallPictureCharSets() {
  for (int glyph : {13, 24, 32, 64}) {
    Shared(NXPictureCharSet::Kind::kPictograms, glyph);
    Shared(NXPictureCharSet::Kind::kWebPictograms, glyph);
  }
  SetPictogramPainter(&PaintPictogram);
}
