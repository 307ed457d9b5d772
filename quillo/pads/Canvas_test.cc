// The drawing canvas as a person uses it: stylus drags on a page seen on the
// screen and in the saved JPEG, undo and redo, the eraser, pictures fitted
// and turned; the pen colour palette, the rotation dialog, the pen state bar
// and the height of the handwritten page's fields.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/drawing/Screen.h"
#include "platform/drawing/SystemColors.h"
#include "platform/files/Files.h"
#include "platform/framework/File.h"
#include "platform/framework/WinApp.h"
#include "platform/images/Image.h"
#include "platform/windows/Controls.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Session.h"
#include "platform/windows/Windows.h"
#include "quillo/message/NXSetImageRotationDlg.h"
#include "quillo/pads/CStateDisplayTegakiBar.h"
#include "quillo/pads/NXPenColorDlg.h"
#include "quillo/pads/NXTegakiFields.h"
#include "quillo/pads/TegakiPaintCtrl.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

// 0x00RRGGBB from a 0x00BBGGRR colour.
uint32_t Rgb(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

bool FileExists(const char16_t* path) { return GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES; }

// Compares the three colour channels one by one, so a difference in one is not hidden by the
// others: 0xE01010 and 0xE81010 are near at tolerance 8, but not at 7.
bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  }
  return true;
}

// A child's rectangle in its parent's client coordinates.
RECT ChildRect(HWND parent, int id) {
  RECT r{};
  ::plat::GetWindowRect(::plat::GetDlgItem(parent, id), &r);
  // GetWindowRect answers in screen coordinates. Only the corner is converted; the size is added
  // back unchanged.
  POINT p{r.left, r.top};
  ScreenToClient(parent, &p);
  return RECT{p.x, p.y, p.x + (r.right - r.left), p.y + (r.bottom - r.top)};
}

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06X", v);
  return buf;
}

// An image of one colour, or of four quarters (top-left, top-right,
// bottom-left, bottom-right).
Image Quarters(int w, int h, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br) {
  Image img = MakeImage(w, h, 32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Halves are rounded down, so with an odd size the right and bottom quarters get the extra
      // column and row. Equal colours for all four give a plain picture.
      const uint32_t c = y < h / 2 ? (x < w / 2 ? tl : tr) : (x < w / 2 ? bl : br);
      uint8_t* p = img.row(y) + size_t(x) * 4;
      // The bytes of a pixel lie blue, green, red in memory, the low byte of 0xRRGGBB first.
      p[0] = uint8_t(c);
      p[1] = uint8_t(c >> 8);
      p[2] = uint8_t(c >> 16);
    }
  }
  return img;
}

// Gives each test a 480 x 640 popup page and a canvas that is bound only when MakeCanvas is
// called. Tests look at two things that can differ: PictureAt reads the canvas's own picture,
// ScreenAt what has reached the display. Input goes through the driver as real drags, so the
// window has to exist and be idle first.
class CanvasTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    ASSERT_TRUE(page_.CreateEx(0, AfxRegisterWndClass(0), u"page", WS_POPUP | WS_VISIBLE, 0, 0, 480, 640, nullptr,
                               nullptr));
    driver_->PumpUntilIdle();
  }
  void TearDown() override {
    // A test such as FitRules never binds the canvas, so there may be no window. When there is
    // one, the child goes before its parent page.
    if (canvas_.m_hWnd) canvas_.DestroyWindow();
    page_.DestroyWindow();
    QuilloTest::TearDown();
  }

  // The canvas as the page binds it: a 454 x 454 rectangle at (13, 83).
  void MakeCanvas() {
    // The rectangle is set before the window is subclassed. The static starts at 10 x 10, so a
    // canvas that ignored the rectangle would be caught by the size checks.
    canvas_.SetCanvasRect(13, 83, 467, 537);
    HWND hwnd = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 0, 0, 10, 10, page_.m_hWnd,
                                reinterpret_cast<HMENU>(1145), nullptr, nullptr);
    ASSERT_TRUE(canvas_.SubclassWindow(hwnd));
    driver_->PumpUntilIdle();
  }
  // A drag in canvas coordinates.
  void Drag(POINT from, POINT to) {
    // The driver works in screen coordinates, so both ends are converted, on copies.
    POINT a = from, b = to;
    canvas_.ClientToScreen(&a);
    canvas_.ClientToScreen(&b);
    driver_->Drag(a, b, 8);
  }
  uint32_t ScreenAt(int x, int y) {
    POINT p{x, y};
    canvas_.ClientToScreen(&p);
    // Captures the whole screen and looks the point up there, so whatever covers the canvas would
    // show in the result.
    Image shot = driver_->Capture();
    return shot.At(p.x, p.y);
  }
  uint32_t PictureAt(int x, int y) { return canvas_.Picture().At(x, y); }
  static void WritePicture(const Image& img, const char16_t* path) {
    ASSERT_EQ(SavePngFile(img, path), ImageStatus::kOk);
  }

  CWnd page_;
  TegakiPaintCtrl canvas_;
};

