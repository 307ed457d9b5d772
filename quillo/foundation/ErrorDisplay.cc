/*
 * Turns an error code into text for the user and, for fatal codes, a request to close the main
 * window. The code is looked up in a constant range table, and the message id found there decides
 * how the text is built: some messages take in a folder name, a server reply or the running
 * operation. Showing a box and returning just the text share that lookup and that builder, so a
 * change to either reaches both.
 */
#include "quillo/foundation/ErrorDisplay.h"

#include <algorithm>
#include <optional>

#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/foundation/ResourceText.h"

std::atomic<bool> g_errorsMuted{false};
std::atomic<uint32_t> g_errorOperationTextId{0};

namespace {

// A mail the server would not give; the detail is the server's words.
constexpr uint32_t kMessageRefused = 20305;

// Both ends of a range are included. The ranges do not overlap, so the order of rows affects no
// result as long as that holds. kErrorSilent (0x0200008B) lies inside the first range, so it has
// to be tested for before the lookup, or it would be shown as 20089 and close the program.
constexpr ErrorRow kTable[] = {
    {0x02000001, 0x020001FF, 20089, 1}, {0x02000200, 0x020003FF, 20090, 0},
    {0x02000400, 0x020005FF, 20091, 1}, {0x02000900, 0x020009FF, 20113, 0},
    {0x00005000, 0x00005499, 20091, 1}, {0x00005FFF, 0x00005FFF, 20089, 1},
    {0x02002001, 0x02002001, 20092, 0}, {0x02002002, 0x02002002, 20096, 0},
    {0x02002003, 0x02002003, 20093, 0}, {0x02002004, 0x02002004, 20094, 0},
    {0x02002005, 0x02002005, 20093, 0}, {0x02002006, 0x02002006, 20095, 0},
    {0x02002007, 0x02002007, 20096, 0}, {0x02002008, 0x02002008, 20097, 0},
    {0x0200200B, 0x0200200B, 20100, 0}, {0x0200200C, 0x0200200C, 20091, 1},
    {0x0200200D, 0x0200200D, 20101, 0}, {0x0200200E, 0x0200200E, 20095, 0},
    {0x02002010, 0x02002010, 20095, 0}, {0x0200200F, 0x0200200F, 20095, 0},
    {0x02002011, 0x02002011, 20095, 0}, {0x02002012, 0x02002012, 20095, 0},
    {0x02002013, 0x02002013, 20095, 0}, {0x02002014, 0x02002014, 20095, 0},
    {0x02002015, 0x02002015, 20095, 0}, {0x02002016, 0x02002016, 20095, 0},
    {0x02002017, 0x02002017, 20095, 0}, {0x02002019, 0x02002019, 20123, 0},
    {0x0200201A, 0x0200201A, 20124, 0}, {0x0200201C, 0x0200201C, 20126, 0},
    {0x0200201D, 0x0200201D, 20127, 0}, {0x0200201E, 0x0200201E, 20128, 0},
    {0x0200201F, 0x0200201F, 20129, 0}, {0x02002101, 0x02002101, 20102, 0},
    {0x02002102, 0x02002102, 20096, 0}, {0x02002103, 0x02002103, 20093, 0},
    {0x02002104, 0x02002104, 20103, 0}, {0x02002105, 0x02002105, 20104, 0},
    {0x02002106, 0x02002106, 20093, 0}, {0x02002107, 0x02002107, 20095, 0},
    {0x02002108, 0x02002108, 20095, 0}, {0x0200210B, 0x0200210B, 20119, 0},
    {0x0200210C, 0x0200210C, 20120, 0}, {0x0200210D, 0x0200210D, 20132, 0},
    {0x0200210F, 0x0200210F, 20106, 0}, {0x02002110, 0x02002110, 20107, 0},
    {0x02002111, 0x02002111, 20114, 0}, {0x02002112, 0x02002112, 20108, 0},
    {0x02002118, 0x02002118, 20121, 0}, {0x02002119, 0x02002119, 20122, 0},
    {0x02000806, 0x02000806, 20121, 0}, {0x02000805, 0x02000805, 20133, 0},
    {0x02000804, 0x02000804, 20121, 0}, {0x02000807, 0x02000807, 20134, 0},
    {0x02000808, 0x02000808, 20131, 0}, {0x02000601, 0x02000601, 20093, 0},
    {0x00005F00, 0x00005F00, 20176, 1}, {0x0200200A, 0x0200200A, 20137, 0},
    {0x02002114, 0x02002114, 20137, 0}, {0x02002030, 0x02002030, 20300, 0},
    {0x02002031, 0x02002031, 20301, 0}, {0x02002032, 0x02002032, 20302, 0},
    {0x02002033, 0x02002033, 20303, 0}, {0x02002034, 0x02002034, 20304, 0},
    {0x0200211B, 0x0200211B, 20270, 0}, {0x02002035, 0x02002035, kMessageRefused, 0},
    {0x02002120, 0x02002120, 20281, 0},
};
static_assert(std::size(kTable) == 67);

// Null means the code falls in a gap: 0x02000300 is in the second row and gives 20090, while
// 0x02000600 lies between two rows.
const ErrorRow* RowOf(uint32_t code) {
  for (const ErrorRow& r : kTable)
    if (r.lowest <= code && code <= r.highest) return &r;
  return nullptr;
}

constexpr uint32_t kNoRoomMessage = 20090;
constexpr uint32_t kServerBusyMessage = 20281;
constexpr uint32_t kServerWordsMessage = 20280;
constexpr uint32_t kFolderFullMessage = 20134;
constexpr uint32_t kFolderFullNoOperation = 20253;

// Names the folder that is full, so the person knows which one to empty;
// `operation` is the text id of what could not be done (0: unknown).
std::u16string FolderFullText(const char16_t* folder, uint32_t operation) {
  const std::u16string name = folder && *folder ? u"「" + std::u16string(folder) + u"」" : u"フォルダ";
  const std::u16string verb = operation ? LoadResourceText(operation) : std::u16string();
  // The verb is empty when no operation is known or its text cannot be loaded. The two-slot
  // message would then have a hole, so one that takes only the name is used.
  if (verb.empty()) return FormatResourceText(LoadResourceText(kFolderFullNoOperation), name);
  return FormatResourceText(LoadResourceText(kFolderFullMessage), {name, verb});
}

}  // namespace

