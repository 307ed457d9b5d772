// The input pads as a person uses them: opened through CInputPad or run
// modally, driven by taps and keys inside their modal loop, their choices
// counted at a target window.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/Email.h"
#include "corvane/mime/PictogramTags.h"
#include "platform/drawing/Screen.h"
#include "platform/drawing/SystemColors.h"
#include "platform/files/Files.h"
#include "platform/framework/WinApp.h"
#include "platform/framework/File.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Modal.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Session.h"
#include "platform/windows/Windows.h"
#include "quillo/core/NXApp.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/pads/GlyphTestSupport.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/pads/CInputPad.h"
#include "quillo/pads/CPictureCharPad.h"
#include "quillo/pads/CTemplateDlg.h"
#include "corvane/mime/PictogramPictures.h"
#include "quillo/pads/PictureCharCodes.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

// What reached the target window.
struct PadInput {
  // The wParam of WM_NX_PADINPUT: 1 for a pictogram, 2 for a line of text.
  WPARAM kind;
  std::u16string text;  // the pictogram as one unit, or the line
  bool operator==(const PadInput&) const = default;
};
// GoogleTest calls this when a comparison fails. Units are written in hex because pictograms lie
// in the private use area and would not be readable in the output.
void PrintTo(const PadInput& p, std::ostream* os) {
  *os << "{" << p.kind << ", " << std::hex;
  for (char16_t c : p.text) *os << " U+" << int(c);
  *os << std::dec << "}";
}
// Global because the window procedure is a plain function with no test object to reach; SetUp
// empties it for each test.
std::vector<PadInput> g_inputs;

