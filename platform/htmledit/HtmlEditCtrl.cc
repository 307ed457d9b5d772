/*
 * Runs the editing control's window: HtmlEditProc ties one control object to each window and hands
 * it the messages, and Dispatch turns them into changes of the model, the layout and the view. An
 * edit saves an undo step, changes the model, places the caret and then calls Changed, which lays
 * out, repaints and tells the parent. Loading has two halves, since LoadDocument fills the model
 * and FinishLoad does the layout and the notifications, perhaps later. Anchor, caret and links are
 * model positions, while the scroll offset is in document pixels. The list of known picture files
 * is shared by the controls of the process.
 */
#include "platform/htmledit/HtmlEditCtrl.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/drawing/Gdi.h"
#include "platform/files/Files.h"
#include "platform/htmledit/EditLayout.h"
#include "platform/htmledit/EditModel.h"
#include "platform/htmledit/HtmlEditMessages.h"
#include "platform/htmledit/HtmlParser.h"
#include "platform/htmledit/HtmlWriter.h"
#include "platform/htmledit/NXHtmlFileList.h"
#include "platform/text/CaseFold.h"
#include "platform/windows/Caret.h"
#include "platform/windows/Clipboard.h"
#include "platform/windows/Controls.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Paint.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Windows.h"

namespace scrivlet {
namespace {

using namespace plat;

// Counts the live control objects; when it falls to zero the known pictures are dropped.
std::atomic<int> g_controls{0};

// Picture files some control of this process was given by its page (an
// insertion it accepted, or a file of a message's lists). A control without
// file lists of its own (the preview) may show these and nothing else.
std::mutex g_knownMutex;
// Read and written only under the mutex above. Paths are kept without duplicates, with case
// ignored.
std::vector<std::u16string> g_knownPictures;

void RememberPicture(const std::u16string& path) {
  std::lock_guard<std::mutex> lock(g_knownMutex);
  for (const auto& p : g_knownPictures)
    if (EqualNoCase(p, path)) return;
  g_knownPictures.push_back(path);
}

void ForgetPictures() {
  std::lock_guard<std::mutex> lock(g_knownMutex);
  // Swapping with an empty list gives the memory back, which clear() need not do.
  std::vector<std::u16string>().swap(g_knownPictures);
}

// Hands out a copy, so a load can parse with it for as long as it takes without holding the lock.
std::vector<std::u16string> KnownPictures() {
  std::lock_guard<std::mutex> lock(g_knownMutex);
  return g_knownPictures;
}

// What the page wrote into a notification buffer: up to the first zero; a
// text without one did not fit and counts as no answer.
std::optional<std::u16string> ReadAnswer(const NXHtmlTextNotify& n) {
  const char16_t* end = std::find(n.text, n.text + kHtmlNotifyTextUnits, u'\0');
  if (end == n.text + kHtmlNotifyTextUnits) return std::nullopt;
  return std::u16string(n.text, end);
}

// Needs a pointer that is not null and a text that ends in a zero.
size_t CStrLen(const char16_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Counted in document positions, so a paragraph break or a picture uses up one.
constexpr size_t kDefaultLimit = 102400;
constexpr int kCaretWidth = 2;

// What one undo gives back: the whole model (a change of formats), or the
// paragraphs a text change touched.
struct UndoStep {
  // When this is set, the paragraph fields below are not used. The caret and the anchor are kept
  // for both kinds of step.
  std::optional<EditModel> whole;
  size_t first = 0;                       // else the paragraphs from here,
  std::vector<EditParagraph> paragraphs;  // as they were,
  size_t count = 0;                       // while the document had this many
  size_t caret = 0, anchor = 0;
};

// Between messages the caret and the anchor lie within the model, and the layout matches the model
// unless a load is pending. Code that changes the model has to restore both before it tells the
// parent, because the parent may send messages back from its handler.
class HtmlEditCtrl {
 public:
  explicit HtmlEditCtrl(HWND hwnd) : hwnd_(hwnd) {}

  // Handles a message; a heap that cannot give what a step needs ends the
  // step, leaves a consistent control and tells the parent.
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    try {
      return Dispatch(msg, wParam, lParam);
    } catch (const std::bad_alloc&) {
      Recover();
      if (HWND p = Parent()) SendMessageW(p, HCN_ERROR, static_cast<WPARAM>(Id()), 0);
      return 0;
    }
  }

 private:
  LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);
  void Recover() {
    try {
      // The failure may have come between a change of the model and its layout. The selection is
      // therefore cut to the present length first and everything is laid out again. The undo step
      // goes because it may describe a state that was never reached.
      composing_ = false;
      composed_.clear();
      anchor_ = caret_ = std::min(SelFrom(), model_.Length());
      undo_.reset();
      typingGroup_ = false;
      Relayout();
      scrollY_ = std::min(scrollY_, layout_.LineAt(layout_.LineCount() - 1).y);
      InvalidateRect(hwnd_, nullptr, FALSE);
    } catch (const std::bad_alloc&) {
      // Nothing more can be done here; the parent is told.
    }
  }

