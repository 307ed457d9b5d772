// The timed start of the maker's receive-timer program, which starts the
// mail program for one unattended receive ("-t"). Thread-safe (the
// notification store locks itself).
#pragma once
#include "corvane/store/CorvaneApi.h"

// Clears every pending notification of the receive-timer program and, when
// enable is set, registers one that starts it with "-t" after `minutes`
// minutes. 0, or 0x2002201 when the notification cannot be registered (the
// error word is not set).
CORVANE_API int SetRecvTimer(bool enable, int minutes);
