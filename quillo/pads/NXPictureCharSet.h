// Pictogram glyph sets: one set's code table and its glyph strip at one
// glyph size (13, 24, 32 or 64 pixels; 12 square cells a row in code-table
// order), and the process-wide set of each kind that every control painting
// text shares. Text is laid out with U+3013 in a pictogram's place; the
// glyph is then painted over that cell.
//
// UI thread only: the process-wide sets are shared by every painting control
// without a lock.
#pragma once
#include <cstdint>

#include "platform/framework/GdiObjects.h"
#include "platform/modules/Modules.h"

class NXPictureCharSet : public plat::CBitmap {
  DECLARE_DYNAMIC(NXPictureCharSet)
 public:
  enum class Kind { kPictograms, kWebPictograms };

  // Tries the kind's glyph library; without it the strips come from the
  // resource library. The code table is known from here on.
  explicit NXPictureCharSet(Kind kind);
  ~NXPictureCharSet() override;

  // Loads the strip for size 13, 24, 32 or 64; false for other sizes (the set
  // untouched) or when the strip cannot be loaded (the set then has none).
  bool Load(int size);
  // The resource module Load takes the strips from now: the glyph library,
  // or else the program's resource library.
  plat::HINSTANCE StripModule() const;

  // Index of a code in the table, -1 when absent.
  int GetIndex(int code) const;
  // Code of an index, 0 outside the loaded glyphs.
  uint16_t GetCode(int index) const;

  // The code's glyph stretched onto `rect`, its background left out, on the
  // selection mark when `mark`; false (nothing drawn) when the code is not
  // in the set or no strip is loaded.
  bool DrawChar(plat::HDC dc, const plat::RECT& rect, int code, bool mark, bool focused);
  void DrawGlyph(plat::HDC dc, const plat::RECT& rect, int index, bool mark, bool focused);

  // Whole rows of glyphs from `firstRow` with their top left at (x, y),
  // their background left out.
  void DrawRows(plat::HDC dc, int x, int y, int firstRow, int rowCount);

  // The selection behind a glyph: the rectangle filled with the highlight
  // colour (focused) or the button face colour.
  static void DrawSelectionMark(plat::HDC dc, const plat::RECT& rect, bool focused);

  Kind kind() const { return kind_; }
  int glyphCount() const { return glyphCount_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int bitmapWidth() const { return bitmapWidth_; }
  int bitmapHeight() const { return bitmapHeight_; }
  int glyphSize() const { return glyphSize_; }

 private:
  Kind kind_;
  const uint16_t* codes_;
  plat::HMODULE library_ = nullptr;
  int glyphCount_ = 0;
  int rows_ = 0;
  int columns_ = 0;
  int bitmapWidth_ = 0;
  int bitmapHeight_ = 0;
  int glyphSize_ = 0;
};

// The process-wide set loaded for text of `size` pixels: 1 to 13 the
// 13-pixel glyphs, 14 to 24 the 24-pixel ones, 25 to 32 the 32-pixel ones,
// larger the 64-pixel ones (the 32-pixel ones when a glyph library has no
// such strip); null for sizes below 1, or when the strip cannot be loaded.
// Each glyph size has a set of its own, loaded at its first request and kept
// while the resource library it came from stays the program's.
NXPictureCharSet* GetPictureCharSet(int size);
NXPictureCharSet* GetWebPictureCharSet(int size);

// Paints the glyph of a pictogram of either set over its cell, a square as
// high as the cell is (or as wide, when narrower) centred in it, from the
// set for text of `pixelHeight` pixels. The cell is first filled with the
// context's background colour, or the highlight colour when `selected`.
// False when the code is no pictogram or has no glyph at that height: the
// cell is left as the text painted it (U+3013).
bool DrawPictureChar(plat::HDC dc, const plat::RECT& cell, int code, int pixelHeight, bool selected = false);
// The same in the pixelHeight square whose top left is (x, y).
bool DrawPictureChar(plat::HDC dc, int x, int y, int code, int pixelHeight);

// Makes the process-wide sets and lets the edit controls paint pictogram
// glyphs (the program's start).
void InstallPictureCharSets();
