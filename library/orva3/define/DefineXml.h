#pragma once

#include <string>

namespace orva3::define {

// Defaults of the description of an XML document.
class DefineXml {
public:
    DefineXml() = delete;

    static const std::string DEFAULT_ROOT;       // "root"
    static const std::string DEFAULT_ENCODING;   // "shift_jis"
    static const std::string DEFAULT_LINE_FEED;  // one LF byte
    static const std::string DEFAULT_VERSION;    // "1.0"
};

} // namespace orva3::define