  // ---- State helpers ----
  bool ReadOnly() const {
    // View mode counts as read-only whatever the window style says.
    return viewMode_ || (static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE)) & ES_READONLY);
  }
  size_t SelFrom() const { return std::min(anchor_, caret_); }
  size_t SelTo() const { return std::max(anchor_, caret_); }
  int ClientHeight() const {
    RECT r;
    GetClientRect(hwnd_, &r);
    return r.bottom - r.top;
  }
  int ClientWidth() const {
    RECT r;
    GetClientRect(hwnd_, &r);
    return r.right - r.left;
  }
  int ScrollY() const { return scrollY_; }
  // The line at the view's top, maybe only partly shown.
  size_t TopLine() const;
  size_t FirstWholeLine() const {
    const size_t top = TopLine();
    return layout_.LineAt(top).y < scrollY_ && top + 1 < layout_.LineCount() ? top + 1 : top;
  }
  HWND Parent() const { return GetParent(hwnd_); }
  int Id() const { return GetDlgCtrlID(hwnd_); }

  // ---- Notifications ----
  void SendCommand(WORD code) {
    if (HWND p = Parent())
      SendMessageW(p, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(Id()), code), reinterpret_cast<LPARAM>(hwnd_));
  }
  // Sends the text in the notification buffer; `out` gets what the page
  // wrote back, nothing when it left the buffer as it was or unterminated.
  LRESULT SendText(UINT code, std::u16string_view in, std::optional<std::u16string>* out) {
    NXHtmlTextNotify n{};
    n.hdr = {hwnd_, static_cast<UINT_PTR>(Id()), code};
    // The text must be shorter than the buffer, which the callers check. The buffer starts out
    // zeroed, so the copied text is terminated.
    std::copy(in.begin(), in.end(), n.text);
    LRESULT r = Parent() ? SendMessageW(Parent(), WM_NOTIFY, static_cast<WPARAM>(Id()), reinterpret_cast<LPARAM>(&n)) : 0;
    if (out) {
      *out = ReadAnswer(n);
      // An unchanged buffer means that the page did not answer. This also covers a control without
      // a parent, where nothing is sent.
      if (*out && (**out == in || (*out)->empty())) out->reset();
    }
    return r;
  }
  // Tells the page the format at the caret; `onlyChanged`: not when it is
  // the one told last (a key that typed on in the same format).
  void ReportFormat(bool onlyChanged = false);

  // ---- Changes ----
  // A change of formats, attributes or the background: the whole model.
  void SaveUndo(bool typing) {
    // During a run of typed characters the step saved at its first key is kept, so one Undo takes
    // back the whole run.
    if (typing && typingGroup_) return;
    undo_.emplace();
    undo_->whole = model_.Clone();
    undo_->caret = caret_;
    undo_->anchor = anchor_;
    typingGroup_ = typing;
  }
  // A change of the text in [from, to): only the paragraphs it touches, so
  // that a key costs the same in a long mail.
  void SaveTextUndo(size_t from, size_t to, bool typing) {
    // Later keys of a run stay in the paragraph saved at the first one: typed characters make no
    // new paragraph, and a moved caret ends the run.
    if (typing && typingGroup_) return;
    const size_t first = model_.Locate(from).paragraph, last = model_.Locate(to).paragraph;
    undo_.emplace();
    undo_->first = first;
    // The cells keep their format and picture indexes. These stay valid because both tables only
    // grow until the model is cleared or loaded, and then the undo step is dropped as well.
    undo_->paragraphs.assign(model_.paragraphs.begin() + static_cast<ptrdiff_t>(first),
                             model_.paragraphs.begin() + static_cast<ptrdiff_t>(last) + 1);
    undo_->count = model_.paragraphs.size();
    undo_->caret = caret_;
    undo_->anchor = anchor_;
    typingGroup_ = typing;
  }
  void Relayout() {
    layout_.Layout(model_, ClientWidth());
    // The link spans are positions in the old text and pointers to its links, so they must be
    // collected again.
    links_.reset();
  }
  // The paragraphs [first, first + before) that became [first, first + now).
  struct Edit {
    size_t first, before, now;
  };
  // After a change: only the edited paragraphs laid out again, or (none
  // given) everything.
  void Changed(std::optional<Edit> edit);
  // An edit of the paragraphs [first, last] of a document that had
  // `paragraphsBefore` of them.
  Edit EditOf(size_t first, size_t last, size_t paragraphsBefore) const {
    // If an edit reaches from paragraph 2 to 4 of 10 and leaves 8, three paragraphs became 3 + 8 -
    // 10 = 1. Adding before subtracting keeps the unsigned sum from wrapping.
    const size_t before = last - first + 1;
    return {first, before, before + model_.paragraphs.size() - paragraphsBefore};
  }
  void ReplaceSelection(std::u16string_view text, bool typing);
  void InsertCellAtCaret(const Cell& cell);
  void DeleteRange(size_t from, size_t to);
  void LoadDocument(const char16_t* html, bool view);
  void FinishLoad();
  void Reset();
  void Undo();

  // ---- Caret, selection, scrolling ----
  void SetSelection(size_t anchor, size_t caret, bool report = true);
  void MoveCaret(size_t to, bool extend);
  bool ScrollTo(size_t topLine);
  bool ScrollToY(int y);
  // Puts the view's top at y as given, repainted; false when it was there.
  bool SetScrollY(int y);
  // A key's scroll in view mode: a line, or half a view inside a taller one.
  bool BrowseScroll(int step);
  // Scrolls the lines [first, last] into view, a line's top at the view's
  // top where it can; a span taller than the view stays where any of it shows.
  bool ScrollLinesIntoView(size_t first, size_t last);
  bool ScrollCaretIntoView();
  size_t MaxTopLine(int visibleHeight) const;
  int MaxScrollY(int visibleHeight) const;
  void UpdateCaret();
  void UpdateScrollBar();
  // A read-only control shows a caret only while area selection is on.
  bool CaretShown() const { return focused_ && !hidden_ && (!ReadOnly() || areaSelect_); }

  // ---- Links (view mode) ----
  struct LinkSpan {
    // The range is half open: the position `to` is the first one after the link.
    size_t from, to;
    const NXHyperLink* link;
  };
  const std::vector<LinkSpan>& Links();
  void SetCurrentLink(int index);
  RECT LinkRect(const LinkSpan& span) const;

  // ---- Input ----
  bool OnKey(UINT vk);
  void OnChar(char16_t c);
  void Copy();
  void Paste();

  HWND hwnd_;
  EditModel model_;
  EditLayout layout_;
  // The format report sent last, with which ReportFormat compares the next one.
  std::optional<NXHtmlFormatNotify> lastReport_;
  // What Undo puts back (and then, swapped, what a second Undo restores).
  std::optional<UndoStep> undo_;
  bool typingGroup_ = false;
  size_t anchor_ = 0, caret_ = 0;
  // The horizontal place that Up and Down aim for, so that the caret comes back to its column
  // after passing a short line. A value of -1 means that the next such key takes it from the
  // caret.
  int desiredX_ = -1;
  // The format that the next inserted character gets. It follows the caret but can be changed on
  // its own while nothing is selected.
  NXCharFormat typing_;
  bool viewMode_ = false;
  bool areaSelect_ = false;
  bool hidden_ = false;
  bool focused_ = false;
  bool caretVisible_ = false;
  int caretHeight_ = 0;  // of the caret made last
  bool dragging_ = false;
  bool composing_ = false;
  std::u16string composed_;
  // The view's top in document pixels: a line's top when keys scrolled it,
  // anywhere when the page scrolls it (a picture taller than the view).
  int scrollY_ = 0;
  size_t limit_ = kDefaultLimit;
  // The HTML made by HCM_PREPAREHTML, kept so that its length and its text can be fetched by
  // separate messages. A change of the document drops it.
  std::optional<std::u16string> snapshot_;
  // While redraw is off a loaded document waits for its layout, which reads
  // the pictures' files, until redraw is on again or a message needs it: the
  // page may still be writing them. Holds the attachments the body shows.
  bool redraw_ = true;
  std::optional<std::vector<size_t>> pendingLoad_;
  bool pendingLaidOut_ = false;  // the pending load's layout is done
  // Both lists belong to the page and are not freed here. LoadDocument reads them, so they have to
  // stay alive until they are replaced or the control is reset.
  const NXHtmlFileList* inlineFiles_ = nullptr;
  const NXHtmlFileList* attachments_ = nullptr;
  std::optional<std::vector<LinkSpan>> links_;
  // An index into Links(), or -1 when no link is chosen.
  int currentLink_ = -1;
};

// ---------------------------------------------------------------------------

void HtmlEditCtrl::ReportFormat(bool onlyChanged) {
  NXHtmlFormatNotify n{};
  n.hdr = {hwnd_, static_cast<UINT_PTR>(Id()), kHtmlNotifyFormat};
  // A bare caret reports what would be typed next; a selection reports the format of its first
  // cell.
  NXCharFormat f = anchor_ == caret_ ? typing_ : model_.CellFormat(SelFrom());
  uint8_t paragraph = model_.paragraphs[model_.Locate(caret_).paragraph].attribute;
  n.attribute = f.GetAttribute();
  n.size = static_cast<uint32_t>(f.GetFontSize());
  n.color = f.GetColorRef();
  n.paragraph = paragraph;
  n.background = model_.background;
  // Everything starts out enabled. Turning off a moving kind is offered only in a paragraph of
  // that kind, and inserting a picture only below the maximum count.
  uint32_t enable = kEnableAll;
  if (paragraph != kScrolling) enable &= ~kEnableScrollingOff;
  if (paragraph != kSwinging) enable &= ~kEnableSwingingOff;
  if (model_.PictureCount() >= kMaxPictures) enable &= ~kEnableInsertPicture;
  n.enable = enable;
  const bool same = lastReport_ && lastReport_->attribute == n.attribute && lastReport_->size == n.size &&
                    lastReport_->color == n.color && lastReport_->paragraph == n.paragraph &&
                    lastReport_->background == n.background && lastReport_->enable == n.enable;
  if (onlyChanged && same) return;
  // Stored before it is sent, so a further report caused by the page's handler is compared with
  // this one.
  lastReport_ = n;
  if (HWND p = Parent()) SendMessageW(p, WM_NOTIFY, static_cast<WPARAM>(Id()), reinterpret_cast<LPARAM>(&n));
}

void HtmlEditCtrl::Changed(std::optional<Edit> edit) {
  // These are read before the layout runs, because the choice of what to repaint compares them
  // with the new values.
  const int oldHeight = layout_.Height(), oldScrollY = scrollY_;
  const size_t oldLines = layout_.LineCount();
  if (edit) {
    layout_.LayoutParagraphs(model_, edit->first, edit->before, edit->now);
    links_.reset();
  } else {
    Relayout();
  }
  snapshot_.reset();
  // A shorter document may end above the old view top, so the top is held at the last line at
  // most.
  scrollY_ = std::min(scrollY_, layout_.LineAt(layout_.LineCount() - 1).y);
  // Repaint from the changed paragraphs down, or only their lines when
  // nothing below moved.
  RECT dirty{0, 0, ClientWidth(), ClientHeight()};
  if (edit && scrollY_ == oldScrollY) {
    const size_t start = model_.ParagraphStart(edit->first);
    // Document pixels become view pixels here: an edited line at 300 with the view's top at 120 is
    // repainted from 180 down. An edit that starts above the view gives 0.
    dirty.top = std::max(0, layout_.LineAt(layout_.LineOf(model_, start)).y - ScrollY());
    // The same number of paragraphs, the same height and the same number of lines mean that the
    // text below kept its place. The repaint can then stop at the bottom of the last edited
    // paragraph.
    if (edit->before == edit->now && oldHeight == layout_.Height() && oldLines == layout_.LineCount()) {
      const size_t end = model_.ParagraphStart(edit->first + edit->now - 1) +
                         model_.paragraphs[edit->first + edit->now - 1].cells.size();
      const Line l = layout_.LineAt(layout_.LineOf(model_, end));
      dirty.bottom = std::min(dirty.bottom, l.y + l.height - ScrollY());
    }
  }
  InvalidateRect(hwnd_, &dirty, FALSE);
  // If the view has to move, scrolling marks the whole window for repainting, which takes in the
  // smaller area marked above.
  if (ScrollCaretIntoView()) SendCommand(EN_VSCROLL);
  UpdateCaret();
  UpdateScrollBar();
  // The model, the layout and the caret agree by now, so the page can query the control from its
  // handler.
  SendCommand(EN_CHANGE);
  ReportFormat(true);
}