// Records what a pad sends. For kind 1 the lParam is the code itself, for kind 2 a pointer to a
// CString, whose text is copied while the message is being handled.
LRESULT TargetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NX_PADINPUT) {
    if (wParam == 1) g_inputs.push_back({1, std::u16string(1, static_cast<char16_t>(lParam))});
    if (wParam == 2) g_inputs.push_back({2, reinterpret_cast<const CString*>(lParam)->GetString()});
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

PadInput Pictogram(char16_t code) { return {1, std::u16string(1, code)}; }
PadInput Line(const std::u16string& text) { return {2, text}; }

// Rectangles are compared as text, so a failure shows all four edges at once.
std::string Str(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Counts the cancels, so a test sees what closed the pad.
template <class Pad>
class Probe : public Pad {
 public:
  using Pad::Pad;
  void OnCancel() override {
    ++cancels;
    Pad::OnCancel();
  }
  int cancels = 0;
};

// A pad on the face-mark template whose item height a test sets.
class BarePad : public CBasicPad {
 public:
  BarePad() : CBasicPad(kTemplatePadTemplate) {}
  void SetItemHeight(int height) { m_itemHeight = height; }
};

class PadTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    SetModuleFileName(kProgramModulePath);
    g_inputs.clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = TargetProc;
    wc.lpszClassName = u"PadTarget";
    RegisterClassW(&wc);
    // The compose page the pad is opened from: active before the pad.
    targetWnd_ = CreateWindowExW(0, u"PadTarget", u"", WS_POPUP | WS_VISIBLE, 0, 0, 480, 400, nullptr, nullptr,
                                 nullptr, nullptr);
    SetActiveWindow(targetWnd_);
    // The pads take their target as a CWnd, so the raw window is wrapped for the length of the
    // test.
    target_.Attach(targetWnd_);
    driver_->PumpUntilIdle();
  }
  void TearDown() override {
    // Detached before the window is destroyed, so target_ is not left holding a dead handle.
    target_.Detach();
    DestroyWindow(targetWnd_);
    // Puts the screen back upright, since a test may have turned it to landscape.
    SetScreenLandscape(false);
    QuilloTest::TearDown();
  }

  // Writes the text as UTF-16 with the low byte first and no byte-order mark, the same form as the
  // shipped face-mark file. A failed ASSERT here leaves only this helper, not the test that called
  // it.
  void WriteTemplate(const std::u16string& path, const std::u16string& units) {
    CFile out;
    ASSERT_TRUE(out.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    std::string bytes;
    for (char16_t u : units) {
      bytes.push_back(static_cast<char>(u & 0xFF));
      bytes.push_back(static_cast<char>(u >> 8));
    }
    out.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  }
  void InstallFaceMarks() {
    std::ifstream in(CORVANE_SOURCE_DIR "/quillo/pads/FaceMark.pad", std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    // CreateDirectory makes only the last part of a path, so the parent has to come first.
    ASSERT_TRUE(CreateDirectory(u"\\Program Files"));
    ASSERT_TRUE(CreateDirectory(u"\\Program Files\\Quillo"));
    CFile out;
    ASSERT_TRUE(out.Open(u"\\Program Files\\Quillo\\FaceMark.pad", CFile::modeCreate | CFile::modeWrite));
    out.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  }

  // The screen point of a grid cell's centre.
  static POINT CellPoint(HWND pad, int row, int column, int first) {
    // Cells are 32 pixels square, inset by 1. Row 13, column 9 with row 8 on top gives x = 1 + 288
    // + 16 = 305 and y = 1 + 160 + 16 = 177, before the change to screen coordinates.
    POINT p{1 + column * 32 + 16, 1 + (row - first) * 32 + 16};
    ClientToScreen(pad, &p);
    return p;
  }
  void TapCell(HWND pad, int row, int column, int first) {
    POINT p = CellPoint(pad, row, column, first);
    driver_->TapAt(p.x, p.y);
  }
  // Row, column and top row in one string, such as "13,6 top 8", so that one comparison covers the
  // whole state of the grid.
  static std::string Cursor(const CPictCharPadBase& pad) {
    return std::to_string(pad.currentRow()) + "," + std::to_string(pad.currentColumn()) + " top " +
           std::to_string(pad.firstVisibleRow());
  }

  HWND targetWnd_ = nullptr;
  CWnd target_;
};

TEST_F(PadTest, PlacedInTheLowerThirdAndAgainAfterATurn) {
  BarePad pad;
  ASSERT_TRUE(pad.Create(kTemplatePadTemplate, nullptr));
  RECT placed{}, window{}, list{};
  pad.PlacePad(&placed);
  EXPECT_EQ(Str(placed), "0,413,480,606");
  // The full height is 606 - 413 = 193. With items of 26 only 7 whole ones fit, so the pad shrinks
  // to 7 * 26 + 2 = 184 and its top moves down to 422 while the bottom stays at 606.
  pad.SetItemHeight(26);
  pad.PlacePad(&placed);
  EXPECT_EQ(Str(placed), "0,422,480,606");
  pad.GetWindowRect(&window);
  EXPECT_EQ(Str(window), Str(placed));
  ::plat::GetWindowRect(::plat::GetDlgItem(pad.m_hWnd, kTemplateListId), &list);
  EXPECT_EQ(list.bottom - list.top, 184);

  SetScreenLandscape(true);  // the window layer tells every window of the turn
  driver_->PumpUntilIdle();
  pad.GetWindowRect(&window);
  EXPECT_EQ(Str(window), "0,314,640,446");  // T = 140, cut to 5 items of 26 and 2
  pad.DestroyWindow();
}

// Only WA_ACTIVE with no other window named cancels the pad. Activation by a click, deactivation,
// or activation that names the window losing it leaves the pad open.
TEST_F(PadTest, ActivationWithoutAWindowLosingItClosesThePad) {
  struct Case {
    UINT state;
    bool namesWindow;
    bool closes;
  } cases[] = {{WA_ACTIVE, false, true}, {WA_ACTIVE, true, false}, {WA_CLICKACTIVE, false, false},
               {WA_INACTIVE, false, false}};
  for (const Case& c : cases) {
    Probe<CPictureCharPad> pad;
    int cancelsAfter = -1;
    driver_->AnswerNextModalWith([&](HWND dialog) {
      SendMessageW(dialog, WM_ACTIVATE, c.state, c.namesWindow ? reinterpret_cast<LPARAM>(targetWnd_) : 0);
      // Read inside the callback, before whatever ends the pad afterwards can add a cancel of its
      // own.
      cancelsAfter = pad.cancels;
    });
    EXPECT_EQ(pad.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelsAfter, c.closes ? 1 : 0) << c.state << " " << c.namesWindow;
  }
}

TEST_F(PadTest, PictogramPadPlacementAndScreenshot) {
  CPictureCharPad pad;
  driver_->AnswerNextModalWith([&](HWND dialog) {
    RECT window{};
    ::plat::GetWindowRect(dialog, &window);
    // Twelve columns of 32 make 384; the scroll bar and 8 more pixels complete the width, which is
    // centred on the 480-pixel screen. The height, 606 - 412 = 194, is six rows of 32 plus 2.
    const int width = 384 + GetSystemMetrics(SM_CXVSCROLL) + 8;
    EXPECT_EQ(Str(window), Str(RECT{(480 - width) / 2, 412, (480 - width) / 2 + width, 606}));
    EXPECT_EQ(pad.visibleRows(), 6);
    // Moves the mark off the first cell, so the reference picture also proves that the mark is
    // drawn where the selection is.
    pad.MoveSelection(1, 2, 0);
    driver_->PumpUntilIdle();
    std::string why;
    EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(dialog), QUILLO_TESTDATA "/pictogram_pad.png",
                                                   &why))
        << why;
  });
  pad.DoModal();
}

