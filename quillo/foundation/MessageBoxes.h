// The program's message boxes: question, notice, warning and error boxes
// with a given text or a text loaded by message id from the resource
// library, all through the platform's system message box. The owner (may be
// null) is sent WM_NX_MSGBOXSTATE 1 just before a box opens and 0 right
// after it closed. Run on the calling thread; the boxes are modal to the owner.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/windows/WinTypes.h"

// Platform styles the boxes use.
inline constexpr uint32_t kStyleYesNoQuestion = 0x24;        // 0x124: second button default
inline constexpr uint32_t kStyleYesNoCancelQuestion = 0x23;  // 0x123: second button default
inline constexpr uint32_t kStyleInformation = 0x40;
inline constexpr uint32_t kStyleExclamation = 0x30;
inline constexpr uint32_t kStyleError = 0x10;

int ShowMessageBox(plat::HWND owner, std::u16string_view text, std::u16string_view caption, uint32_t style);
// The caption of the boxes of a style's kind (by its icon): 確認, お知らせ,
// 警告 or エラー; empty for a box without an icon.
std::u16string_view CaptionOfStyle(uint32_t style);

bool AskYesNoText(plat::HWND owner, std::u16string_view text, bool firstDefault);
void ShowNoticeText(plat::HWND owner, std::u16string_view text);
void ShowWarningText(plat::HWND owner, std::u16string_view text);
void ShowErrorText(plat::HWND owner, std::u16string_view text);

bool AskYesNo(plat::HWND owner, uint32_t messageId, bool firstDefault);
// The button pressed: IDYES, IDNO or IDCANCEL.
int AskYesNoCancel(plat::HWND owner, uint32_t messageId, bool firstDefault);
void ShowNotice(plat::HWND owner, uint32_t messageId);
void ShowWarning(plat::HWND owner, uint32_t messageId);
void ShowError(plat::HWND owner, uint32_t messageId);
// The message formatted with the system's text for the error code.
void ShowSystemError(plat::HWND owner, uint32_t messageId, uint32_t systemError);

// The system's text for an error code, without a final line break; an
// empty buffer when there is none or it does not fit in `capacity` units.
void GetSystemErrorText(char16_t* buffer, size_t capacity, uint32_t systemError);
