#pragma once
// config.xml's table: the server's port, its folders, time-outs, session
// limit and switches (the record is DataConfig). Its layout is the
// original's and so is its reading: an element left out reads as 0, FALSE
// or empty and a value out of its range is kept as read, for the start and
// the Settings page to refuse (initial.xml, read with the same table, holds
// the two folders and the rest cleared). The defaults are what an
// installation writes.
#include "SettingsFile.h"

namespace ConfigSettings {

enum Row {
    PORT,
    PROGRAM_DIR,
    DATA_DIR,
    ROOT_DIR,
    CONTROL_TIMEOUT,
    DATA_TIMEOUT,
    USER_NUMBER,
    INIT_START,
    INIT_TASK_IN,
    IS_FAILURE,
    CONFIRM_CLOSE,
    ROW_COUNT
};

const SettingsFile& file();

}  // namespace ConfigSettings