// The pictogram grid has 12 columns and ends at row 13, column 6, which is index 13 * 12 + 6 =
// 162. With 14 rows and 6 visible, the last top row is 8. A move down into the empty end of the
// last row lands on the last glyph.
TEST_F(PadTest, ArrowKeysWrapAroundTheGrid) {
  struct Case {
    int row, column, first;
    UINT key;
    const char* after;
  } cases[] = {
      {0, 0, 0, VK_LEFT, "13,6 top 8"},    // first cell to the last glyph
      {13, 6, 8, VK_RIGHT, "0,0 top 0"},   // and back
      {12, 9, 8, VK_DOWN, "13,6 top 8"},   // under the last row's end
      {0, 9, 0, VK_UP, "13,6 top 8"},
      {13, 3, 8, VK_DOWN, "0,3 top 0"},
      {5, 11, 0, VK_RIGHT, "6,0 top 1"},   // scrolls one row
      {1, 0, 1, VK_LEFT, "0,11 top 0"},
      {4, 4, 2, VK_UP, "3,4 top 2"},
  };
  Probe<CPictureCharPad> pad;
  driver_->AnswerNextModalWith([&](HWND) {
    for (const Case& c : cases) {
      // Each case sets its own start, so one pad serves them all and no case depends on the one
      // before.
      pad.MoveSelection(c.row, c.column, c.first);
      driver_->Key(c.key);
      EXPECT_EQ(Cursor(pad), c.after) << c.row << "," << c.column << " key " << c.key;
    }
  });
  pad.DoModal();
  // Moving the cursor alone must send nothing.
  EXPECT_TRUE(g_inputs.empty());

  CWebPictCharPad web;
  driver_->AnswerNextModalWith([&](HWND) {
    driver_->Key(VK_LEFT);
    // Left from the first cell wraps to the end here too. The web grid's last row is full: 21 rows
    // of 12 are 252 cells, and 21 - 6 gives top row 15.
    EXPECT_EQ(Cursor(web), "20,11 top 15");
  });
  web.DoModal();
}

