#pragma once
// Start-up and shutdown of the server program around its settings window.
#include <string>

#include <win32/user.h>

#include "../records/DataFileStamp.h"
#include "../records/SettingsFile.h"
#include "../records/SettingsRecord.h"

// Finds the data folder through "..\cnf\initial.xml", reads settings (the
// files of cnf/ with them, SettingsFiles.h), accounts, failure rules and the message
// catalogue, starts the log, loads the icons and creates the (stopped)
// listening server. 1 to go on; 0 after the fatal message box, with nothing
// logged or written.
int initializeServer(HINSTANCE instance);

// Before initializeServer: the data folder is claimed for a server that runs
// in this mode ("service" or "window", see ServerRunFile.h); a folder that a
// service holds stops the start-up with the fatal box. Unset: no claim (the
// development programs).
void setRunMode(const std::string& mode);

// How a settings file read at a reload (an XmlReadState value) and what the
// read saw of it: a file read there is written back at exit again, unless
// it changed on disk since.
void setSettingsFileState(const SettingsFile& file, int state, const DataFileStamp& read);

// An edit inside the server changed a settings file's record: the file
// is written now over the version the server read or wrote last, never
// over one changed on disk since (the record goes beside it,
// DataFileWriteBack.h), and is then the server's own to write back. The
// path written, "" when none: unread is set when the file did not read
// when the server took it (it is kept as it is).
std::string writeSettingsFile(const SettingsRecord& record, bool& unread);
// Whether the settings file did not read when the server took it.
bool isSettingsFileUnread(const SettingsFile& file);
// A settings file the server has not taken yet (an object store made since
// the start) read now as the start reads one, under the data folder's lock:
// an edit then starts from what is on disk and writes its file in place.
void meetSettingsFile(const SettingsFile& file);

// Writes settings (the files of cnf/ with them), accounts and
// failure rules back and deletes the listening server. A data file that
// existed but could not be read is not written back, one changed on disk
// since it was read is kept and the server's version written beside it
// (DataFileWriteBack.h), and a second instance writes nothing.
void finalizeServer();

// The text of the fatal start-up box shown last ("" when none); tests read it.
std::string getLastFatalMessage();
