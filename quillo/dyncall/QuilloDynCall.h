// The calls of the maker's dynamic-call library "QuilloDynCall.dll" that the
// program makes to save to the phone book. Both answer 0 on success.
#pragma once
#include "platform/windows/WinTypes.h"

inline constexpr const char16_t* kDynCallLibrary = u"QuilloDynCall.dll";
inline constexpr int kDynCallAppMail = 4;  // the caller is the mail program

// What a saved text is.
inline constexpr int kContactPhoneNumber = 0;
inline constexpr int kContactMailAddress = 1;
inline constexpr int kContactUrl = 2;

// (app, owner window): who asks, before a save.
using CVkPhoneAppExportSetAppFunction = int (*)(int app, plat::HWND window);
// (text, kind, existing): existing 1 adds the text to a contact the phone
// book has, 0 makes a new contact.
using CVkPhoneAppExportSaveContactFunction = int (*)(const char16_t* text, int kind, int existing);