// The cursor has to stay among the six visible rows. A line down from top 0 pushes a cursor on row
// 0 to row 1 but leaves one on row 3 alone; a line up from top 7 shows rows 6 to 11 and pulls a
// cursor on row 12 back to 11. Paging moves six rows and stops at the last top row: from 6 it goes
// to 8, not 12.
TEST_F(PadTest, ScrollBarMovesRowsAndCursor) {
  struct Case {
    int row, first;
    WORD code;
    WORD pos;
    const char* after;
  } cases[] = {
      {0, 0, SB_LINEDOWN, 0, "1,0 top 1"},  {3, 0, SB_LINEDOWN, 0, "3,0 top 1"},
      {0, 0, SB_PAGEDOWN, 0, "6,0 top 6"},  {6, 6, SB_PAGEDOWN, 0, "8,0 top 8"},
      {8, 8, SB_PAGEUP, 0, "2,0 top 2"},    {12, 7, SB_LINEUP, 0, "11,0 top 6"},
      {9, 7, SB_LINEUP, 0, "9,0 top 6"},    {0, 0, SB_THUMBPOSITION, 8, "7,0 top 7"},
      {0, 0, SB_THUMBPOSITION, 3, "3,0 top 3"}, {4, 0, SB_LINEUP, 0, "4,0 top 0"},
  };
  CPictureCharPad pad;
  driver_->AnswerNextModalWith([&](HWND dialog) {
    for (const Case& c : cases) {
      pad.MoveSelection(c.row, 0, c.first);
      SendMessageW(dialog, WM_VSCROLL, MAKEWPARAM(c.code, c.pos), 0);
      EXPECT_EQ(Cursor(pad), c.after) << c.row << " top " << c.first << " code " << c.code;
      // The bar's own position must follow the grid, or the next drag would start from the wrong
      // row.
      EXPECT_EQ(GetScrollPos(dialog, SB_VERT), pad.firstVisibleRow());
    }
  });
  pad.DoModal();
}

TEST_F(PadTest, FirstTapMovesSecondSendsEnterSendsAndStaysOkCancels) {
  CInputPad input;
  driver_->AnswerNextModalWith([&](HWND pad) {
    // The cursor starts on the first cell, so the first tap on column 2 only moves it there; the
    // second tap, now on the current cell, sends.
    TapCell(pad, 0, 2, 0);
    EXPECT_TRUE(g_inputs.empty());
    TapCell(pad, 0, 2, 0);
    EXPECT_EQ(g_inputs, (std::vector<PadInput>{Pictogram(0xE065)}));
    driver_->Key(VK_RIGHT);
    // The cursor is now on column 3. Two Enter keys and the select command send the same code
    // three times, which shows that sending leaves the pad open and the cursor in place.
    driver_->Key(VK_RETURN);
    driver_->Key(VK_RETURN);
    SendMessageW(pad, WM_COMMAND, ID_NX_PADSELECT, 0);  // the select key
    EXPECT_TRUE(IsWindowVisible(pad));
    // Scrolled to the end the cursor follows the top row (8, 3); a tap past
    // the last glyph leaves it there.
    for (int i = 0; i < 8; ++i) SendMessageW(pad, WM_VSCROLL, SB_LINEDOWN, 0);
    // The last glyph is in column 6 of row 13, so column 9 is an empty cell. The Enter that
    // follows therefore sends the glyph at (8, 3).
    TapCell(pad, 13, 9, 8);
    driver_->Key(VK_RETURN);
    SendMessageW(pad, WM_COMMAND, IDOK, 0);
  });
  // The pad answers even IDOK as a cancel, so the call returns FALSE and no input string is kept;
  // the choices travelled only as messages.
  EXPECT_EQ(input.CreateInputPad(CInputPad::e_pad_picturechar, &target_), FALSE);
  EXPECT_EQ(g_inputs, (std::vector<PadInput>{Pictogram(0xE065), Pictogram(0xE047), Pictogram(0xE047),
                                             Pictogram(0xE047), Pictogram(0xE077)}));
  EXPECT_TRUE(input.GetInputString().IsEmpty());

  // The web pad with no target: it works and sends nothing.
  driver_->AnswerNextModalWith([&](HWND pad) {
    driver_->Key(VK_RETURN);
    TapCell(pad, 0, 0, 0);
    SendMessageW(pad, WM_COMMAND, ID_NX_PADCLOSE, 0);
  });
  EXPECT_EQ(input.CreateInputPad(CInputPad::e_pad_webpictchar, nullptr), FALSE);
  // Still the five from the first pad: without a target neither the Enter key nor the tap may
  // reach the window.
  EXPECT_EQ(g_inputs.size(), 5u);
}

