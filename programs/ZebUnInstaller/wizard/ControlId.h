#pragma once
// Identifiers of the wizard's controls and of the removal page's timer: the
// numbers 1 to 32 in one fixed order, the same on every run. Numbers that
// fall between the pages' blocks belong to no control.

// Welcome page.
inline constexpr int ID_FIRST_LINE = 1;
inline constexpr int ID_FIRST_TITLE = 2;
inline constexpr int ID_FIRST_MESSAGE = 3;

// Confirmation page.
inline constexpr int ID_CONFIRM_LINE = 12;
inline constexpr int ID_CONFIRM_TITLE = 13;
inline constexpr int ID_CONFIRM_MESSAGE = 14;
inline constexpr int ID_CONFIRM_PROGRAM_DIR_CAPTION = 15;
inline constexpr int ID_CONFIRM_PROGRAM_DIR = 16;
inline constexpr int ID_CONFIRM_UNIT_CAPTION = 17;
inline constexpr int ID_CONFIRM_UNIT = 18;
inline constexpr int ID_CONFIRM_USER_CAPTION = 19;
inline constexpr int ID_CONFIRM_USER = 20;
inline constexpr int ID_CONFIRM_DATA_DIR_CAPTION = 21;
inline constexpr int ID_CONFIRM_DATA_DIR = 22;
// What the removal does besides (after the completion page's block).
inline constexpr int ID_CONFIRM_NOTE = 32;

// Removal page.
inline constexpr int ID_UNINSTALL_LINE = 23;
inline constexpr int ID_UNINSTALL_TITLE = 24;
inline constexpr int ID_UNINSTALL_STATUS = 25;
inline constexpr int ID_UNINSTALL_PROGRESS = 26;
inline constexpr int ID_UNINSTALL_TIMER = 27;

// Completion page.
inline constexpr int ID_FINISH_LINE = 28;
inline constexpr int ID_FINISH_TITLE = 29;
inline constexpr int ID_FINISH_MESSAGE = 30;