TEST_F(CanvasTest, SetupGivesAWhitePictureOfTheInnerSize) {
  MakeCanvas();
  RECT window;
  canvas_.GetWindowRect(&window);
  page_.ScreenToClient(&window);
  EXPECT_EQ(window.left, 13);
  EXPECT_EQ(window.top, 83);
  // The rectangle given is 454 wide, 467 - 13, and the window comes out 4 smaller in each
  // direction while its corner stays at (13, 83).
  EXPECT_EQ(window.right - window.left, 450);
  EXPECT_EQ(window.bottom - window.top, 450);
  const Image picture = canvas_.Picture();
  ASSERT_EQ(picture.width, 450);
  ASSERT_EQ(picture.height, 450);
  EXPECT_EQ(picture.At(0, 0), kWhite);
  EXPECT_EQ(picture.At(449, 449), kWhite);
  EXPECT_EQ(ScreenAt(449, 449), kWhite);  // shown whole, not at the static's first size
  EXPECT_FALSE(canvas_.IsModified());

  // A bitmap of the resource library lands at the picture's origin.
  canvas_.DrawBitmapResource(325);
  driver_->PumpUntilIdle();
  // Pixel 98 of the top row is still white, so the bitmap changes nothing from that column on.
  EXPECT_EQ(PictureAt(0, 0), 0xB8D4F4u);
  EXPECT_EQ(ScreenAt(0, 0), 0xB8D4F4u);
  EXPECT_EQ(PictureAt(98, 0), kWhite);
}

TEST_F(CanvasTest, StrokesShowOnScreenAndInTheSavedJpeg) {
  // Each of the three widths is used with two colours. The rows are 60 apart, so the strokes and
  // the blank pixels checked around them do not interfere. Colours are COLORREF values, red in the
  // low byte: 0x0A50FF is 0xFF500A after Rgb.
  struct Case {
    int width;
    COLORREF colour;
    int y;
  } cases[] = {{2, 0x000000, 60}, {5, 0x0000FF, 120}, {10, 0x0A50FF, 180},
               {10, 0x000000, 240}, {2, 0x0000FF, 300}, {5, 0x0A50FF, 360}};
  MakeCanvas();
  for (const Case& c : cases) {
    canvas_.SetPenWidth(c.width);
    canvas_.SetPenColor(c.colour);
    Drag(POINT{40, c.y}, POINT{400, c.y});
  }
  EXPECT_TRUE(canvas_.IsModified());
  std::string why;
  EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(canvas_.m_hWnd), QUILLO_TESTDATA "/canvas_strokes.png",
                                                 &why))
      << why;
  ASSERT_TRUE(canvas_.SaveJpeg(u"\\drawn.jpg"));
  Image saved;
  ASSERT_EQ(LoadImageFile(u"\\drawn.jpg", 32, &saved), ImageStatus::kOk);
  ASSERT_EQ(saved.width, 450);
  ASSERT_EQ(saved.height, 450);
  for (const Case& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width) + " colour " + Hex(c.colour));
    // Three points well inside the stroke from 40 to 400, clear of its ends.
    for (int x : {60, 220, 380}) {
      EXPECT_EQ(PictureAt(x, c.y), Rgb(c.colour)) << x;
      EXPECT_EQ(ScreenAt(x, c.y), Rgb(c.colour)) << x;
      // A thin line's colour is spread over the encoder's 2 x 2 colour cells.
      const int tolerance = c.width == 2 ? 96 : 48;
      EXPECT_TRUE(Near(saved.At(x, c.y), Rgb(c.colour), tolerance)) << x << " " << Hex(saved.At(x, c.y));
    }
    // The stroke is as thick as the pen, no more.
    int rows = 0;
    // Counts exact matches of the pen colour in the 17 rows around the stroke. A pen of 5 has to
    // give 4 to 6 rows, which leaves room for rounding to either side.
    for (int y = c.y - 8; y <= c.y + 8; ++y) rows += PictureAt(220, y) == Rgb(c.colour);
    EXPECT_GE(rows, c.width - 1);
    EXPECT_LE(rows, c.width + 1);
    EXPECT_EQ(PictureAt(220, c.y - c.width - 2), kWhite);
    // The saved file is checked farther from the stroke than the picture is, as JPEG coding can
    // spread colour beyond its edge. For the pen of 10 at y 180 that is row 164 against 168.
    EXPECT_TRUE(Near(saved.At(220, c.y - c.width - 6), kWhite, 24));
  }
  EXPECT_EQ(PictureAt(20, 20), kWhite);
}

