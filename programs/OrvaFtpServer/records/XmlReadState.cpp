/*
 * Loads an XML file and sorts the outcome into loaded, missing or broken; the file system is asked
 * only when the load has failed.
 */
#include "XmlReadState.h"

#include "orva3/UtilityFile.h"
#include "orva3/lib/Xerces/Xerces.h"

int XmlReadState::ofFailedLoad(const std::string& path)
{
    return orva3::UtilityFile::exists(path) ? BROKEN : MISSING;
}

const xercesc::DOMElement* XmlReadState::loadRoot(orva3::xml::XmlDom& reader, const std::string& path,
                                                  const char* rootName, int& state)
{
    if (reader.load(path) == nullptr) {
        state = ofFailedLoad(path);
        return nullptr;
    }
    const xercesc::DOMElement* root = reader.getRootElement();
    // Names are compared exactly, case included: a root called Application is BROKEN where
    // application is expected.
    if (root == nullptr || orva3::lib::Xerces::getElementName(root) != rootName) {
        state = BROKEN;
        return nullptr;
    }
    state = LOADED;
    return root;
}