void HtmlEditCtrl::ReplaceSelection(std::u16string_view text, bool typing) {
  size_t from = SelFrom(), to = SelTo();
  // The selection is going away, so its length counts as free. With a limit of 100, a length of 98
  // and 5 selected there are 105 - 98 = 7 positions. The comparison comes first because the
  // unsigned difference would wrap in a document already over its limit.
  size_t room = limit_ + (to - from) > model_.Length() ? limit_ + (to - from) - model_.Length() : 0;
  // Cut to the limit, never inside a CR LF pair.
  std::u16string_view fit = text;
  // Positions are counted and not units: with room for 2, the text "a", CR, LF, "b" is cut after
  // the LF, which is 3 units.
  size_t units = 0, i = 0;
  for (; i < text.size() && units < room; ++i, ++units)
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
  fit = text.substr(0, i);
  if (fit.empty() && from == to) return;
  // Typing over a selection is saved as a step of its own and does not join a run of keys.
  SaveTextUndo(from, to, typing && from == to);
  // The paragraph count and the touched range must be taken before the edit, since EditOf works
  // out the new extent from them.
  const size_t before = model_.paragraphs.size();
  const size_t first = model_.Locate(from).paragraph, last = model_.Locate(to).paragraph;
  model_.Erase(from, to);
  size_t n = model_.InsertText(from, fit, model_.Intern(typing_));
  // The model answers how many positions it put in, which can differ from the units given because
  // a CR LF pair counts once.
  anchor_ = caret_ = from + n;
  desiredX_ = -1;
  Changed(EditOf(first, last, before));
}

void HtmlEditCtrl::InsertCellAtCaret(const Cell& cell) {
  if (model_.Length() - (SelTo() - SelFrom()) + 1 > limit_) return;
  // Saves the whole model, and lays out all of it below, because no range of edited paragraphs is
  // worked out for this kind of change.
  SaveUndo(false);
  size_t from = SelFrom();
  model_.Erase(from, SelTo());
  size_t n = model_.InsertCell(from, cell);
  anchor_ = caret_ = from + n;
  Changed(std::nullopt);
}

void HtmlEditCtrl::DeleteRange(size_t from, size_t to) {
  if (from >= to) return;
  SaveTextUndo(from, to, false);
  const size_t before = model_.paragraphs.size();
  const size_t first = model_.Locate(from).paragraph, last = model_.Locate(to).paragraph;
  model_.Erase(from, to);
  anchor_ = caret_ = from;
  // What is typed next takes on the format now found at the caret, not that of the deleted text.
  typing_ = model_.FormatAt(caret_);
  Changed(EditOf(first, last, before));
}

void HtmlEditCtrl::Undo() {
  if (!undo_) return;
  UndoStep& step = *undo_;
  std::optional<Edit> edit;
  if (step.whole) {
    std::swap(model_, *step.whole);
  } else {
    // The paragraphs the change left in place of the saved ones.
    const size_t now = model_.paragraphs.size();
    // Works out how many paragraphs stand where the saved ones were. If Enter split one paragraph
    // of a document of 5, one was saved and there are 6 now, so 1 + 6 - 5 = 2 have to be replaced.
    const size_t made = step.paragraphs.size() + now - step.count;
    std::vector<EditParagraph> current(model_.paragraphs.begin() + static_cast<ptrdiff_t>(step.first),
                                       model_.paragraphs.begin() + static_cast<ptrdiff_t>(step.first + made));
    // Must come before the saved paragraphs are moved away, as it needs their number.
    edit = Edit{step.first, made, step.paragraphs.size()};
    model_.ReplaceParagraphs(step.first, made, std::move(step.paragraphs));
    // The step now holds the state just left, so a second Undo works as a redo. In the Enter
    // example it keeps 2 paragraphs and a count of 6, and the next time 2 + 5 - 6 = 1 is replaced.
    step.paragraphs = std::move(current);
    step.count = now;
  }
  std::swap(caret_, step.caret);
  std::swap(anchor_, step.anchor);
  // The next key starts a step of its own instead of joining a run that was just taken back.
  typingGroup_ = false;
  caret_ = std::min(caret_, model_.Length());
  anchor_ = std::min(anchor_, model_.Length());
  typing_ = model_.FormatAt(caret_);
  Changed(edit);
}

// Drops a pending load without finishing it, so its notifications are not sent. View mode and the
// length limit stay as they are.
void HtmlEditCtrl::Reset() {
  pendingLoad_.reset();
  pendingLaidOut_ = false;
  model_.Clear();
  undo_.reset();
  typingGroup_ = false;
  snapshot_.reset();
  inlineFiles_ = attachments_ = nullptr;
  anchor_ = caret_ = 0;
  scrollY_ = 0;
  currentLink_ = -1;
  typing_ = NXCharFormat();
  layout_.Pictures().Clear();
  Relayout();
  InvalidateRect(hwnd_, nullptr, FALSE);
  UpdateCaret();
  UpdateScrollBar();
}

void HtmlEditCtrl::LoadDocument(const char16_t* html, bool view) {
  viewMode_ = view;
  // The message's files may have been written anew under the same names.
  layout_.Pictures().Clear();
  ParseOptions options;
  options.maxLength = limit_;
  options.messageFiles = {inlineFiles_, attachments_};
  options.insertedPictures = KnownPictures();
  std::vector<size_t> shownInline;
  options.resolvePicture = [&](std::u16string_view reference) -> std::u16string {
    std::u16string path;
    // A reference too long for the notification buffer is not put to the page, but it is still
    // looked up among the attachments.
    if (reference.size() < static_cast<size_t>(kHtmlNotifyTextUnits)) {
      std::optional<std::u16string> answer;
      SendText(kHtmlNotifyResolve, reference, &answer);
      if (answer) path = std::move(*answer);
    }
    if (attachments_) {
      // An attachment that the body shows is not listed again by the page.
      auto it = attachments_->find(reference);
      // The reference is tried first and then the path the page answered, so an attachment counts
      // as shown whichever way it was found.
      if (it == attachments_->end() && !path.empty()) it = attachments_->findByPath(path);
      if (it != attachments_->end()) {
        size_t index = static_cast<size_t>(std::distance(attachments_->begin(), it));
        // An attachment used by several pictures is noted once. The page's own path wins over the
        // one from the list.
        if (std::find(shownInline.begin(), shownInline.end(), index) == shownInline.end()) shownInline.push_back(index);
        if (path.empty()) path = it->GetPath();
      }
    }
    return path;
  };
  ParseResult parsed = ParseHtml(html ? std::u16string_view(html) : std::u16string_view(), options);
  // Must run before the document is moved into the model. Empty paths are references that led to
  // no file.
  for (const Paragraph& p : parsed.document.paragraphs)
    for (const Item& item : p.items)
      if (item.kind == ItemKind::kPicture && !item.text.empty()) RememberPicture(item.text);
  model_.Load(std::move(parsed.document));
  undo_.reset();
  typingGroup_ = false;
  snapshot_.reset();
  anchor_ = caret_ = 0;
  scrollY_ = 0;
  currentLink_ = -1;
  typing_ = model_.FormatAt(0);
  // Setting this marks the load as unfinished. With redraw on it is finished right away, and
  // otherwise when redraw is switched on or a message needs the layout.
  pendingLoad_ = std::move(shownInline);
  pendingLaidOut_ = false;
  if (redraw_) FinishLoad();
}