// The glyph of `index` as its set draws it, marked as the current cell.
Image MarkedGlyph(NXPictureCharSet& set, int index) { return quillo_test::DrawnGlyph(set, index, true); }

// Pixels of the glyph's inside (two pixels in from each edge) that differ.
int InsideDiffers(const Image& a, const Image& b) {
  int n = 0;
  for (int y = 2; y < 30; ++y)
    for (int x = 2; x < 30; ++x) n += a.At(x, y) != b.At(x, y);
  return n;
}

// Every cell of both pads, tapped as a person taps it (a row brought into
// view by the Down key): the pad sends the pictogram whose glyph stands
// under the finger; mailed, that pictogram goes out as its tag (a carrier
// pictogram) or its own two bytes (a web pictogram) and comes back as the
// same code, shown as the same glyph. The first cell, a heart, goes as
// "<#HEART>".
TEST_F(PadTest, EveryCellSendsThePictogramItShowsAndItComesBackTheSame) {
  struct Pad {
    CPictCharPadBase* pad;
    NXPictureCharSet::Kind kind;
    const uint16_t* codes;
    int count;
  };
  CPictureCharPad pictograms;
  CWebPictCharPad web;
  for (const Pad& p : {Pad{&pictograms, NXPictureCharSet::Kind::kPictograms, kPictureCharCodes, kPictureCharCount},
                       Pad{&web, NXPictureCharSet::Kind::kWebPictograms, kWebPictureCharCodes, kWebPictureCharCount}}) {
    // A second copy of the glyphs, loaded apart from the pad's own, serves as the reference for
    // what each code should look like.
    NXPictureCharSet set(p.kind);
    ASSERT_TRUE(set.Load(32));
    g_inputs.clear();
    std::vector<Image> tapped;  // the cell as the screen showed it when it was sent
    p.pad->SetTarget(&target_);
    driver_->AnswerNextModalWith([&](HWND pad) {
      for (int i = 0; i < p.count; ++i) {
        const int row = i / 12, column = i % 12;
        // At the start of a row the cursor is still on the row above, so Down brings the new row
        // into view before the tap.
        if (column == 0 && row > 0) driver_->Key(VK_DOWN);
        const size_t before = g_inputs.size();
        // The very first cell is already current and sends at one tap; others need one tap to move
        // and one to send. The loop stops as soon as something has arrived, so no cell is sent
        // twice.
        for (int taps = 0; taps < 2 && g_inputs.size() == before; ++taps)
          TapCell(pad, row, column, p.pad->firstVisibleRow());
        // A failed ASSERT leaves only this lambda; the count checked after DoModal is what then
        // stops the test itself.
        ASSERT_EQ(g_inputs.size(), before + 1) << "cell " << i;
        POINT at{column * 32 + 1, (row - p.pad->firstVisibleRow()) * 32};
        ClientToScreen(pad, &at);
        tapped.push_back(driver_->Capture(RECT{at.x, at.y, at.x + 32, at.y + 32}));
      }
      SendMessageW(pad, WM_COMMAND, ID_NX_PADCLOSE, 0);
    });
    p.pad->DoModal();
    ASSERT_EQ(static_cast<int>(g_inputs.size()), p.count);

    EmlCompose codec;
    for (int i = 0; i < p.count; ++i) {
      const std::string where = "cell " + std::to_string(i);
      ASSERT_EQ(g_inputs[i].text.size(), 1u) << where;
      const char16_t code = g_inputs[i].text[0];
      EXPECT_EQ(code, p.codes[i]) << where;
      // Checks the code against the picture and not just against the table: a table out of step
      // with the glyph strips would still pass the comparison above.
      const int shown = set.GetIndex(code);
      ASSERT_GE(shown, 0) << where;
      EXPECT_EQ(InsideDiffers(tapped[i], MarkedGlyph(set, shown)), 0) << where << ": not the glyph tapped";

      Email mail;
      mail.from = u"a@example.jp";
      mail.to = {u"b@example.jp"};
      mail.subject = u"p";
      mail.textBody = std::u16string(1, code);
      std::string raw;
      ASSERT_TRUE(codec.Encode(&mail, &raw)) << where;
      const uint16_t sjis = PictogramSjisCode(code);
      // The tag is looked up by the two Shift_JIS bytes, high byte first. A code without a tag
      // must appear in the raw mail as those same two bytes.
      if (const PictogramTag* tag = FindPictogramTag(uint8_t(sjis >> 8), uint8_t(sjis))) {
        EXPECT_NE(raw.find(tag->tag), std::string::npos) << where << " " << tag->tag;
      } else {
        EXPECT_NE(raw.find(std::string{char(sjis >> 8), char(sjis & 0xFF)}), std::string::npos) << where;
      }
      if (i == 0 && p.kind == NXPictureCharSet::Kind::kPictograms) {
        // The empty line before the tag ends the headers, so this also shows that the tag is the
        // first thing in the body.
        EXPECT_NE(raw.find("\r\n\r\n<#HEART>"), std::string::npos) << raw;
      }
      Email back;
      ASSERT_TRUE(codec.Decode(&back, &raw)) << where;
      // Has to stop the test here, since the next line reads the first unit.
      ASSERT_FALSE(back.textBody.empty()) << where;
      EXPECT_EQ(back.textBody[0], code) << where;
      EXPECT_EQ(InsideDiffers(tapped[i], MarkedGlyph(set, set.GetIndex(back.textBody[0]))), 0) << where;
    }
  }
}

