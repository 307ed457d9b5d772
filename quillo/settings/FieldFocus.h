// What the phone's status line shows while a settings field has the focus:
// the input mode for plain text or for digits. UI thread.
#pragma once

// Status item 22 told that a text field (user names, servers, passwords)
// has the focus.
void NotifyTextFieldFocus();
// The same for a number field (ports, counts).
void NotifyNumericFieldFocus();
