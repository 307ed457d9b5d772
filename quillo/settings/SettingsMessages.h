// Resource ids the account settings windows share: message texts, menus and
// the program's own error codes they report.
#pragma once
#include <cstdint>

#include "platform/windows/WinTypes.h"
#include "quillo/foundation/MenuFunctions.h"

inline constexpr uint32_t kMsgDuplicateAccount = 20030;   // name taken (any case)
inline constexpr uint32_t kMsgDiscardChanges = 20032;     // Back: drop the changes?
inline constexpr uint32_t kMsgDeleteAccount = 20039;
inline constexpr uint32_t kMsgRequiredField = 20046;      // %s the field's label
inline constexpr uint32_t kMsgNoAccount = 20053;
inline constexpr uint32_t kMsgInvalidNameChar = 20069;
inline constexpr uint32_t kMsgInvalidCharacters = 20070;  // %s the field's label
inline constexpr uint32_t kMsgNoDestination = 20074;
inline constexpr uint32_t kMsgAccountSheetCaption = 20082;
inline constexpr uint32_t kMsgBlankName = 20152;
inline constexpr uint32_t kMsgNameTooLong = 20154;        // %s the limit
inline constexpr uint32_t kMsgConfirmRename = 20177;

// The program's own error codes (the central error display's table).
inline constexpr uint32_t kErrorNoAccountListPage = 20486;
inline constexpr uint32_t kErrorListItem = 20489;

// Soft-key bars.
inline constexpr plat::UINT kNewNameMenuBar = 151;
inline constexpr plat::UINT kAccountListMenuBar = kOkMenuBar;
inline constexpr plat::UINT kSettingsMenuBar = 152;
inline constexpr plat::UINT kSendServerMenuBar = 148;

inline constexpr int kMaxAccounts = 10;
inline constexpr int kMaxAccountNameChars = 10;