TEST_F(PadTest, WithoutGlyphStripsThePictogramPadClosesAtOnce) {
  // Without a resource module the glyph strips cannot be loaded, and the pad must give up before
  // it is shown.
  AfxSetResourceHandle(nullptr);
  CInputPad input;
  EXPECT_EQ(input.CreateInputPad(CInputPad::e_pad_webpictchar, &target_), FALSE);
  EXPECT_TRUE(driver_->ModalsSeen().empty());  // never shown
}

TEST_F(PadTest, OnlyTheThreePadTypesOpen) {
  CInputPad input;
  // The cast lets through numbers that are not one of the three pads. Each must be refused with
  // FALSE and without any dialog.
  for (int type : {0, 3, 4, 5, 7, -1}) {
    EXPECT_EQ(input.CreateInputPad(static_cast<CInputPad::e_pad_type>(type), &target_), FALSE) << type;
  }
  EXPECT_TRUE(driver_->ModalsSeen().empty());
}

TEST_F(PadTest, TemplateLinesAreSentByRetapDoubleTapAndEnter) {
  WriteTemplate(u"\\t.pad", u"a\r\nb\r\nc");
  CTemplateDlg dialog;
  ASSERT_TRUE(dialog.LoadTemplateFile(u"\\t.pad"));
  dialog.SetTarget(&target_);
  driver_->AnswerNextModalWith([&](HWND pad) {
    HWND list = ::plat::GetDlgItem(pad, kTemplateListId);
    ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);  // "c" has no CR LF
    RECT item{};
    SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    // Finds a line from the first item's rectangle and height, 10 pixels in and 5 down, so the tap
    // hits whatever height the font gives the items.
    auto tapLine = [&](int index) {
      POINT p{item.left + 10, item.top + index * (item.bottom - item.top) + 5};
      ClientToScreen(list, &p);
      driver_->TapAt(p.x, p.y);
    };
    tapLine(0);  // the line selected at the start
    EXPECT_EQ(g_inputs, (std::vector<PadInput>{Line(u"a")}));
    tapLine(1);  // a new line is only selected
    EXPECT_EQ(g_inputs.size(), 1u);
    tapLine(1);
    // A second passes, so the double tap is not joined with the tap just before it.
    driver_->AdvanceClock(1000);
    driver_->DoubleTap(list);
    driver_->Key(VK_RETURN);
    EXPECT_TRUE(IsWindowVisible(pad));
    SendMessageW(pad, WM_COMMAND, IDOK, 0);
  });
  // The IDOK command closes this pad as a cancel too.
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  // How many messages the double tap yields is left open. The test therefore asks for at least
  // three and looks only at the second, from the repeated tap, and the last, from Enter.
  ASSERT_GE(g_inputs.size(), 3u);
  EXPECT_EQ(g_inputs[1], Line(u"b"));
  EXPECT_EQ(g_inputs.back(), Line(u"b"));
}

