#include <win32/codepage.h>

#include "ApiContext.h"
#include "orva3/convert/CodecShownText.h"

std::string apiText(const std::string& sjis)
{
    std::string utf8;
    if (win32::cp932::toUtf8(sjis, utf8)) return utf8;
    // What has no form is shown escaped, as in the log.
    if (win32::cp932::toUtf8(orva3::convert::CodecShownText::fromShiftJis(sjis), utf8)) return utf8;
    return std::string();
}

bool apiRecordText(const std::string& utf8, std::string& sjis)
{
    return win32::cp932::fromUtf8(utf8, sjis);
}
