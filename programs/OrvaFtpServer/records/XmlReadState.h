#pragma once
// How the last read of one of the server's XML data files went. The program
// must not write a data file back when it existed but could not be read: the
// old file then still holds what the administrator had.
#include <string>

#include <xercesc/dom/DOMElement.hpp>

#include "orva3/xml/XmlDom.h"

class XmlReadState {
public:
    XmlReadState() = delete;

    static constexpr int NOT_READ = -1;  // no read yet
    static constexpr int LOADED = 0;     // parsed, with the expected root element
    static constexpr int MISSING = 1;    // no such file: writing it is safe
    static constexpr int BROKEN = 2;     // there, but malformed or another root

    // BROKEN when something is at the path, MISSING when nothing is.
    static int ofFailedLoad(const std::string& path);
    // Loads the file into the reader: its root element when the document
    // parsed and the root has that name (state LOADED), else null with
    // state MISSING or BROKEN.
    static const xercesc::DOMElement* loadRoot(orva3::xml::XmlDom& reader, const std::string& path,
                                               const char* rootName, int& state);
};
