/*
 * Shows the program's message boxes and supplies their captions and system error texts. The
 * functions taking a message id load the text and hand it to their counterparts taking a string,
 * and these end in ShowMessageBox, which tells the owner about the box and calls the platform. A
 * system error is first turned into text from a fixed table, then formatted into the loaded
 * message and shown as an error.
 */
#include "quillo/foundation/MessageBoxes.h"

#include <algorithm>

#include "platform/errors/LastError.h"
#include "platform/msgbox/MessageBox.h"
#include "platform/windows/Messages.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ResourceText.h"

namespace {

constexpr char16_t kConfirm[] = u"確認";
constexpr char16_t kNotice[] = u"お知らせ";
constexpr char16_t kWarning[] = u"警告";
constexpr char16_t kError[] = u"エラー";

// Without firstDefault the second button (No) becomes the default, so a stray Enter does not
// confirm: 0x24 becomes 0x124.
uint32_t QuestionStyle(uint32_t style, bool firstDefault) {
  return firstDefault ? style : style | plat::MB_DEFBUTTON2;
}

struct SystemErrorText {
  uint32_t code;
  const char16_t* text;
};
// The texts of the codes the platform layer sets.
constexpr SystemErrorText kSystemErrorTexts[] = {
    {plat::ERROR_SUCCESS, u"The operation completed successfully."},
    {plat::ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified."},
    {plat::ERROR_PATH_NOT_FOUND, u"The system cannot find the path specified."},
    {plat::ERROR_ACCESS_DENIED, u"Access is denied."},
    {plat::ERROR_INVALID_HANDLE, u"The handle is invalid."},
    {plat::ERROR_NOT_ENOUGH_MEMORY, u"Not enough storage is available to process this command."},
    {plat::ERROR_INVALID_DATA, u"The data is invalid."},
    {plat::ERROR_NO_MORE_FILES, u"There are no more files."},
    {plat::ERROR_SHARING_VIOLATION,
     u"The process cannot access the file because it is being used by another process."},
    {plat::ERROR_HANDLE_EOF, u"Reached the end of the file."},
    {plat::ERROR_NOT_SUPPORTED, u"The request is not supported."},
    {plat::ERROR_FILE_EXISTS, u"The file exists."},
    {plat::ERROR_INVALID_PARAMETER, u"The parameter is incorrect."},
    {plat::ERROR_DISK_FULL, u"There is not enough space on the disk."},
    {plat::ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small."},
    {plat::ERROR_INVALID_NAME, u"The filename, directory name, or volume label syntax is incorrect."},
    {plat::ERROR_MOD_NOT_FOUND, u"The specified module could not be found."},
    {plat::ERROR_PROC_NOT_FOUND, u"The specified procedure could not be found."},
    {plat::ERROR_DIR_NOT_EMPTY, u"The directory is not empty."},
    {plat::ERROR_ALREADY_EXISTS, u"Cannot create a file when that file already exists."},
    {plat::ERROR_BAD_EXE_FORMAT, u"The file is not a valid application."},
    {plat::ERROR_NO_UNICODE_TRANSLATION,
     u"No mapping for the Unicode character exists in the target multi-byte code page."},
};

}  // namespace

// The mask keeps the icon bits and drops buttons and default button: 0x124 and 0x23 both give 0x20
// and so the question caption, while a plain OK box gives 0 and an empty one.
std::u16string_view CaptionOfStyle(uint32_t style) {
  switch (style & 0xF0) {
    case kStyleError: return kError;
    case kStyleYesNoQuestion & 0xF0: return kConfirm;
    case kStyleExclamation: return kWarning;
    case kStyleInformation: return kNotice;
    default: return {};
  }
}

int ShowMessageBox(plat::HWND owner, std::u16string_view text, std::u16string_view caption, uint32_t style) {
  // Sent, not posted, so the owner has handled the state before the box opens. The 0 after the box
  // must stay paired with this 1 whatever button was pressed.
  if (owner) plat::SendMessageW(owner, WM_NX_MSGBOXSTATE, 1, 0);
  int answer = plat::MessageBox(owner, text, caption, style);
  if (owner) plat::SendMessageW(owner, WM_NX_MSGBOXSTATE, 0, 0);
  return answer;
}

// Anything but IDYES, a failed box included, counts as no.
bool AskYesNoText(plat::HWND owner, std::u16string_view text, bool firstDefault) {
  return ShowMessageBox(owner, text, kConfirm, QuestionStyle(kStyleYesNoQuestion, firstDefault)) == plat::IDYES;
}
void ShowNoticeText(plat::HWND owner, std::u16string_view text) {
  ShowMessageBox(owner, text, kNotice, kStyleInformation);
}
void ShowWarningText(plat::HWND owner, std::u16string_view text) {
  ShowMessageBox(owner, text, kWarning, kStyleExclamation);
}
void ShowErrorText(plat::HWND owner, std::u16string_view text) { ShowMessageBox(owner, text, kError, kStyleError); }

bool AskYesNo(plat::HWND owner, uint32_t messageId, bool firstDefault) {
  return AskYesNoText(owner, LoadResourceText(messageId), firstDefault);
}
// Returns the raw answer, because a bool could not tell No from Cancel.
int AskYesNoCancel(plat::HWND owner, uint32_t messageId, bool firstDefault) {
  return ShowMessageBox(owner, LoadResourceText(messageId), kConfirm,
                        QuestionStyle(kStyleYesNoCancelQuestion, firstDefault));
}
void ShowNotice(plat::HWND owner, uint32_t messageId) { ShowNoticeText(owner, LoadResourceText(messageId)); }
void ShowWarning(plat::HWND owner, uint32_t messageId) { ShowWarningText(owner, LoadResourceText(messageId)); }
void ShowError(plat::HWND owner, uint32_t messageId) { ShowErrorText(owner, LoadResourceText(messageId)); }

void ShowSystemError(plat::HWND owner, uint32_t messageId, uint32_t systemError) {
  char16_t text[256];
  // An unknown code leaves the text empty; the message is still shown, formatted with nothing in
  // that place.
  GetSystemErrorText(text, 256, systemError);
  ShowErrorText(owner, FormatResourceText(LoadResourceText(messageId), text));
}

void GetSystemErrorText(char16_t* buffer, size_t capacity, uint32_t systemError) {
  if (!buffer || capacity == 0) return;
  // Emptied before the search, so both early returns below leave a valid empty string.
  buffer[0] = 0;
  auto it = std::find_if(std::begin(kSystemErrorTexts), std::end(kSystemErrorTexts),
                         [&](const SystemErrorText& e) { return e.code == systemError; });
  if (it == std::end(kSystemErrorTexts)) return;
  std::u16string_view text(it->text);
  // The terminator needs a unit too: "Access is denied." has 17 characters and takes a capacity of
  // 18. A text that does not fit is left out whole, not cut.
  if (text.size() + 1 > capacity) return;
  std::copy(text.begin(), text.end(), buffer);
  // The copied view does not include the terminator.
  buffer[text.size()] = 0;
}
