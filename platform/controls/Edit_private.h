// The engine shared by the edit and the rich edit: text, layout, selection,
// undo, painting and the messages both answer. See Edit.h.
#pragma once
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/controls/Edit.h"
#include "platform/drawing/GdiText.h"

namespace plat::editctl {

class EditControl {
 public:
  EditControl(HWND hwnd, bool rich);
  ~EditControl();
  EditControl(const EditControl&) = delete;
  EditControl& operator=(const EditControl&) = delete;

  // The messages both classes answer; the rich edit's own come first in its
  // procedure.
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);

  // For the rich edit's messages.
  int Length() const { return int(text_.size()); }
  // One unit per position, a line break as CR.
  std::u16string_view Text() const { return text_; }
  int SelStart() const { return std::min(anchor_, caret_); }
  int SelEnd() const { return std::max(anchor_, caret_); }
  void SetSel(int start, int end);
  int LineOf(int pos) const;
  void SetLimit(int limit) { limit_ = limit; }
  DWORD eventMask() const { return eventMask_; }
  void SetEventMask(DWORD mask) { eventMask_ = mask; }
  POINT PosFromChar(int pos) const;
  int CharFromPos(int x, int y, int* line) const;
  int CharOnLine(int line, int x) const;
  // Replaces the selection with the clipboard's Unicode text (undoable).
  void Paste();

  // Lifetime across re-entrant calls: the window may be destroyed while a
  // notification is out; the object goes once the outermost call returns.
  int depth = 0;
  bool dead = false;
  bool quiet = false;
  // Made with WS_VSCROLL (or given it since): the bar comes back whenever
  // the text outgrows the window, though the platform takes the style away
  // while nothing scrolls.
  bool wantsVerticalBar = false;
  // SetEditLineBreakRule: laid out again with the rule.
  void SetBreakRule(LineBreakRule rule);

 private:
  enum class UndoPolicy { kRecord, kMergeTyping, kClear, kKeep };
  // Where the selection goes after a change.
  enum class After { kCaretAfter, kSelectInserted, kStart };

  LineBreakRule breakRule_ = nullptr;

  DWORD Style() const;
  bool Multiline() const;
  bool Wraps() const;
  bool ReadOnly() const { return (Style() & ES_READONLY) != 0; }
  HFONT Font() const;
  void SetFont(HFONT font, bool redraw);

  // Text and layout.
  char16_t Shown(char16_t c) const;
  void RebuildShown();
  bool IsBreak(char16_t c) const { return c == u'\r' || c == u'\n'; }
  int ParagraphEnd(int pos) const;
  int AfterBreak(int pos) const;
  void LayoutParagraph(int begin, int end, std::vector<TextLine>* out) const;
  void LayoutAll();
  // Drops the lines; they are laid out again, paragraph by paragraph, as
  // far as they are asked for.
  void DeferLayout();
  void LayoutNextParagraph() const;
  void LayoutThrough(int pos) const;
  void LayoutLines(int count) const;
  void LayoutRest() const;
  int LineCount() const;
  bool HasLine(int line) const;
  const TextLine& Line(int line) const;
  // The line, or the last one when there are fewer.
  int ClampLine(int line) const;
  // Multiline and wrapping, the style's part in the lines.
  int LayoutMode() const;
  void Relayout(int from, int removed, int inserted);
  void UpdateFormatRect();
  int VisibleLines() const;
  // Pixel offsets of the boundaries [start, end] from the start of a line.
  std::vector<int> Offsets(int start, int end) const;
  int Next(int pos) const;
  int Prev(int pos) const;
  int Snap(int pos) const;
  std::u16string Normalized(std::u16string_view s) const;

  // Changes.
  bool Replace(int from, int to, std::u16string text, UndoPolicy undo, bool limit,
               After after = After::kCaretAfter);
  void ReplaceSel(std::u16string_view text, UndoPolicy undo, bool limit) {
    Replace(SelStart(), SelEnd(), std::u16string(text), undo, limit);
  }
  bool Undo();
  void SetText(std::u16string_view text);
  void TypeChar(char16_t c);
  void Backspace();
  void DeleteForward();
  void Copy();
  void Cut();
  void Clear();
  std::u16string Selected() const;
  std::u16string External(std::u16string_view s) const;
  bool CopyExternal(char16_t* out, size_t capacity, size_t* copied) const;

  // Caret, scrolling, painting.
  void MoveTo(int pos, bool extend);
  void KeyDown(UINT vk);
  void ScrollToCaret();
  bool SetFirstLine(int line, bool notify);
  void UpdateScrollBar();
  void ScrollHorizontally(int x);
  void UpdateCaret();
  void Repaint();
  void Paint();
  void PaintPictograms(HDC dc, const TextLine& l, int x0, int y, int selFrom, int selTo) const;
  HBRUSH CtlColor(HDC dc);
  void Notify(WORD code);
  LRESULT GetLine(int line, char16_t* buffer);

  HWND hwnd_;
  bool rich_;
  std::u16string text_;
  std::u16string shown_;  // text_ as painted: pictogram cells, password characters
  // Read through Line() and the functions above, never directly: the lines
  // after nextParagraph_ (-1 when all are laid out) are not made yet.
  mutable std::vector<TextLine> lines_;
  mutable int nextParagraph_ = -1;
  int layoutMode_ = -1;  // LayoutMode() of the lines
  int anchor_ = 0;
  int caret_ = 0;
  HFONT font_ = nullptr;
  HDC measure_ = nullptr;
  int lineHeight_ = 1;
  int glyphHeight_ = 1;  // the font's em, which picks the pictogram strip
  int charWidth_ = 1;  // of "x": the step of horizontal scrolling
  int tabWidth_ = 8;
  RECT fmt_{};
  bool customRect_ = false;
  int leftMargin_;
  int rightMargin_;
  int firstLine_ = 0;
  int xOffset_ = 0;
  int limit_;
  bool modified_ = false;
  struct UndoRecord {
    bool valid = false;
    int pos = 0;
    std::u16string removed;
    std::u16string inserted;
    bool typing = false;
  } undo_;
  char16_t passwordChar_ = 0;
  bool focused_ = false;
  int swallowChars_ = 0;  // WM_CHARs of a composition already inserted
  char16_t pendingHigh_ = 0;
  bool tracking_ = false;
  DWORD eventMask_ = 0;
};

// The control of an edit or rich edit window (null before WM_NCCREATE).
EditControl* ControlOf(HWND hwnd);
// The common procedure body: creation, lifetime, then the engine.
LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool rich,
                 LRESULT (*own)(EditControl*, HWND, UINT, WPARAM, LPARAM, bool*));

}  // namespace plat::editctl
