#pragma once
// The server's HTTPS settings, as the rows of web.xml's table
// (WebSettings.h). Stored unchecked; the text form lists className only.
//
// Threads: read and applied while the server runs, so every getter, setter,
// copy and assignment runs under DataLock like DataConfig's.
#include <string>

#include "SettingsRecord.h"
#include "WebSettings.h"

class DataWeb : public SettingsRecord {
public:
    DataWeb() : SettingsRecord(WebSettings::file()) {}

    void setPort(int value) { setNumber(WebSettings::PORT, value); }
    int getPort() const { return getInt(WebSettings::PORT); }
    bool isEnabled() const { return getPort() > 0; }
    std::string getAddress() const { return getText(WebSettings::ADDRESS); }
};
