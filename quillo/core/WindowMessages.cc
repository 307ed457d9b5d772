/*
 * Declares WM_NX_SETADDRESS's wParam as text, the only message registered here.
 */
#include "quillo/core/WindowMessages.h"

#include "platform/windows/Session.h"

void RegisterTextMessages() { plat::RegisterTextMessage(WM_NX_SETADDRESS, plat::TextParam::kWParam); }
