// Resource ids of the signature, rule and receive settings windows.
#pragma once
#include <cstdint>

#include "platform/windows/WinTypes.h"

inline constexpr uint32_t kMsgDuplicateRule = 20035;
inline constexpr uint32_t kMsgDeleteAllRules = 20037;
inline constexpr uint32_t kMsgDeleteRule = 20038;       // %s the rule's name
inline constexpr uint32_t kMsgRuleFieldMissing = 20050;
inline constexpr uint32_t kMsgNoSavedPassword = 20144;  // one account ticked
inline constexpr uint32_t kMsgUntickedNoPassword = 20145;
inline constexpr uint32_t kMsgRulesCaption = 20156;

// The program's own error codes.
inline constexpr uint32_t kErrorNoSignaturePage = 20487;
inline constexpr uint32_t kErrorNoRulePage = 20488;
inline constexpr uint32_t kErrorNoRuleView = 20490;
inline constexpr uint32_t kErrorRuleViewMemory = 20491;
inline constexpr uint32_t kErrorRuleMemory = 20492;
inline constexpr uint32_t kErrorNoRuleNames = 20493;

inline constexpr plat::UINT kSignatureMenuBar = 148;
inline constexpr plat::UINT kRuleMenuBar = 152;

inline constexpr int kMaxRules = 256;
