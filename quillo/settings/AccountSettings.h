// Editing one account: the settings a new account starts with, moving the
// settings record to and from the three account pages, the range repair,
// the account sheet run, and the whole edit that writes the account. Also
// the account list as the main window opens it. UI thread only.
#pragma once
#include <string>

#include "quillo/core/NXAccountSettings.h"

namespace plat {
class CWnd;
}
class NXSetAccountMainPage;
class NXSetAccountDetailPage;
class NXSetAccountActionPage;

// Page indexes of the account sheet.
inline constexpr int kMainPageIndex = 0;
inline constexpr int kDetailPageIndex = 1;
inline constexpr int kActionPageIndex = 2;

void SetDefaultAccountSettings(NXAccountSettings* settings, const std::u16string& accountName);
void LoadAccountPages(const NXAccountSettings& settings, NXSetAccountMainPage* main, NXSetAccountDetailPage* detail,
                      NXSetAccountActionPage* action);
// Passwords are stored only when their save flag is on; the record's name,
// carrier flag and periodic flag are not the pages' to change.
void StoreAccountPages(NXAccountSettings* settings, const NXSetAccountMainPage& main,
                       const NXSetAccountDetailPage& detail, const NXSetAccountActionPage& action);
// Values out of range (typed into a disabled field, or from a damaged file)
// become the defaults: wait above 60 s 2, lines 0 or above 600 10, removal
// count 0 or above 500 500.
void ClampAccountSettings(NXAccountSettings* settings);

// Runs the account sheet on the record; true after OK, with the record
// updated and *destinationNamed telling whether a destination was chosen.
bool EditAccountSettings(const std::u16string& accountName, NXAccountSettings* settings, bool* destinationNamed,
                         int startPage);
// Creates (existing false) or edits an account; true when its settings were
// written. Nothing is written or created when the user cancels.
bool EditAccount(const std::u16string& accountName, bool existing, int startPage);

// The account list ("アカウント一覧") as a modal one-page sheet; what the
// main window's account-settings command opens.
void RunAccountListSheet(plat::CWnd* parent);
