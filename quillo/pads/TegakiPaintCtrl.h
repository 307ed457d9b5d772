// The freehand drawing control of the picture pages: the stylus draws in a
// pen colour and width, or erases (restoring the loaded picture under a
// square, or painting white); one step of undo and redo; a picture file
// (turned by a quarter turn first, if asked) becomes the background; the
// picture is saved as a JPEG file. Every stroke is drawn on the window and on
// the picture, whose pixels are kept top-down. UI thread only.
#pragma once
#include <string_view>

#include "platform/framework/ButtonCtrls.h"
#include "platform/framework/GdiObjects.h"
#include "platform/images/Image.h"

class TegakiPaintCtrl : public plat::CStatic {
  DECLARE_DYNAMIC(TegakiPaintCtrl)
 public:
  enum ToolMode { kPen = 1, kEraserRestore = 2, kEraserWhite = 3 };

  TegakiPaintCtrl();
  ~TegakiPaintCtrl() override;

  // Where the page places the canvas (page coordinates); the picture is 4
  // pixels smaller each way. Before the control is bound.
  void SetCanvasRect(int left, int top, int right, int bottom);
  void SetReadOnly(int readOnly) { m_readOnly = readOnly != 0; }
  // The pen width and the eraser's side.
  void SetPenWidth(int width);
  void SetPenColor(plat::COLORREF colour);
  void SelectPen();
  // Restores the background with a loaded picture, else paints white.
  void SelectEraser();
  int CanUndo() const { return m_undoAvailable; }
  int CanRedo() const { return m_redoAvailable; }
  void Undo();
  void Redo();
  void Clear();
  int IsModified() const { return m_modified; }
  // A bitmap of the resource library at (0, 0) of the picture.
  void DrawBitmapResource(plat::UINT id);
  // The picture file, fitted into the canvas, becomes the background and the
  // picture; false (nothing changed) when it cannot be read, is no picture or
  // is too large.
  bool LoadPicture(const char16_t* path);
  // The same, turned clockwise first by a multiple of 90 degrees.
  bool LoadRotatedPicture(const char16_t* path, float degrees);
  // True only when the whole file was written.
  bool SaveJpeg(const char16_t* path);

  // The rectangle a picture of w x h takes in the canvas: centred at its own
  // size when smaller, else the full width or height, kept in proportion.
  static plat::RECT FitRect(int w, int h, int innerWidth, int innerHeight);

  const plat::RECT& canvasRect() const { return m_canvasRect; }
  int innerWidth() const { return m_innerWidth; }
  int innerHeight() const { return m_innerHeight; }
  int toolMode() const { return m_toolMode; }
  int penWidth() const { return m_penWidth; }
  plat::COLORREF penColor() const { return m_penColor; }
  plat::COLORREF currentColor() const { return m_currentColor; }
  bool hasBackground() const { return m_hasBackground; }
  // The picture as drawn (top-down, 32 bits); empty before setup.
  plat::Image Picture() const;

 protected:
  void PreSubclassWindow() override;
  void OnLButtonDown(plat::UINT flags, plat::POINT pt);
  void OnLButtonDblClk(plat::UINT flags, plat::POINT pt);
  void OnLButtonUp(plat::UINT flags, plat::POINT pt);
  void OnMouseMove(plat::UINT flags, plat::POINT pt);
  void OnPaint();
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  struct Layer;
  bool Setup();
  void Release();
  void BeginStroke();
  void EndStroke();
  void FreeTools();
  void DrawSegment(int x, int y);
  void EraseSquare(int x, int y);
  void SaveUndoImage();
  void SaveRedoImage();
  void AdjustEraser();
  void RepaintAll();
  bool TakeBackground(plat::Image&& fitted);

  bool m_readOnly = false;
  bool m_penDown = false;
  plat::POINT m_last{-1, -1};
  bool m_modified = false;
  int m_toolMode = kPen;
  int m_penWidth = 5;
  plat::COLORREF m_currentColor = 0;
  plat::COLORREF m_penColor = 0;
  int m_eraserWidth = 5;
  plat::RECT m_canvasRect{};
  int m_innerWidth = 0;
  int m_innerHeight = 0;
  bool m_undoAvailable = false;
  bool m_redoAvailable = false;
  bool m_hasBackground = false;
  bool m_undoHasBackground = false;
  bool m_redoHasBackground = false;
  plat::HDC m_strokeDC = nullptr;  // the window's, while the pen is down
  plat::HPEN m_pen = nullptr;
  plat::HBRUSH m_brush = nullptr;
  int m_toolWidth = 0;
  plat::COLORREF m_toolColor = 0;
  Layer* m_picture = nullptr;
  Layer* m_undo = nullptr;
  Layer* m_redo = nullptr;
  Layer* m_background = nullptr;
};