// A line holding pictograms shows their pictures (colour glyphs), as the
// message list does, not the font's empty boxes.
TEST_F(PadTest, TemplateLinesShowPictogramsAsPictures) {
  WriteTemplate(u"\\t.pad", u"plain\r\n\uE000\uE63E\uE001\r\n");
  CTemplateDlg dialog;
  ASSERT_TRUE(dialog.LoadTemplateFile(u"\\t.pad"));
  dialog.SetTarget(&target_);
  // Stays at -1 if the callback never runs, and the final comparison then fails.
  int coloured = -1;
  driver_->AnswerNextModalWith([&](HWND pad) {
    driver_->PumpUntilIdle();
    HWND list = ::plat::GetDlgItem(pad, kTemplateListId);
    RECT row{};  // the second line, not the selected one
    SendMessageW(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
    POINT origin{0, 0};
    ClientToScreen(list, &origin);
    // The item rectangle is relative to the list, while the capture takes screen coordinates.
    OffsetRect(&row, origin.x, origin.y);
    const Image shot = driver_->Capture(row);
    coloured = 0;
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x) {
        const uint32_t c = shot.At(x, y);
        const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        // A pixel counts as coloured when its strongest and weakest channels are more than 80
        // apart. Black, white and grey have a spread of 0, so plain text adds nothing, while (200,
        // 40, 40) has 160 and counts.
        coloured += std::max({r, g, b}) - std::min({r, g, b}) > 80;
      }
    SendMessageW(pad, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_GT(coloured, 100);
}

TEST_F(PadTest, FaceMarkPadFromTheProgramFolder) {
  InstallFaceMarks();
  CInputPad input;
  driver_->AnswerNextModalWith([&](HWND pad) {
    HWND list = ::plat::GetDlgItem(pad, kTemplateListId);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 40);
    RECT window{};
    ::plat::GetWindowRect(pad, &window);
    const int item = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    EXPECT_EQ(window.bottom, 606);
    // The wanted height of 193 is cut to whole items plus 2: an item height of 26 would give 184.
    // Only a height that divides 193 exactly keeps it.
    EXPECT_EQ(window.bottom - window.top, 193 % item ? 193 / item * item + 2 : 193);
    // Steps from the first line to the second, which is the one expected at the target.
    driver_->Key(VK_DOWN);
    driver_->Key(VK_RETURN);
    std::string why;
    EXPECT_TRUE(
        test::TestDriver::MatchesReference(driver_->Capture(pad), QUILLO_TESTDATA "/facemark_pad.png", &why))
        << why;
  });
  EXPECT_EQ(input.CreateInputPad(CInputPad::e_pad_facemark, &target_), FALSE);
  EXPECT_EQ(g_inputs, (std::vector<PadInput>{Line(u"(^o^)")}));
}

TEST_F(PadTest, MissingFaceMarkFileShowsItsMessage) {
  CInputPad input;
  // The face-mark file is not installed in this test, so the pad has nothing to read and reports
  // that in a message box.
  EXPECT_EQ(input.CreateInputPad(CInputPad::e_pad_facemark, &target_), FALSE);
  auto boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, LoadResourceText(20209));
  // Needed beside the comparison above, which would also hold if the text resource were missing
  // and both sides were empty.
  EXPECT_FALSE(boxes[0].text.empty());
  EXPECT_EQ(boxes[0].caption, u"T-LUMA5メール");
}

TEST_F(PadTest, EightBitInputStringKeepsWholeCharacters) {
  CInputPad fresh;
  // Filled beforehand, so the empty result shows that the terminator was really written.
  char buffer[16] = "xxxxxxxxxxxxxxx";
  EXPECT_EQ(fresh.GetInputString(buffer, 16), 0);
  EXPECT_STREQ(buffer, "");

  // A pad that ends with OK gives its line (ours never do, but the contract holds).
  ASSERT_TRUE(CreateDirectory(u"\\Program Files"));
  ASSERT_TRUE(CreateDirectory(u"\\Program Files\\Quillo"));
  WriteTemplate(u"\\Program Files\\Quillo\\FaceMark.pad", u"aあ\uE63Eb\r\n");
  CInputPad input;
  driver_->AnswerNextModalWith([](HWND pad) {
    // The select command sends the line and leaves the pad open; ending the dialog by hand with
    // IDOK then gives the result that makes the input string available.
    SendMessageW(pad, WM_COMMAND, ID_NX_PADSELECT, 0);
    EndDialog(pad, IDOK);
  });
  ASSERT_EQ(input.CreateInputPad(CInputPad::e_pad_facemark, &target_), TRUE);
  EXPECT_EQ(input.GetInputString(), CString(u"aあ\uE63Eb"));
  CInputPad copy(input);
  EXPECT_EQ(copy.GetInputString(), input.GetInputString());

  // The line takes 6 bytes: one for "a", two for the kana, two for the pictogram and one for "b";
  // the terminator makes 7. Size 5 leaves room for 4 bytes, which would cut the pictogram in half,
  // so it is dropped and 3 bytes remain. The first literal is split before "b" because the hex
  // escape would otherwise take that letter as another digit.
  struct Case {
    int size;
    const char* bytes;
  } cases[] = {
      {7, "a\x82\xa0\xf8\x9f" "b"}, {6, "a\x82\xa0\xf8\x9f"}, {5, "a\x82\xa0"}, {4, "a\x82\xa0"},
      {3, "a"},  {2, "a"}, {1, ""},
  };
  for (const Case& c : cases) {
    // Filled with a byte that is not zero, so a missing terminator would show in the comparison.
    std::string out(16, '\x7f');
    EXPECT_EQ(input.GetInputString(out.data(), c.size), static_cast<int>(std::strlen(c.bytes))) << c.size;
    EXPECT_STREQ(out.c_str(), c.bytes) << c.size;
  }
  std::string untouched(4, '\x7f');
  // With size 0 there is no room even for the terminator, so the buffer must stay as it was.
  EXPECT_EQ(input.GetInputString(untouched.data(), 0), 0);
  EXPECT_EQ(untouched, std::string(4, '\x7f'));
}

// Guards the data file itself: an edit that adds a byte-order mark or leaves the last line open
// would damage the first line or lose the last one.
TEST_F(PadTest, ShippedFaceMarksAreWellFormed) {
  std::ifstream in(CORVANE_SOURCE_DIR "/quillo/pads/FaceMark.pad", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 4u);
  // An odd length would mean a UTF-16 unit cut in half.
  EXPECT_EQ(bytes.size() % 2, 0u);
  EXPECT_NE(bytes.substr(0, 2), std::string("\xff\xfe"));             // no byte-order mark
  // The length is given because the literal contains zero bytes, at which a plain C string would
  // end.
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\r\0\n\0", 4));  // the last line ends too
  InstallFaceMarks();
  CTemplateDlg dialog;
  ASSERT_TRUE(dialog.LoadTemplateFile(u"\\Program Files\\Quillo\\FaceMark.pad"));
  ASSERT_GE(dialog.lines().GetSize(), 24);
  for (int i = 0; i < dialog.lines().GetSize(); ++i) {
    const CString& line = dialog.lines()[i];
    EXPECT_GT(line.GetLength(), 0) << i;
    EXPECT_LT(line.GetLength(), 128) << i;
    // A carriage return left in a line would mean that it was not split cleanly at its CR LF.
    EXPECT_EQ(line.Find(u'\r'), -1) << i;
  }
}

}  // namespace