// A text with no line break stays whole, because find then gives npos and the smaller value is the
// text's own size.
std::u16string StorageMessageText(uint32_t messageId) {
  std::u16string text = LoadResourceText(messageId);
  // Without an account there is no mail to delete: only the cause.
  if (CountAccounts() <= 0) text.resize(std::min(text.size(), text.find(u'\n')));
  return text;
}

namespace {

// Nothing when the text names the outbox and its name cannot be read (the
// data layer has reported that).
std::optional<std::u16string> RowMessageText(uint32_t messageId, const char16_t* detail, uint32_t operation) {
  switch (messageId) {
    case 20107:
    case 20270: {
      NXFolderInfo outbox;
      // An empty optional suppresses the box altogether, while an empty string would still open
      // one.
      if (!GetSpecialFolderInfo(kFolderOutbox, &outbox)) return std::nullopt;
      return FormatResourceText(LoadResourceText(messageId), outbox.name);
    }
    case 20114:
    case 20127:
      return FormatResourceText(LoadResourceText(messageId), detail ? detail : u"");
    case kServerBusyMessage:
    case kMessageRefused: {
      // The server's own words, when it gave some.
      std::u16string text = LoadResourceText(messageId);
      // The reply goes on a line of its own, worded by message 20280.
      if (detail && *detail) text += u"\n" + FormatResourceText(LoadResourceText(kServerWordsMessage), detail);
      return text;
    }
    case kFolderFullMessage:
      return FolderFullText(detail, operation);
    case kNoRoomMessage:
      return StorageMessageText(messageId);
    default:
      return LoadResourceText(messageId);
  }
}

// Not errors: no new mail, and an operation the person stopped.
bool IsNoticeMessage(uint32_t messageId) { return messageId == 20126 || messageId == 20097 || messageId == 20121; }

// The running operation's text id is taken (set back to 0) only by the
// message that names it.
uint32_t OperationFor(uint32_t messageId, uint32_t given) {
  // A given operation wins and leaves the global untouched. Otherwise exchange reads and clears
  // the id in one step, so two threads cannot both take it. LibraryErrorText called with operation
  // 0 clears it for this message too.
  if (given || messageId != kFolderFullMessage) return given;
  return g_errorOperationTextId.exchange(0);
}

void ShowRowMessage(uint32_t messageId, plat::HWND owner, const char16_t* detail, std::u16string_view heading) {
  const std::u16string first = heading.empty() ? std::u16string() : std::u16string(heading) + u"\n";
  if (IsNoticeMessage(messageId)) {
    if (first.empty())
      ShowNotice(owner, messageId);
    else
      ShowNoticeText(owner, first + LoadResourceText(messageId));
    return;
  }
  if (const auto text = RowMessageText(messageId, detail, OperationFor(messageId, 0)))
    ShowErrorText(owner, first + *text);
}

}  // namespace

std::span<const ErrorRow> ErrorTable() { return kTable; }

void ShowLibraryError(uint32_t code, plat::HWND owner, const char16_t* detail, std::u16string_view heading) {
  // The caller's owner counts only when no window is active.
  if (plat::HWND active = plat::GetActiveWindow()) owner = active;
  // Recorded before the returns below, so silent codes and codes without a row are kept too.
  SetDetailCode(code);  // a failed write is ignored
  if (code == kErrorSilent) return;
  const ErrorRow* row = RowOf(code);
  if (!row) return;
  if (!g_errorsMuted.load()) ShowRowMessage(row->messageId, owner, detail, heading);
  // The HTML control's failure closes its own window, not the program.
  if (row->fatal && code != kErrorHtmlControl) {
    // Posted, not sent, so this call does not wait for the window to handle WM_CLOSE. Nothing is
    // posted while no main window is registered.
    if (plat::HWND main = GetMainWindowHandle()) plat::PostMessageW(main, plat::WM_CLOSE, 0, 0);
  }
}

std::u16string LibraryErrorText(uint32_t code, const char16_t* detail, uint32_t operation) {
  const ErrorRow* row = code == kErrorSilent ? nullptr : RowOf(code);
  if (!row) return {};
  // An outbox name that cannot be read ends as an empty string, which looks the same as a code
  // without a row.
  return RowMessageText(row->messageId, detail, OperationFor(row->messageId, operation)).value_or(std::u16string());
}