void HtmlEditCtrl::FinishLoad() {
  // The pending state is taken down before anything is sent. Otherwise a message that the parent
  // sends back would make Dispatch finish the same load again.
  const std::vector<size_t> shownInline = std::move(*pendingLoad_);
  pendingLoad_.reset();
  // Skips the layout if HCM_LAYOUTPENDING has already done it, and lowers the flag for the next
  // load.
  if (!std::exchange(pendingLaidOut_, false)) Relayout();
  InvalidateRect(hwnd_, nullptr, FALSE);
  UpdateCaret();
  UpdateScrollBar();
  // The parent hears of each shown attachment first, then gets a single notice, and after that the
  // usual change and format reports.
  for (size_t index : shownInline)
    if (HWND p = Parent()) SendMessageW(p, HCN_ITEMCLEARED, static_cast<WPARAM>(Id()), static_cast<LPARAM>(index));
  if (!shownInline.empty())
    if (HWND p = Parent()) SendMessageW(p, HCN_NOTICE, static_cast<WPARAM>(Id()), 1);
  SendCommand(EN_CHANGE);
  ReportFormat();
}

// ---------------------------------------------------------------------------

void HtmlEditCtrl::SetSelection(size_t anchor, size_t caret, bool report) {
  // Positions past the end are cut to it. The anchor may lie behind the caret, so code that needs
  // an ordered range uses SelFrom and SelTo.
  size_t length = model_.Length();
  anchor_ = std::min(anchor, length);
  caret_ = std::min(caret, length);
  // Moving the caret ends the run of typed characters, so text typed elsewhere gets its own undo
  // step.
  typingGroup_ = false;
  typing_ = model_.FormatAt(caret_);
  InvalidateRect(hwnd_, nullptr, FALSE);
  if (ScrollCaretIntoView()) SendCommand(EN_VSCROLL);
  UpdateCaret();
  if (report) ReportFormat();
}

void HtmlEditCtrl::MoveCaret(size_t to, bool extend) { SetSelection(extend ? anchor_ : to, to); }

size_t HtmlEditCtrl::MaxTopLine(int visibleHeight) const {
  // The first line whose top is at most the view's height above the end.
  const int from = layout_.Height() - visibleHeight;
  size_t top = layout_.LineAtY(from);
  if (layout_.LineAt(top).y < from) ++top;
  return std::min(top, layout_.LineCount() - 1);
}

int HtmlEditCtrl::MaxScrollY(int visibleHeight) const {
  // A line's top at the view's top, with less than that line blank below the
  // end; after a picture, whose line would leave more, the end at the bottom.
  // A last line taller than the view is scrolled through to its end.
  if (!layout_.LineCount()) return 0;
  const Line top = layout_.LineAt(MaxTopLine(visibleHeight));
  const int end = layout_.Height() - visibleHeight;
  return std::max({0, std::min(top.y, end + top.height), end});
}

size_t HtmlEditCtrl::TopLine() const {
  // Lines follow each other without gaps: the one holding the view's top.
  return layout_.LineAtY(scrollY_);
}

bool HtmlEditCtrl::ScrollToY(int y) { return SetScrollY(std::clamp(y, 0, MaxScrollY(ClientHeight()))); }

bool HtmlEditCtrl::SetScrollY(int y) {
  if (y == scrollY_) return false;
  scrollY_ = y;
  InvalidateRect(hwnd_, nullptr, FALSE);
  UpdateCaret();
  UpdateScrollBar();
  return true;
}

bool HtmlEditCtrl::ScrollTo(size_t topLine) {
  return ScrollToY(layout_.LineAt(std::min(topLine, layout_.LineCount() - 1)).y);
}

bool HtmlEditCtrl::ScrollLinesIntoView(size_t first, size_t last) {
  const Line firstLine = layout_.LineAt(first), lastLine = layout_.LineAt(last);
  const int top = firstLine.y, bottom = lastLine.y + lastLine.height, height = ClientHeight();
  // The lines are in full view already, so nothing moves.
  if (top >= scrollY_ && bottom <= scrollY_ + height) return false;
  if (bottom - top > height && top < scrollY_ + height && bottom > scrollY_) return false;
  // Lines above the view, or a span that cannot fit, are shown from their first line.
  if (top < scrollY_ || bottom - top > height) return ScrollTo(first);
  size_t line = TopLine();
  while (line < first && bottom - layout_.LineAt(line).y > height) ++line;
  return ScrollTo(line);
}

bool HtmlEditCtrl::BrowseScroll(int step) {
  const int half = std::max(1, ClientHeight() / 2);
  const size_t top = TopLine();
  if (step > 0) {
    // Stops at the next line's top but moves half a view at most. In a view of 200 over a picture
    // 500 high, Down goes 100 at a time.
    const int below = top + 1 < layout_.LineCount() ? layout_.LineAt(top + 1).y : layout_.Height();
    return ScrollToY(std::min(below, scrollY_ + half));
  }
  const int topY = layout_.LineAt(top).y;
  // Inside a line the way up ends at its own top; from a line's top it ends at the top of the line
  // before.
  const int above = topY < scrollY_ ? topY : layout_.LineAt(top ? top - 1 : 0).y;
  return ScrollToY(std::max(above, scrollY_ - half));
}

bool HtmlEditCtrl::ScrollCaretIntoView() {
  size_t line = layout_.LineOf(model_, caret_);
  return ScrollLinesIntoView(line, line);
}

void HtmlEditCtrl::UpdateCaret() {
  bool show = CaretShown();
  // The caret exists only while the control has the focus. WM_SETFOCUS creates it and calls this
  // again to place it.
  if (!focused_) return;
  int h = 0;
  POINT pt = layout_.PointOf(model_, caret_, &h);
  // The caret stands as high as the line it is on: a new one when the line
  // is of another height (the caret left a large line, or that line changed).
  if (h != caretHeight_) {
    CreateCaret(hwnd_, nullptr, kCaretWidth, h);
    caretHeight_ = h;
    // A new caret starts out hidden, so the flag must say so for the code below to show it.
    caretVisible_ = false;
  }
  SetCaretPos(pt.x, pt.y - ScrollY());
  // The system counts calls that hide the caret, and repeated ones need as many calls to show it
  // again. Each is therefore made only when the state changes.
  if (show != caretVisible_) {
    if (show) ShowCaret(hwnd_);
    else HideCaret(hwnd_);
    caretVisible_ = show;
  }
}

void HtmlEditCtrl::UpdateScrollBar() {
  if (!(static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE)) & WS_VSCROLL)) return;
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
  const size_t lines = layout_.LineCount();
  // The bar counts lines, not pixels. With 10 lines and a last top line of 6, the range is 0 to 9
  // and the page is 4, so the thumb can reach 9 - 4 + 1 = 6.
  const size_t maxTop = MaxTopLine(ClientHeight());
  si.nMax = static_cast<int>(lines) - 1;
  si.nPage = static_cast<UINT>(std::max<size_t>(1, maxTop == 0 ? lines : lines - maxTop));
  si.nPos = static_cast<int>(TopLine());
  SetScrollInfo(hwnd_, SB_VERT, &si, TRUE);
}

// ---------------------------------------------------------------------------

const std::vector<HtmlEditCtrl::LinkSpan>& HtmlEditCtrl::Links() {
  if (links_) return *links_;
  links_.emplace();
  size_t pos = 0;
  for (size_t p = 0; p < model_.paragraphs.size(); ++p) {
    for (const Cell& c : model_.paragraphs[p].cells) {
      const NXHyperLink* link = (c.kind == CellKind::kChar || c.kind == CellKind::kPicture)
                                    ? model_.Format(c.format).GetHyperLink() : nullptr;
      if (link) {
        // Neighbouring cells under the same link object form one span, even if their formats
        // differ otherwise. A line break or a paragraph end leaves a gap in the positions and so
        // starts a new span.
        if (!links_->empty() && links_->back().link == link && links_->back().to == pos) links_->back().to = pos + 1;
        else links_->push_back({pos, pos + 1, link});
      }
      ++pos;
    }
    // Steps over the paragraph's break, which takes up a position but has no cell.
    ++pos;
  }
  return *links_;
}