// Two strokes from the same spot in quick succession: the second one's
// down comes as a double tap, and it is a stroke all the same.
TEST_F(CanvasTest, ASecondStrokeFromTheSameSpotAtOnceIsDrawnToo) {
  MakeCanvas();
  Drag(POINT{100, 100}, POINT{380, 100});
  Drag(POINT{100, 100}, POINT{100, 380});
  // (300, 100) lies only on the horizontal stroke and (100, 300) only on the vertical one, so each
  // point tells of one stroke.
  EXPECT_EQ(PictureAt(300, 100), Rgb(0));
  EXPECT_EQ(PictureAt(100, 300), Rgb(0));
  EXPECT_EQ(ScreenAt(100, 300), Rgb(0));
  canvas_.Undo();
  EXPECT_EQ(PictureAt(100, 300), kWhite) << "the second stroke is its own undo step";
  EXPECT_EQ(PictureAt(300, 100), Rgb(0));
}

TEST_F(CanvasTest, ReadOnlyCanvasAndHoverMovesDrawNothing) {
  MakeCanvas();
  // With wParam 0 no button is held, which makes the move a hover and not part of a drag.
  canvas_.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(100, 100));
  EXPECT_FALSE(canvas_.IsModified());
  canvas_.SetReadOnly(1);
  Drag(POINT{40, 100}, POINT{400, 100});
  EXPECT_FALSE(canvas_.IsModified());
  // A refused stroke must not leave an undo step behind either.
  EXPECT_FALSE(canvas_.CanUndo());
  EXPECT_EQ(PictureAt(220, 100), kWhite);
}

TEST_F(CanvasTest, OneStepOfUndoAndRedo) {
  MakeCanvas();
  EXPECT_FALSE(canvas_.CanUndo());
  Drag(POINT{40, 100}, POINT{400, 100});
  // The steps build on each other and cannot be reordered: each starts from the state the one
  // before it left. The second redo has nothing to bring back, so it has to change neither the
  // pixel nor the flags.
  struct Step {
    const char* what;
    void (TegakiPaintCtrl::*op)();
    uint32_t pixel;
    bool canUndo, canRedo;
  } steps[] = {
      {"undo", &TegakiPaintCtrl::Undo, kWhite, false, true},
      {"redo", &TegakiPaintCtrl::Redo, 0x000000, true, false},
      {"second redo", &TegakiPaintCtrl::Redo, 0x000000, true, false},
      {"undo again", &TegakiPaintCtrl::Undo, kWhite, false, true},
  };
  for (const Step& s : steps) {
    (canvas_.*s.op)();
    driver_->PumpUntilIdle();
    EXPECT_EQ(PictureAt(220, 100), s.pixel) << s.what;
    EXPECT_EQ(ScreenAt(220, 100), s.pixel) << s.what;
    EXPECT_EQ(bool(canvas_.CanUndo()), s.canUndo) << s.what;
    EXPECT_EQ(bool(canvas_.CanRedo()), s.canRedo) << s.what;
  }
  // A new stroke after an undo drops the redo step.
  Drag(POINT{40, 200}, POINT{400, 200});
  // The last step above was an undo, so a redo was on offer until this stroke.
  EXPECT_FALSE(canvas_.CanRedo());
}

TEST_F(CanvasTest, EraserRestoresTheLoadedPictureUntilClearedThenPaintsWhite) {
  constexpr uint32_t kBlue = 0x2050C0;
  // All four quarters have the same colour, and 450 x 450 fills the canvas exactly, so a restored
  // pixel is blue wherever the eraser passes.
  WritePicture(Quarters(450, 450, kBlue, kBlue, kBlue, kBlue), u"\\blue.png");
  MakeCanvas();
  canvas_.SelectEraser();
  EXPECT_EQ(canvas_.toolMode(), TegakiPaintCtrl::kEraserWhite);
  ASSERT_TRUE(canvas_.LoadPicture(u"\\blue.png"));
  EXPECT_EQ(canvas_.toolMode(), TegakiPaintCtrl::kEraserRestore);  // loading turns 3 into 2
  // Loading a picture is not itself a step that can be undone.
  EXPECT_FALSE(canvas_.CanUndo());
  canvas_.SelectPen();
  canvas_.SetPenWidth(10);
  Drag(POINT{40, 100}, POINT{400, 100});
  EXPECT_EQ(PictureAt(220, 100), 0x000000u);
  canvas_.SelectEraser();
  EXPECT_EQ(canvas_.toolMode(), TegakiPaintCtrl::kEraserRestore);
  // The eraser passes over the middle of the black stroke only: x 220 turns blue again while x 300
  // stays black.
  Drag(POINT{200, 100}, POINT{240, 100});
  EXPECT_EQ(PictureAt(220, 100), kBlue);
  EXPECT_EQ(ScreenAt(220, 100), kBlue);
  EXPECT_EQ(PictureAt(300, 100), 0x000000u);  // outside the erased squares

  // Undo of the erase keeps the eraser restoring: the snapshot had the picture.
  canvas_.Undo();
  EXPECT_EQ(canvas_.toolMode(), TegakiPaintCtrl::kEraserRestore);
  canvas_.Clear();
  EXPECT_FALSE(canvas_.IsModified());
  // Clear drops the loaded picture, so the eraser has nothing left to restore and goes back to
  // painting white.
  EXPECT_EQ(canvas_.toolMode(), TegakiPaintCtrl::kEraserWhite);
  EXPECT_EQ(PictureAt(220, 300), kWhite);
  canvas_.SelectPen();
  Drag(POINT{40, 300}, POINT{400, 300});
  canvas_.SelectEraser();
  Drag(POINT{200, 300}, POINT{240, 300});
  EXPECT_EQ(PictureAt(220, 300), kWhite);
  EXPECT_EQ(PictureAt(300, 300), 0x000000u);
  // Undo of Clear brings the picture back and with it the restoring eraser.
  canvas_.Undo();
  canvas_.Undo();
  // Compares the two answers with each other, not with a fixed value: wherever the undos end, a
  // background and the restoring eraser have to go together.
  EXPECT_EQ(canvas_.hasBackground(), canvas_.toolMode() == TegakiPaintCtrl::kEraserRestore);
}

