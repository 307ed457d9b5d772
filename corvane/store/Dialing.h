// Hands a phone number to the phone application: the number goes into the
// phone library's registry values and the application is woken by a named
// event. Thread-safe.
#pragma once
#include <string>

#include "corvane/store/CorvaneApi.h"

// mode: 0 plain, 1 "184", 2 "186", 3 "B", 4 "B184", 5 "B186" before the
// number. The number may hold only digits and "+", "*", "#", "-". 0 or -1.
CORVANE_API int ExecDialing(int mode, const std::u16string& number);