RECT HtmlEditCtrl::LinkRect(const LinkSpan& span) const {
  RECT out{0, 0, 0, 0};
  bool any = false;
  // The last cell of the span is at `to` - 1. Asking for `to` itself could give the line after the
  // link.
  size_t first = layout_.LineOf(model_, span.from), last = layout_.LineOf(model_, span.to - 1);
  for (size_t l = first; l <= last; ++l) {
    RECT r = layout_.SpanRect(model_, l, span.from, span.to);
    // A line on which the span covers no width would only distort the union.
    if (r.right <= r.left) continue;
    if (!any) out = r;
    else UnionRect(&out, &out, &r);
    any = true;
  }
  // Turns document pixels into view pixels, so the result can lie above or below what is shown.
  OffsetRect(&out, 0, -ScrollY());
  return out;
}

void HtmlEditCtrl::SetCurrentLink(int index) {
  currentLink_ = index;
  if (index >= 0) {
    const LinkSpan& span = Links()[static_cast<size_t>(index)];
    // The caret goes to the start of the link, so a later switch to area selection begins there.
    anchor_ = caret_ = span.from;
    if (ScrollLinesIntoView(layout_.LineOf(model_, span.from), layout_.LineOf(model_, span.to - 1)))
      SendCommand(EN_VSCROLL);
  }
  InvalidateRect(hwnd_, nullptr, FALSE);
  UpdateCaret();
  ReportFormat();
}

// ---------------------------------------------------------------------------

bool HtmlEditCtrl::OnKey(UINT vk) {
  bool shift = GetKeyState(static_cast<int>(VK_SHIFT)) < 0;
  bool browsing = ReadOnly() && !areaSelect_;
  if (browsing) {
    // Up and Down step through the links; the view scrolls when there is none.
    if (vk != VK_UP && vk != VK_DOWN) return false;
    const auto& links = Links();
    int step = vk == VK_DOWN ? 1 : -1;
    // With no link chosen, Down takes link 0, while Up goes on to scroll. Past either end of the
    // list the chosen link stays and the view scrolls instead.
    int next = currentLink_ + step;
    if (currentLink_ < 0 && step < 0) next = -1;
    if (next >= 0 && next < static_cast<int>(links.size())) {
      SetCurrentLink(next);
    } else if (BrowseScroll(step)) {
      SendCommand(EN_VSCROLL);
    }
    return true;
  }
  size_t length = model_.Length();
  switch (vk) {
    case VK_LEFT:
      // Without Shift, the first press only collapses a selection to its near side.
      if (!shift && anchor_ != caret_) MoveCaret(SelFrom(), false);
      else MoveCaret(caret_ ? caret_ - 1 : 0, shift);
      desiredX_ = -1;
      return true;
    case VK_RIGHT:
      if (!shift && anchor_ != caret_) MoveCaret(SelTo(), false);
      else MoveCaret(std::min(caret_ + 1, length), shift);
      desiredX_ = -1;
      return true;
    case VK_UP:
    case VK_DOWN: {
      int h = 0;
      POINT pt = layout_.PointOf(model_, caret_, &h);
      // Only the first key of a series of Up and Down takes the column from the caret; the keys
      // after it use the stored one.
      if (desiredX_ < 0) desiredX_ = pt.x;
      size_t line = layout_.LineOf(model_, caret_);
      size_t target;
      if (vk == VK_UP) {
        // Up on the first line goes to the start of the text, and Down on the last line goes to
        // its end.
        if (line == 0) target = 0;
        else target = layout_.PositionAt(model_, desiredX_, layout_.LineAt(line - 1).y);
      } else {
        if (line + 1 >= layout_.LineCount()) target = length;
        else target = layout_.PositionAt(model_, desiredX_, layout_.LineAt(line + 1).y);
      }
      int keep = desiredX_;
      MoveCaret(target, shift);
      desiredX_ = keep;
      return true;
    }
    case VK_HOME:
      if (GetKeyState(static_cast<int>(VK_CONTROL)) < 0) MoveCaret(0, shift);
      else MoveCaret(layout_.LineStartPosition(model_, layout_.LineOf(model_, caret_)), shift);
      desiredX_ = -1;
      return true;
    case VK_END: {
      desiredX_ = -1;
      if (GetKeyState(static_cast<int>(VK_CONTROL)) < 0) {
        MoveCaret(length, shift);
        return true;
      }
      size_t line = layout_.LineOf(model_, caret_);
      const Line l = layout_.LineAt(line);
      size_t end = model_.ParagraphStart(l.paragraph) + l.end;
      const auto& cells = model_.paragraphs[l.paragraph].cells;
      // The break cell belongs to the line it ends. The position after it is on the next line, so
      // End has to stop in front of it.
      if (l.end > l.first && cells[l.end - 1].kind == CellKind::kBreak) --end;
      MoveCaret(end, shift);
      return true;
    }
    case VK_DELETE:
      if (ReadOnly()) return true;
      if (anchor_ != caret_) DeleteRange(SelFrom(), SelTo());
      else if (caret_ < length) DeleteRange(caret_, caret_ + 1);
      return true;
    default: return false;
  }
}

void HtmlEditCtrl::OnChar(char16_t c) {
  // Ctrl with a letter arrives as the letter's place in the alphabet: 3 is C, 22 is V, 24 is X and
  // 26 is Z.
  switch (c) {
    case 1: SetSelection(0, model_.Length()); return;  // Ctrl+A
    case 3: Copy(); return;
    case 22: if (!ReadOnly()) Paste(); return;
    case 24:
      if (ReadOnly()) return;
      Copy();
      DeleteRange(SelFrom(), SelTo());
      return;
    case 26: if (!ReadOnly()) Undo(); return;
    default: break;
  }
  if (ReadOnly()) return;
  if (c == u'\b') {
    if (anchor_ != caret_) DeleteRange(SelFrom(), SelTo());
    else if (caret_ > 0) DeleteRange(caret_ - 1, caret_);
    return;
  }
  if (c == u'\r') {
    // Enter does not count as typing, so it gets its own undo step and the text typed after it
    // another.
    ReplaceSelection(u"\r", false);
    return;
  }
  if (c < 0x20) return;
  // Characters that arrive during a composition are collected and put in together when it ends.
  if (composing_) {
    composed_ += c;
    return;
  }
  ReplaceSelection(std::u16string_view(&c, 1), true);
}

void HtmlEditCtrl::Copy() {
  if (anchor_ == caret_) return;
  // The text is built before the clipboard is opened, so a failed allocation here cannot leave it
  // open.
  std::u16string text = model_.TextOf(SelFrom(), SelTo());
  if (!OpenClipboard(hwnd_)) return;
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, const_cast<char16_t*>(text.c_str()));
  CloseClipboard();
}

void HtmlEditCtrl::Paste() {
  if (!OpenClipboard(hwnd_)) return;
  std::u16string text;
  // The data belongs to the clipboard, so it is copied before the clipboard is closed.
  if (auto* data = static_cast<const char16_t*>(GetClipboardData(CF_UNICODETEXT))) text = data;
  CloseClipboard();
  if (!text.empty()) ReplaceSelection(text, false);
}

// ---------------------------------------------------------------------------