TEST_F(CanvasTest, FitRules) {
  // Pictures that fit keep their size, larger ones shrink in proportion, and the margins are
  // halved rounding down. 900 x 600 becomes 450 x 300, with top (450 - 300) / 2 = 75. 449 x 449
  // leaves a margin of 1, which halves to 0. 20000 x 1 would shrink to height 0, is held at 1, and
  // gets top 449 / 2 = 224.
  struct Case {
    int w, h;
    RECT fit;
  } cases[] = {
      {100, 80, {175, 185, 275, 265}},  // smaller: own size, centred
      {900, 600, {0, 75, 450, 375}},    // wider: full width
      {600, 900, {75, 0, 375, 450}},    // higher: full height
      {450, 450, {0, 0, 450, 450}},     {1000, 1000, {0, 0, 450, 450}},
      {449, 449, {0, 0, 449, 449}},     {450, 100, {0, 175, 450, 275}},
      {100, 450, {175, 0, 275, 450}},   {20000, 1, {0, 224, 450, 225}},  // never less than a row
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TegakiPaintCtrl::FitRect(c.w, c.h, 450, 450), c.fit) << c.w << " x " << c.h;
  }
}

TEST_F(CanvasTest, PicturesAreFittedAndTurned) {
  constexpr uint32_t kRed = 0xE01010, kGreen = 0x10C010, kBlue = 0x1010E0, kYellow = 0xE0E010;
  WritePicture(Quarters(100, 80, kRed, kRed, kRed, kRed), u"\\small.png");
  WritePicture(Quarters(900, 600, kGreen, kGreen, kGreen, kGreen), u"\\wide.png");
  WritePicture(Quarters(640, 480, kRed, kGreen, kBlue, kYellow), u"\\photo.png");
  MakeCanvas();

  ASSERT_TRUE(canvas_.LoadPicture(u"\\small.png"));
  EXPECT_TRUE(canvas_.IsModified());
  // Right and bottom of the fitted rectangle are exclusive: for {175, 185, 275, 265} the last red
  // pixel is (274, 264), and the pixels one step outside stay white.
  EXPECT_EQ(PictureAt(175, 185), kRed);
  EXPECT_EQ(PictureAt(274, 264), kRed);
  EXPECT_EQ(PictureAt(174, 185), kWhite);
  EXPECT_EQ(PictureAt(275, 264), kWhite);
  EXPECT_EQ(PictureAt(175, 265), kWhite);

  ASSERT_TRUE(canvas_.LoadPicture(u"\\wide.png"));
  EXPECT_EQ(PictureAt(0, 75), kGreen);
  EXPECT_EQ(PictureAt(449, 374), kGreen);
  EXPECT_EQ(PictureAt(0, 74), kWhite);
  EXPECT_EQ(PictureAt(449, 375), kWhite);

  // A quarter turn clockwise: 480 x 640 fitted to 337 x 450 at x 56; the
  // bottom-left quarter comes to the top-left.
  struct Turn {
    float degrees;
    uint32_t tl, tr, bl, br;
    RECT fit;
  } turns[] = {
      {90.0f, kBlue, kRed, kYellow, kGreen, {56, 0, 393, 450}},
      {270.0f, kGreen, kYellow, kRed, kBlue, {56, 0, 393, 450}},
      {180.0f, kYellow, kBlue, kGreen, kRed, {0, 56, 450, 393}},
      {0.0f, kRed, kGreen, kBlue, kYellow, {0, 56, 450, 393}},
  };
  for (const Turn& t : turns) {
    SCOPED_TRACE(t.degrees);
    ASSERT_TRUE(canvas_.LoadRotatedPicture(u"\\photo.png", t.degrees));
    driver_->PumpUntilIdle();
    const RECT& f = t.fit;
    // Sampled just inside each corner and with a tolerance, since scaling may blend pixels at the
    // edges.
    EXPECT_TRUE(Near(PictureAt(f.left + 2, f.top + 2), t.tl, 8));
    EXPECT_TRUE(Near(PictureAt(f.right - 3, f.top + 2), t.tr, 8));
    EXPECT_TRUE(Near(PictureAt(f.left + 2, f.bottom - 3), t.bl, 8));
    EXPECT_TRUE(Near(PictureAt(f.right - 3, f.bottom - 3), t.br, 8));
    EXPECT_TRUE(Near(ScreenAt(f.right - 3, f.bottom - 3), t.br, 8));
    // Only the sides that have a margin are probed, one pixel outside the picture. With no margin
    // the line compares white with white, which avoids reading at -1.
    EXPECT_EQ(f.left > 0 ? PictureAt(f.left - 1, 200) : kWhite, kWhite);
    EXPECT_EQ(f.top > 0 ? PictureAt(200, f.top - 1) : kWhite, kWhite);
  }
}

