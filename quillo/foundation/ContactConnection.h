// The contacts connection shared by the look-ups and the chooser.
#pragma once
#include "platform/contacts/Pim.h"

// A new logged-on connection; null when the contacts cannot be reached.
plat::IPOutlookApp* ConnectToContacts();
// Logs off and releases a connection from ConnectToContacts (null: nothing).
void DisconnectFromContacts(plat::IPOutlookApp* app);
// The open session's connection; null outside a session.
plat::IPOutlookApp* CurrentContactConnection();