LRESULT HtmlEditCtrl::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam) {
  // A message that may look at the layout gets the document laid out first.
  if (pendingLoad_ && msg != WM_SETREDRAW && msg != WM_DESTROY && msg != HCM_RESETDOCUMENT &&
      msg != HCM_LOADDOCUMENT && msg != HCM_LAYOUTPENDING)
    FinishLoad();
  switch (msg) {
    case WM_SETREDRAW:
      redraw_ = wParam != 0;
      DefWindowProcW(hwnd_, msg, wParam, lParam);
      if (redraw_) {
        if (pendingLoad_) FinishLoad();
        InvalidateRect(hwnd_, nullptr, FALSE);
      }
      return 0;
    case WM_CREATE:
      Relayout();
      return 0;
    case WM_SIZE: {
      // The top line stays at the top, as far into it as it was.
      const size_t top = TopLine();
      const int into = layout_.LineCount() ? scrollY_ - layout_.LineAt(top).y : 0;
      layout_.Rewrap(model_, ClientWidth());
      links_.reset();
      const Line line = layout_.LineAt(std::min(top, layout_.LineCount() - 1));
      // With the view's top at 130 in a line starting at 100, the offset is 30. If that line then
      // starts at 160 and is 20 high, the offset is cut to 19 and the top becomes 179, still
      // within the same line.
      scrollY_ = std::min(line.y + std::clamp(into, 0, std::max(0, line.height - 1)), MaxScrollY(ClientHeight()));
      InvalidateRect(hwnd_, nullptr, FALSE);
      UpdateCaret();
      UpdateScrollBar();
      return 0;
    }
    case WM_SETFONT:
      layout_.SetFont(reinterpret_cast<HFONT>(wParam));
      Relayout();
      if (lParam) InvalidateRect(hwnd_, nullptr, FALSE);
      UpdateCaret();
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(layout_.BaseFont());
    // The message is reported as handled, so the background is not wiped before each paint.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      RECT client;
      GetClientRect(hwnd_, &client);
      EditLayout::PaintState st;
      // While the selection is hidden the paint state keeps its default range; the selection
      // itself is not lost.
      if (!hidden_) {
        st.selFrom = SelFrom();
        st.selTo = SelTo();
      }
      st.inactive = !focused_;
      st.links = viewMode_;
      if (viewMode_ && currentLink_ >= 0 && static_cast<size_t>(currentLink_) < Links().size()) {
        st.linkFrom = Links()[static_cast<size_t>(currentLink_)].from;
        st.linkTo = Links()[static_cast<size_t>(currentLink_)].to;
      }
      st.scrollY = ScrollY();
      layout_.Paint(dc, model_, client, ps.rcPaint, st);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_SETFOCUS: {
      focused_ = true;
      // Focused again, the body shows what it works on, whatever field had
      // the focus before.
      hidden_ = false;
      if (SelFrom() != SelTo()) InvalidateRect(hwnd_, nullptr, FALSE);
      int h = 0;
      layout_.PointOf(model_, caret_, &h);
      CreateCaret(hwnd_, nullptr, kCaretWidth, h);
      caretHeight_ = h;
      caretVisible_ = false;
      UpdateCaret();
      return 0;
    }
    case WM_KILLFOCUS:
      focused_ = false;
      if (SelFrom() != SelTo()) InvalidateRect(hwnd_, nullptr, FALSE);
      caretVisible_ = false;
      DestroyCaret();
      return 0;
    case WM_GETDLGCODE: {
      // Enter and Tab are typed into the body; Back stays the window's.
      const auto* m = reinterpret_cast<const MSG*>(lParam);
      // Escape is left out of the wanted keys, so that the dialog can act on it while the body has
      // the focus.
      const bool back = m && (m->message == WM_KEYDOWN || m->message == WM_CHAR) && m->wParam == VK_ESCAPE;
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (ReadOnly() || back ? 0 : DLGC_WANTALLKEYS);
    }
    case WM_KEYDOWN:
      if (OnKey(static_cast<UINT>(wParam))) return 0;
      break;
    case WM_CHAR: OnChar(static_cast<char16_t>(wParam)); return 0;
    case WM_IME_STARTCOMPOSITION:
      composing_ = true;
      composed_.clear();
      return 0;
    case WM_IME_ENDCOMPOSITION:
      composing_ = false;
      // The composed text goes in as typing, so it can share one undo step with the characters
      // typed before it.
      if (!composed_.empty() && !ReadOnly()) ReplaceSelection(composed_, true);
      composed_.clear();
      return 0;
    case WM_IME_COMPOSITION: return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd_);
      // The mouse position is relative to the view, while the layout counts from the top of the
      // document.
      size_t pos = layout_.PositionAt(model_, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) + ScrollY());
      // In view mode a click only chooses a link, and a click elsewhere does nothing.
      if (viewMode_ && !areaSelect_) {
        const auto& links = Links();
        for (size_t i = 0; i < links.size(); ++i)
          if (pos >= links[i].from && pos < links[i].to) {
            SetCurrentLink(static_cast<int>(i));
            return 0;
          }
        return 0;
      }
      MoveCaret(pos, GetKeyState(static_cast<int>(VK_SHIFT)) < 0);
      desiredX_ = -1;
      // With the capture, moves and the release of the button still arrive when the pointer has
      // left the window.
      SetCapture(hwnd_);
      dragging_ = true;
      return 0;
    }
    case WM_MOUSEMOVE:
      if (dragging_) {
        size_t pos = layout_.PositionAt(model_, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) + ScrollY());
        // Skipping moves within the same position avoids a repaint and a format report for every
        // mouse message.
        if (pos != caret_) MoveCaret(pos, true);
      }
      return 0;
    case WM_LBUTTONUP:
      if (dragging_) {
        dragging_ = false;
        ReleaseCapture();
      }
      return 0;
    case WM_VSCROLL: {
      size_t top = TopLine();
      // A page is the number of lines that fill the view at the end of the document, the same
      // value the scroll bar shows.
      size_t page = std::max<size_t>(1, layout_.LineCount() - MaxTopLine(ClientHeight()));
      switch (LOWORD(wParam)) {
        case SB_LINEUP: top = top ? top - 1 : 0; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top = top > page ? top - page : 0; break;
        case SB_PAGEDOWN: top += page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: top = HIWORD(wParam); break;
        case SB_TOP: top = 0; break;
        // One past the last line is fine here, since ScrollTo limits the index and then the
        // offset.
        case SB_BOTTOM: top = layout_.LineCount(); break;
        default: return 0;
      }
      if (ScrollTo(top)) SendCommand(EN_VSCROLL);
      return 0;
    }

    // ---- Text ----
    case WM_SETTEXT: {
      const char16_t* text = reinterpret_cast<const char16_t*>(lParam);
      model_.Clear();
      undo_.reset();
      typingGroup_ = false;
      anchor_ = caret_ = 0;
      scrollY_ = 0;
      currentLink_ = -1;
      typing_ = NXCharFormat();
      std::u16string_view view = text ? std::u16string_view(text) : std::u16string_view();
      // A CR LF pair is two units but one position, and at most half of the units can belong to
      // such savings. For a limit of 100 and 300 units, 250 are put in, which is enough even if
      // each break is a pair.
      model_.InsertText(0, view.substr(0, std::min(view.size(), limit_ + view.size() / 2)), 0);
      // Cuts the document to the exact limit, now that the positions can be counted.
      if (model_.Length() > limit_) model_.Erase(limit_, model_.Length());
      Changed(std::nullopt);
      return TRUE;
    }
    case WM_GETTEXT: {
      if (wParam == 0 || !lParam) return 0;
      auto* out = reinterpret_cast<char16_t*>(lParam);
      // The size given includes the terminating zero, so one unit is kept back for it.
      const size_t n = model_.CopyPlainText(out, static_cast<size_t>(wParam) - 1);
      out[n] = u'\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(model_.PlainTextLength());
    case WM_COPY: Copy(); return 0;
    case WM_CUT:
      if (ReadOnly()) return 0;
      Copy();
      DeleteRange(SelFrom(), SelTo());
      return 0;
    case WM_PASTE:
      if (!ReadOnly()) Paste();
      return 0;
    case WM_CLEAR:
      if (!ReadOnly()) DeleteRange(SelFrom(), SelTo());
      return 0;
    case WM_UNDO:
    case EM_UNDO:
      if (!undo_ || ReadOnly()) return FALSE;
      Undo();
      return TRUE;
    case EM_CANUNDO: return undo_ && !ReadOnly();
    case EM_EMPTYUNDOBUFFER: undo_.reset(); return 0;

    // ---- Selection and lines ----
    case EM_GETSEL:
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(SelFrom());
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(SelTo());
      // The packed answer has 16 bits for each end, so larger positions are held at 0xFFFF. The
      // pointers above receive the full values.
      return MAKELONG(static_cast<WORD>(std::min<size_t>(SelFrom(), 0xFFFF)), static_cast<WORD>(std::min<size_t>(SelTo(), 0xFFFF)));
    case EM_SETSEL: {
      auto start = static_cast<LONG>(wParam), end = static_cast<LONG>(lParam);
      size_t length = model_.Length();
      // A negative start removes the selection and leaves the caret in place. A negative end
      // stands for the end of the text, so 0 and -1 select everything.
      if (start < 0) {
        SetSelection(caret_, caret_);
        return 0;
      }
      size_t a = static_cast<size_t>(start), b = end < 0 ? length : static_cast<size_t>(end);
      SetSelection(a, b);
      return 0;
    }
    case EM_EXGETSEL:
      if (auto* r = reinterpret_cast<CHARRANGE*>(lParam)) *r = {static_cast<LONG>(SelFrom()), static_cast<LONG>(SelTo())};
      return 0;
    case EM_EXSETSEL: {
      const auto* r = reinterpret_cast<const CHARRANGE*>(lParam);
      if (!r) return 0;
      size_t length = model_.Length();
      if (r->cpMin < 0) SetSelection(caret_, caret_);
      else SetSelection(static_cast<size_t>(r->cpMin), r->cpMax < 0 ? length : static_cast<size_t>(r->cpMax));
      // The answer is the end of the selection after it was cut to the text, which can be less
      // than what was asked for.
      return static_cast<LRESULT>(SelTo());
    }
    case HCM_GETSELRANGE:
      if (auto* r = reinterpret_cast<CHARRANGE*>(lParam)) *r = {static_cast<LONG>(SelFrom()), static_cast<LONG>(SelTo())};
      return 1;
    case EM_GETLINECOUNT: return static_cast<LRESULT>(layout_.LineCount());
    case EM_LINEINDEX: {
      auto line = static_cast<LONG>(wParam);
      if (line < 0) return static_cast<LRESULT>(layout_.LineStartPosition(model_, layout_.LineOf(model_, caret_)));
      if (static_cast<size_t>(line) >= layout_.LineCount()) return -1;
      return static_cast<LRESULT>(layout_.LineStartPosition(model_, static_cast<size_t>(line)));
    }
    case EM_LINEFROMCHAR: {
      auto index = static_cast<LONG>(wParam);
      // A negative index asks for the line of the caret.
      return static_cast<LRESULT>(layout_.LineOf(model_, index < 0 ? caret_ : static_cast<size_t>(index)));
    }
    case HCM_LINEFROMCHAR: {
      auto index = static_cast<LONG>(lParam);
      return static_cast<LRESULT>(layout_.LineOf(model_, index < 0 ? caret_ : static_cast<size_t>(index)));
    }
    case EM_GETFIRSTVISIBLELINE: return static_cast<LRESULT>(TopLine());
    // Both the edit's packed forms and the rich edit's point forms, told
    // apart as the edit does: pointers lie above 4 GiB.
    case EM_POSFROMCHAR: {
      bool pointForm = wParam > 0xFFFFFFFFu;
      size_t index = pointForm ? static_cast<size_t>(lParam) : static_cast<size_t>(wParam);
      POINT pt = layout_.PointOf(model_, std::min(index, model_.Length()));
      pt.y -= ScrollY();
      if (pointForm) {
        *reinterpret_cast<POINT*>(wParam) = pt;
        return 0;
      }
      return MAKELONG(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y));
    }
    case EM_CHARFROMPOS: {
      if (static_cast<uint64_t>(lParam) > 0xFFFFFFFFu) {
        const auto* pt = reinterpret_cast<const POINT*>(lParam);
        return static_cast<LRESULT>(layout_.PositionAt(model_, pt->x, pt->y + ScrollY()));
      }
      // In the packed form both coordinates share one value, and the answer holds the position in
      // its low word and the line in its high word.
      size_t index = layout_.PositionAt(model_, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) + ScrollY());
      return MAKELONG(static_cast<WORD>(std::min<size_t>(index, 0xFFFF)),
                      static_cast<WORD>(std::min<size_t>(layout_.LineOf(model_, index), 0xFFFF)));
    }
    case EM_LIMITTEXT:
      // Zero selects a limit of 0x10000 positions, not an empty document. Text already longer than
      // a new limit is left alone.
      limit_ = wParam ? static_cast<size_t>(wParam) : 0x10000;
      return 0;
    case EM_EXLIMITTEXT:
      limit_ = lParam > 0 ? static_cast<size_t>(lParam) : 0x10000;
      return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(limit_);
    case EM_REPLACESEL: {
      const auto* text = reinterpret_cast<const char16_t*>(lParam);
      if (!text || ReadOnly()) return 0;
      // Ends the run of typed characters, so Undo takes back this replacement without the keys
      // before it.
      typingGroup_ = false;
      ReplaceSelection(text, false);
      // The caller asked for a change that cannot be undone. An older step no longer fits the
      // text, so it goes as well.
      if (!wParam) undo_.reset();
      return 0;
    }
    case EM_SCROLLCARET:
      ScrollCaretIntoView();
      return 0;
    case EM_SETREADONLY: {
      DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE));
      style = wParam ? (style | ES_READONLY) : (style & ~ES_READONLY);
      SetWindowLongW(hwnd_, GWL_STYLE, static_cast<LONG_PTR>(style));
      // Whether the caret is shown depends on the style just changed.
      UpdateCaret();
      return TRUE;
    }

    // ---- The control's own messages ----
    case HCM_SETCHARFORMAT: {
      const auto* given = reinterpret_cast<const NXCharFormat*>(lParam);
      if (!given) return 0;
      auto mask = static_cast<uint32_t>(wParam);
      // Without a selection no text changes: the format is kept for the next character, and no
      // undo step is made.
      if (anchor_ == caret_) {
        typing_ = EditModel::Merge(typing_, mask, *given);
        ReportFormat();
        return 1;
      }
      SaveUndo(false);
      model_.ApplyFormat(SelFrom(), SelTo(), mask, *given);
      Changed(std::nullopt);
      return 1;
    }
    case HCM_INSERTIMAGE: {
      const auto* path = reinterpret_cast<const char16_t*>(lParam);
      if (!path || ReadOnly()) return 0;
      std::u16string p(path, CStrLen(path));
      // A path the notification cannot carry whole is never cut to another.
      if (p.empty() || p.size() >= static_cast<size_t>(kHtmlNotifyTextUnits)) return 0;
      // The page sees the path first and can refuse the picture by answering 1. Nothing has been
      // changed up to this point.
      if (SendText(kHtmlNotifyInsert, p, nullptr) == 1) return 0;
      RememberPicture(p);
      Cell cell;
      cell.kind = CellKind::kPicture;
      cell.format = model_.Intern(typing_);
      // The index is taken before the entry is added, so it names the new last entry.
      cell.picture = static_cast<uint32_t>(model_.pictures.size());
      model_.pictures.push_back({p, u""});
      InsertCellAtCaret(cell);
      return 1;
    }
    case HCM_INSERTRULE: {
      if (ReadOnly()) return 0;
      Cell cell;
      cell.kind = CellKind::kRule;
      InsertCellAtCaret(cell);
      return 1;
    }
    case HCM_INSERTTEXT: {
      const auto* text = reinterpret_cast<const char16_t*>(wParam);
      if (!text || ReadOnly()) return 0;
      typingGroup_ = false;
      ReplaceSelection(text, false);
      return 1;
    }
    case HCM_SETPARAATTR:
    case HCM_CLEARPARAATTR: {
      auto which = static_cast<LONG>(wParam);
      auto attribute = static_cast<uint8_t>(lParam);
      // The full value is checked and not the byte made from it, so 257 is refused instead of
      // passing as 1.
      if (lParam < kAlignLeft || lParam > kSwinging) return 0;
      SaveUndo(false);
      if (which == -2) {
        if (msg != HCM_SETPARAATTR || attribute != kAlignLeft) return 0;
        for (auto& p : model_.paragraphs) p.attribute = kAlignLeft;
      } else if (msg == HCM_SETPARAATTR) {
        model_.SetAttribute(SelFrom(), SelTo(), attribute);
      } else {
        model_.ClearAttribute(SelFrom(), SelTo(), attribute);
      }
      Changed(std::nullopt);
      return 1;
    }
    case HCM_SETFILELISTS:
      // The lists are only stored here. They take effect with the next HCM_LOADDOCUMENT, so they
      // have to be set before it.
      inlineFiles_ = reinterpret_cast<const NXHtmlFileList*>(wParam);
      attachments_ = reinterpret_cast<const NXHtmlFileList*>(lParam);
      return 1;
    case HCM_LOADDOCUMENT:
      LoadDocument(reinterpret_cast<const char16_t*>(wParam), lParam == 1);
      return 1;
    case HCM_SETBKCOLOR:
      SaveUndo(false);
      model_.background = static_cast<COLORREF>(wParam);
      Changed(std::nullopt);
      return 1;
    case HCM_PREPAREHTML: {
      WriteOptions options;
      options.pictureReference = [&](const Item& picture) -> std::u16string {
        // A picture without a file, or with a path too long for the notification, keeps the
        // reference it was read from. So does one for which the page gives no answer.
        if (picture.text.empty() || picture.text.size() >= static_cast<size_t>(kHtmlNotifyTextUnits))
          return picture.source;
        std::optional<std::u16string> answer;
        SendText(kHtmlNotifyContentId, picture.text, &answer);
        return answer ? *answer : picture.source;
      };
      // The page calls this first, then asks for the length and the text. If the document changes
      // in between, those answer -1 until it is prepared again.
      snapshot_ = WriteHtml(model_.ToDocument(), options);
      return static_cast<LRESULT>(snapshot_->size());
    }
    case HCM_GETHTMLLENGTH: return snapshot_ ? static_cast<LRESULT>(snapshot_->size()) : -1;
    case HCM_GETHTML: {
      auto* out = reinterpret_cast<char16_t*>(lParam);
      // The buffer needs one unit more than the length for the zero. If it is too small nothing is
      // written, so the caller can try again.
      if (!snapshot_ || !out || static_cast<size_t>(wParam) < snapshot_->size() + 1) return -1;
      std::copy(snapshot_->begin(), snapshot_->end(), out);
      out[snapshot_->size()] = u'\0';
      return static_cast<LRESULT>(snapshot_->size());
    }
    case HCM_RELEASEHTML: snapshot_.reset(); return 1;
    case HCM_GETCARETSIZE: {
      int h = 0;
      layout_.PointOf(model_, caret_, &h);
      if (auto* s = reinterpret_cast<SIZE*>(lParam)) *s = {kCaretWidth, h};
      return 1;
    }
    case HCM_GETCARETPOS: {
      POINT pt = layout_.PointOf(model_, caret_);
      pt.y -= ScrollY();
      if (auto* out = reinterpret_cast<POINT*>(lParam)) *out = pt;
      return 1;
    }
    case HCM_AREASELECT:
      if (wParam == 1 && lParam == 0) {
        areaSelect_ = true;
        // This form starts the area at the caret with the full selection update, while the next
        // one only collapses the selection and repaints.
        SetSelection(caret_, caret_);
      } else if (wParam == 1 && lParam == 1) {
        areaSelect_ = true;
        anchor_ = caret_;
        InvalidateRect(hwnd_, nullptr, FALSE);
      } else if (wParam == 0 && lParam == 0) {
        areaSelect_ = false;
      }
      UpdateCaret();
      return 1;
    case HCM_FOCUSMOVE:
      // Only when both parameters are zero is the selection shown; otherwise it and the caret are
      // hidden until the control is focused or told again.
      hidden_ = !(wParam == 0 && lParam == 0);
      InvalidateRect(hwnd_, nullptr, FALSE);
      UpdateCaret();
      return 1;
    case HCM_SCROLLLINES: {
      const auto* visible = reinterpret_cast<const RECT*>(lParam);
      int height = visible && visible->bottom > visible->top ? visible->bottom - visible->top : ClientHeight();
      // Counted from the first line whose top shows: a line the page left
      // partly scrolled off is one step away.
      const size_t before = FirstWholeLine();
      auto delta = static_cast<LONG>(wParam);
      size_t target = delta < 0 ? (before > static_cast<size_t>(-delta) ? before + delta : 0) : before + static_cast<size_t>(delta);
      target = std::min(target, MaxTopLine(height));
      // The larger of the present top and the limit is used, so a view the page has already moved
      // beyond that limit is not pulled back to it.
      SetScrollY(std::min(layout_.LineAt(target).y, std::max(scrollY_, MaxScrollY(height))));
      // The low word holds the first whole line before the step and the high word the one after
      // it, so equal halves mean that this line did not change.
      return MAKELONG(static_cast<WORD>(before), static_cast<WORD>(FirstWholeLine()));
    }
    case HCM_GETDOCHEIGHT: return static_cast<LRESULT>(layout_.Height());
    case HCM_GETVIEWTOP: return static_cast<LRESULT>(scrollY_);
    case HCM_SETVIEWTOP: {
      // By pixels the end needs no line at the top: it stops at the text's end.
      SetScrollY(std::clamp(static_cast<int>(static_cast<LONG>(wParam)), 0,
                            std::max(0, layout_.Height() - ClientHeight())));
      return static_cast<LRESULT>(scrollY_);
    }
    case HCM_GETLINKRECT: {
      auto* out = reinterpret_cast<RECT*>(lParam);
      // With 1 the question is about the link that Down would choose next: the one after the
      // current link, or link 0 when none is chosen.
      const int link = wParam == 1 ? std::max(currentLink_, -1) + 1 : currentLink_;
      if (link < 0 || static_cast<size_t>(link) >= Links().size()) {
        if (out) *out = {-1, -1, -1, -1};
        return 0;
      }
      if (out) *out = LinkRect(Links()[static_cast<size_t>(link)]);
      return 1;
    }
    case HCM_GETLINKTEXTLENGTH:
    case HCM_GETLINKTEXT: {
      std::u16string href;
      if (currentLink_ >= 0 && static_cast<size_t>(currentLink_) < Links().size())
        href = Links()[static_cast<size_t>(currentLink_)].link->href;
      if (msg == HCM_GETLINKTEXTLENGTH) return static_cast<LRESULT>(href.size());
      auto* out = reinterpret_cast<char16_t*>(lParam);
      // A buffer without room for the text and its zero gets nothing, and -1 tells this apart from
      // an empty answer.
      if (!out || static_cast<size_t>(wParam) < href.size() + 1) return -1;
      std::copy(href.begin(), href.end(), out);
      out[href.size()] = u'\0';
      return static_cast<LRESULT>(href.size());
    }
    case HCM_GETPICTURESIZE: {
      uint64_t total = 0;
      LRESULT count = 0;
      for (const auto& p : model_.paragraphs)
        for (const Cell& c : p.cells) {
          if (c.kind != CellKind::kPicture || model_.pictures[c.picture].path.empty()) continue;
          uint64_t size = 0;
          // A picture whose file size cannot be read still counts as a picture but adds nothing to
          // the total. A file shown twice is counted and added twice.
          if (GetFileSize(model_.pictures[c.picture].path, &size)) total += size;
          ++count;
        }
      if (auto* out = reinterpret_cast<uint64_t*>(lParam)) *out = total;
      return count;
    }
    case HCM_RESETDOCUMENT: Reset(); return 1;
    case HCM_SETVIEWMODE:
      viewMode_ = wParam == 1;
      UpdateCaret();
      return 1;
    case HCM_LAYOUTPENDING:
      if (!pendingLoad_) return 0;
      // The wait applies to this one layout and is taken back right after it, so later layouts run
      // without it.
      layout_.Pictures().SetReadWait(reinterpret_cast<PictureWait>(wParam));
      Relayout();
      layout_.Pictures().SetReadWait(nullptr);
      // Tells FinishLoad to skip its own layout. The load itself stays pending, so its
      // notifications are still to come.
      pendingLaidOut_ = true;
      return 1;
    case HCM_CANCOPY: return anchor_ != caret_ ? 1 : 0;
    default: break;
  }
  return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

}  // namespace

int LiveControls() { return g_controls.load(); }

LRESULT HtmlEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* ctrl = reinterpret_cast<HtmlEditCtrl*>(GetWindowLongW(hwnd, GWL_USERDATA));
  if (msg == WM_NCCREATE) {
    // A failed allocation must not throw through the window system. Answering FALSE makes the
    // creation of the window fail instead.
    ctrl = new (std::nothrow) HtmlEditCtrl(hwnd);
    if (!ctrl) return FALSE;
    SetWindowLongW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(ctrl));
    ++g_controls;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  if (msg == WM_NCDESTROY) {
    if (ctrl) {
      // The pointer is cleared before the object goes, so a message that still arrives gets the
      // default handling.
      SetWindowLongW(hwnd, GWL_USERDATA, 0);
      delete ctrl;
      // The last control gone: no later page may show what earlier ones were given.
      if (--g_controls == 0) ForgetPictures();
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  // Some messages reach a window before WM_NCCREATE, when there is no control object yet.
  if (!ctrl) return DefWindowProcW(hwnd, msg, wParam, lParam);
  return ctrl->Handle(msg, wParam, lParam);
}

}  // namespace scrivlet