TEST_F(CanvasTest, AFailedLoadKeepsTheCanvas) {
  constexpr uint32_t kRed = 0xE01010;
  WritePicture(Quarters(100, 80, kRed, kRed, kRed, kRed), u"\\small.png");
  {
    CFile damaged;
    ASSERT_TRUE(damaged.Open(u"\\damaged.jpg", CFile::modeCreate | CFile::modeWrite));
    damaged.Write("\xFF\xD8\xFF\xE0not a picture", 16);
  }
  // A PNG that claims more pixels than the platform decodes.
  const uint8_t huge[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                          0, 0, 0x40, 0, 0, 0, 0x40, 0, 8, 2, 0, 0, 0, 0x5D, 0x6C, 0x3E, 0x2D};
  {
    CFile big;
    ASSERT_TRUE(big.Open(u"\\huge.png", CFile::modeCreate | CFile::modeWrite));
    big.Write(huge, sizeof huge);
  }
  MakeCanvas();
  ASSERT_TRUE(canvas_.LoadPicture(u"\\small.png"));
  canvas_.SelectEraser();
  // Each file has to fail through both ways of loading, and with no difference between a file that
  // cannot be decoded and one that is not there.
  for (const char16_t* path : {u"\\damaged.jpg", u"\\huge.png", u"\\missing.png"}) {
    EXPECT_FALSE(canvas_.LoadPicture(path));
    EXPECT_FALSE(canvas_.LoadRotatedPicture(path, 90.0f));
  }
  // The file itself is good here; the angle alone makes the call fail, as 45 is not a quarter
  // turn.
  EXPECT_FALSE(canvas_.LoadRotatedPicture(u"\\small.png", 45.0f));
  // (200, 200) lies inside the small picture, which sits at 175 to 275 by 185 to 265. Picture,
  // background flag and eraser mode must all survive the seven failed loads.
  EXPECT_EQ(PictureAt(200, 200), kRed);
  EXPECT_TRUE(canvas_.hasBackground());
  EXPECT_EQ(canvas_.toolMode(), TegakiPaintCtrl::kEraserRestore);
}

TEST_F(CanvasTest, SaveAnswersTrueOnlyForAWholeFile) {
  MakeCanvas();
  EXPECT_FALSE(canvas_.SaveJpeg(u"\\no such folder\\x.jpg"));
  // A failed save must not leave a file behind, so the file system is checked as well as the
  // answer.
  EXPECT_FALSE(FileExists(u"\\no such folder\\x.jpg"));
  EXPECT_TRUE(canvas_.SaveJpeg(u"\\x.jpg"));
  EXPECT_TRUE(FileExists(u"\\x.jpg"));

  TegakiPaintCtrl unbound;  // no picture made: nothing to save
  EXPECT_FALSE(unbound.SaveJpeg(u"\\y.jpg"));
  EXPECT_FALSE(FileExists(u"\\y.jpg"));
}

// ---- The pen colour palette ----

class PenColorTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
  }
  static int Focused() {
    // Gives the focused control's id, or 0 when no window has the focus, so that a lost focus
    // fails a comparison instead of passing a null handle on.
    HWND f = ::plat::GetFocus();
    return f ? ::plat::GetDlgCtrlID(f) : 0;
  }
};

