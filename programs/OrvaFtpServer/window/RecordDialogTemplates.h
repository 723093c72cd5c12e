#pragma once
// The empty templates of the settings window's record dialogs: the account
// dialog, the password reset dialog and the failure-rule dialog. Their
// controls are created in code when each dialog opens.
#include <win32/user.h>

// Registers the three templates for the module (null: the program).
void registerRecordDialogTemplates(HINSTANCE instance);