TEST_F(PenColorTest, OpensOnTheCurrentColourAndArrowsWrap) {
  NXPenColorDlg dialog;
  dialog.m_colour = 0xFF0000;
  // Each row sets the focus itself before its key, so the rows do not depend on one another. The
  // first ones cover the wraps at the ends of the palette.
  struct Key {
    int from;
    UINT vk;
    int to;
  } keys[] = {
      {1178, VK_DOWN, 1166}, {1166, VK_UP, 1178},   {1170, VK_LEFT, 1187}, {1189, VK_RIGHT, 1178},
      {1183, VK_DOWN, 1184}, {1171, VK_UP, 1167},   {1186, VK_RIGHT, 1166}, {1166, VK_LEFT, 1186},
      // Inside a row Left and Right move sideways, not along a column.
      {1171, VK_RIGHT, 1172}, {1172, VK_LEFT, 1171}, {1173, VK_RIGHT, 1183}, {1187, VK_LEFT, 1183},
  };
  // DoModal does not return until the dialog closes, so everything that needs it open is handed
  // over beforehand and runs inside the call.
  driver_->AnswerNextModalWith([&](HWND hwnd) {
    // 1183 is the button of 0xFF0000, the colour set above.
    EXPECT_EQ(Focused(), 1183);
    RECT window;
    ::plat::GetWindowRect(hwnd, &window);
    EXPECT_EQ(window.right - window.left, 282);
    EXPECT_EQ(window.bottom - window.top, 194);
    const RECT button = ChildRect(hwnd, 1187);
    EXPECT_EQ(button.left, 227);
    EXPECT_EQ(button.top, 51);
    EXPECT_EQ(button.right - button.left, 44);
    for (const Key& k : keys) {
      ::plat::SetFocus(::plat::GetDlgItem(hwnd, k.from));
      driver_->Key(k.vk);
      EXPECT_EQ(Focused(), k.to) << k.from << " key " << k.vk;
    }
    ::plat::SetFocus(::plat::GetDlgItem(hwnd, 1183));
    // The focus is put back on the opening colour and painted first, so the picture compared does
    // not depend on where the last key left it.
    driver_->PumpUntilIdle();
    std::string why;
    EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(hwnd), QUILLO_TESTDATA "/pen_colours.png", &why))
        << why;
    // The tap has to choose the colour and close the dialog; without that DoModal would not
    // return.
    driver_->Tap(::plat::GetDlgItem(hwnd, 1171));
  });
  dialog.DoModal();
  EXPECT_TRUE(dialog.m_chosen);
  EXPECT_EQ(dialog.m_colour, 0x0000FFu);

  // By keys alone: the action key on a focused colour chooses it.
  NXPenColorDlg byKeys;
  byKeys.m_colour = 0x000000;
  driver_->AnswerNextModalWith([&](HWND) {
    driver_->Key(VK_DOWN);
    driver_->Key(VK_RIGHT);
    driver_->Key(VK_RETURN);
  });
  byKeys.DoModal();
  EXPECT_TRUE(byKeys.m_chosen);
  EXPECT_EQ(byKeys.m_colour, 0x0000FFu);

  NXPenColorDlg ok;
  // Confirming without a choice leaves both the flag and the colour alone, even for a colour the
  // palette cannot show.
  ok.m_colour = 0x123456;  // not in the palette
  driver_->AnswerNextModal(IDOK);
  ok.DoModal();
  EXPECT_FALSE(ok.m_chosen);
  EXPECT_EQ(ok.m_colour, 0x123456u);
}

// ---- The rotation dialog ----

TEST_F(PenColorTest, RotationDialogAnglesAndLayout) {
  struct Case {
    int tap;  // 0: confirm as it opened
    float angle;
  } cases[] = {{0, 0.0f}, {kRotate90Id, 90.0f}, {kRotate270Id, 270.0f}, {kRotate180Id, 180.0f}};
  for (const Case& c : cases) {
    // A new dialog for each case, and each has to open with the 0 degree choice checked.
    NXSetImageRotationDlg dialog;
    driver_->AnswerNextModalWith([&](HWND hwnd) {
      EXPECT_EQ(SendMessageW(::plat::GetDlgItem(hwnd, kRotate0Id), BM_GETCHECK, 0, 0), BST_CHECKED);
      EXPECT_FALSE(GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD);
      // -1 marks that no control has been seen yet, as the prompt has none above it. From then on
      // each top must equal the previous bottom, which holds the column together without fixed
      // heights.
      int bottom = -1;
      for (int id : {kRotationPromptId, kRotate90Id, kRotate270Id, kRotate180Id, kRotate0Id}) {
        const RECT r = ChildRect(hwnd, id);
        if (bottom >= 0) {
          EXPECT_EQ(r.top, bottom) << id;  // right below the one above
        }
        EXPECT_GT(r.bottom - r.top, 15) << id;
        EXPECT_EQ(r.left, id == kRotationPromptId ? 5 : 30) << id;
        bottom = r.bottom;
      }
      const RECT confirm = ChildRect(hwnd, kRotationConfirmId);
      EXPECT_EQ(confirm.left, 90);
      // After the loop bottom is that of the 0 degree choice, the lowest of the column.
      EXPECT_EQ(confirm.top, bottom + 5);
      EXPECT_EQ(confirm.right - confirm.left, 75);
      // Only the case without a tap still looks as the dialog opened, so only that one is compared
      // with the reference picture.
      if (!c.tap) {
        driver_->PumpUntilIdle();
        std::string why;
        EXPECT_TRUE(
            test::TestDriver::MatchesReference(driver_->Capture(hwnd), QUILLO_TESTDATA "/rotation_dialog.png", &why))
            << why;
      }
      if (c.tap) driver_->Tap(::plat::GetDlgItem(hwnd, c.tap));
      // Choosing an angle does not close the dialog; the confirm button does, for every case.
      driver_->Tap(::plat::GetDlgItem(hwnd, kRotationConfirmId));
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(dialog.m_angle, c.angle) << c.tap;
  }
}

// A prompt set before the layout, as a longer text of the template would be.
class LongPromptDlg : public NXSetImageRotationDlg {
 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    // The base exchange runs first, then the text is replaced. The layout has to come after this
    // point, which the test below relies on.
    NXSetImageRotationDlg::DoDataExchange(pDX);
    ::plat::SetWindowTextW(::plat::GetDlgItem(m_hWnd, kRotationPromptId),
                           u"読み込んだ画像を何度回転させてから手書きの下絵にするかを選んでください。");
  }
};

TEST_F(PenColorTest, ALongPromptWrapsAndPushesTheChoicesDown) {
  int shortTop = 0, longTop = 0, shortHeight = 0, longHeight = 0;
  NXSetImageRotationDlg plain;
  driver_->AnswerNextModalWith([&](HWND hwnd) {
    shortTop = ChildRect(hwnd, kRotate90Id).top;
    const RECT p = ChildRect(hwnd, kRotationPromptId);
    shortHeight = p.bottom - p.top;
  });
  plain.DoModal();
  LongPromptDlg wrapped;
  driver_->AnswerNextModalWith([&](HWND hwnd) {
    longTop = ChildRect(hwnd, kRotate90Id).top;
    const RECT p = ChildRect(hwnd, kRotationPromptId);
    longHeight = p.bottom - p.top;
  });
  wrapped.DoModal();
  EXPECT_GT(longHeight, shortHeight);
  // The choices must move down by just as much as the prompt grew: no overlap and no extra gap,
  // whatever the font makes of the line height.
  EXPECT_EQ(longTop - shortTop, longHeight - shortHeight);
}

// ---- The pen state bar ----

class PenBarTest : public CanvasTest {
 protected:
  void TearDown() override {
    // The bar is a child of the page that the base TearDown destroys, so it goes first. The screen
    // is turned back here too, since a failed check could end a test before it does so.
    if (bar_.m_hWnd) bar_.DestroyWindow();
    SetScreenLandscape(false);
    CanvasTest::TearDown();
  }
  void MakeBar() {
    ASSERT_TRUE(bar_.Create(u"", WS_CHILD | WS_VISIBLE, RECT{0, 500, 480, 545}, &page_, 1164));
    // The bar keeps the pointer, so later changes to state_ reach it at the next Refresh.
    bar_.SetPenState(&state_);
    driver_->PumpUntilIdle();
  }
  std::vector<int> Shown() const {
    uint16_t icons[CStateDisplayTegakiBar::kIconCount];
    bar_.GetShownIcons(icons);
    return std::vector<int>(icons, icons + CStateDisplayTegakiBar::kIconCount);
  }

  CStateDisplayTegakiBar bar_;
  NXTegakiPenState state_;
};

TEST_F(PenBarTest, IconsFollowThePenState) {
  MakeBar();
  // No Refresh has run yet, so these are the bar's initial icons. They come in painted order:
  // width 326 before colour 352, although the bar stores colour first.
  EXPECT_EQ(Shown(), (std::vector<int>{325, 330, 326, 352, 333}));
  std::string why;
  EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(bar_.m_hWnd), QUILLO_TESTDATA "/pen_bar.png", &why))
      << why;

  // The order of the rows matters: the unknown colour 0x123456 has to keep the icons 346 and 434
  // that the row before it set. Width 7 has no icon and shows the one for 5.
  struct Case {
    uint32_t mode, width;
    COLORREF colour;
    std::vector<int> portrait, landscape;
  } cases[] = {
      {2, 10, 0x000000, {332, 331, 328, 352, 333}, {406, 409, 413, 415, 438}},
      {1, 2, 0x0A50FF, {325, 330, 329, 340, 333}, {407, 408, 410, 428, 438}},
      {1, 5, 0xFFD2D2, {325, 330, 326, 346, 333}, {407, 408, 412, 434, 438}},
      {1, 7, 0x123456, {325, 330, 326, 346, 333}, {407, 408, 412, 434, 438}},  // unknown colour: kept
      {2, 2, 0xFFFFFF, {332, 331, 329, 349, 333}, {406, 409, 410, 440, 438}},
  };
  for (const Case& c : cases) {
    state_.mode = c.mode;
    state_.width = c.width;
    state_.colour = c.colour;
    bar_.Refresh();
    EXPECT_EQ(Shown(), c.portrait) << c.mode << " " << c.width << " " << Hex(c.colour);
    EXPECT_EQ(PenWidthFromIcon(bar_.GetWidthIcon()), c.width == 7 ? 5 : int(c.width));
    SetScreenLandscape(true);
    // There is no Refresh after the turn. Both sets were computed together, and the orientation is
    // looked up when the icons are asked for.
    EXPECT_EQ(Shown(), c.landscape);
    EXPECT_EQ(PenWidthFromIcon(bar_.GetWidthIcon()), c.width == 7 ? 5 : int(c.width));
    SetScreenLandscape(false);
  }
}

TEST_F(PenBarTest, ViewingIconsIgnoreThePenState) {
  MakeBar();
  bar_.SetPenState(nullptr);
  bar_.SetDrawingMode(0);
  // Without a pen state Refresh changes no icon and only paints, so a null pointer is allowed
  // here.
  bar_.Refresh();
  EXPECT_EQ(Shown(), (std::vector<int>{324, 509, 327, 442, 333}));
  SetScreenLandscape(true);
  EXPECT_EQ(Shown(), (std::vector<int>{441, 510, 411, 416, 438}));
}

// ---- The handwritten page's fields ----

class TegakiFieldTest : public CanvasTest {
 protected:
  void SetUp() override {
    CanvasTest::SetUp();
    LOGFONT lf{};
    lf.lfHeight = -24;
    lf.lfWeight = FW_NORMAL;
    // Copies the eight characters of the name without a terminator; the zeroed LOGFONT supplies
    // it.
    std::char_traits<char16_t>::copy(lf.lfFaceName, u"ＭＳ Ｐゴシック", 8);
    ASSERT_TRUE(font_.CreateFontIndirect(&lf));
  }
  template <class Field>
  int HeightFor(Field& field, const char16_t* text, int width) {
    // The field is created only on its first use. The width therefore counts only then, and a
    // later call with the same field just changes its text.
    if (!field.m_hWnd) {
      EXPECT_TRUE(field.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, RECT{10, 10, 10 + width, 60}, &page_, 100));
      field.SetFont(&font_);
    }
    field.SetWindowText(text);
    RECT r{};
    field.CalcWindowRect(&r, CWnd::adjustBorder);
    // With the top at 0 the bottom alone gives the height.
    EXPECT_EQ(r.top, 0);
    return r.bottom - r.top;
  }
  CFont font_;
};

TEST_F(TegakiFieldTest, HeightFromTheFirstTenCharacters) {
  NXTegakiSubjectEdit subject;
  const int one = HeightFor(subject, u"", 400);
  // An empty field is one line plus 8 pixels, so the line height is taken from the field itself
  // and the cases hold for any font: three lines must give 3 * line + 8.
  const int line = one - 8;
  ASSERT_GT(line, 10);
  struct Case {
    const char16_t* text;
    int width;
    int lines;
  } cases[] = {
      {u"件名", 400, 1},
      {u"abcdefghij and a long tail that would wrap the field many times over", 400, 1},
      {u"line\n", 400, 2},  // an empty last line counts
      {u"a\nb\nc", 400, 3},
      {u"あいうえおかきくけこさしすせそ", 80, 3},  // ten characters wrapped in a narrow field
  };
  for (const Case& c : cases) {
    // A new field for each case, as HeightFor would keep the first width for one that already
    // exists.
    NXTegakiSubjectEdit field;
    EXPECT_EQ(HeightFor(field, c.text, c.width), c.lines * line + 8) << c.width;
  }
  NXTegakiAddressView address;
  EXPECT_EQ(HeightFor(address, u"", 400), one);
  // Addresses too long for the width must not add lines here.
  EXPECT_EQ(HeightFor(address, u"taro@example.jp, hanako@example.jp, jiro@example.jp", 400), one);
}

TEST_F(TegakiFieldTest, SelectingAnAddressScrollsItToTheLeftEdge) {
  NXTegakiAddressView field;
  ASSERT_TRUE(field.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOHSCROLL, RECT{10, 10, 310, 50}, &page_, 100));
  field.SetFont(&font_);
  const std::u16string first = u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa@example.jp";
  const std::u16string second = u"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb@example.jp";
  const std::u16string text = first + u", " + second + u", cccccccccccccccccccccccccccccc@example.jp";
  field.SetWindowText(text.c_str());
  driver_->PumpUntilIdle();
  // Skips the comma and the space, so start is the first character of the second address.
  const int start = static_cast<int>(first.size() + 2);
  // The field is 300 wide, from 10 to 310. Without this check the test could pass with nothing
  // scrolled.
  ASSERT_GT(field.PosFromChar(static_cast<UINT>(start)).x, 300);  // out of sight to the right
  field.SetSel(start, start);
  field.PickAddressAtCaret();
  // Addresses are counted from 0, so 1 is the second.
  ASSERT_EQ(field.GetCurrentAddress(), 1);
  field.SelectCurrentAddress();
  int a = 0, b = 0;
  field.GetSel(a, b);
  EXPECT_EQ(a, start);
  EXPECT_EQ(b, start + static_cast<int>(second.size()));
  // Asked again, because the scroll has moved the character. The range allows for a small offset
  // from the left edge to either side.
  const int x = field.PosFromChar(static_cast<UINT>(start)).x;
  EXPECT_GE(x, -24);
  EXPECT_LE(x, 60);
}

}  // namespace
