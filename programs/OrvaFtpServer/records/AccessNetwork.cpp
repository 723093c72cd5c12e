/*
 * Translates the network settings between a DataNetwork and the elements below
 * application/network. Reading starts from a cleared record, hands each element to readSetting and
 * lets NetworkCheck::keepUsable go over the finished record. Writing takes a copy, builds the
 * whole document in memory and saves it as the last step. A new setting needs a name constant, a
 * branch in readSetting and an entry in write's array.
 */
#include "AccessNetwork.h"

#include "NetworkCheck.h"
#include "orva3/UtilityNumber.h"
#include "orva3/define/DefineString.h"
#include "orva3/lib/Xerces/Xerces.h"

using orva3::UtilityNumber;
using orva3::lib::Xerces;
using xercesc::DOMElement;
using xercesc::DOMNode;

namespace {
const char* const ROOT = "application";
const char* const NETWORK = "network";
const char* const UTF8_NAMES = "utf8Names";
const char* const PASSIVE_PORT_FIRST = "passivePortFirst";
const char* const PASSIVE_PORT_LAST = "passivePortLast";
const char* const PASSIVE_ADDRESS = "passiveAddress";
const char* const DOWNLOAD_LIMIT = "downloadLimit";
const char* const UPLOAD_LIMIT = "uploadLimit";
const char* const SERVER_LIMIT = "serverLimit";
const char* const IMPLICIT_TLS_ENABLED = "implicitTlsEnabled";
const char* const IMPLICIT_TLS_PORT = "implicitTlsPort";

// Null stands for no node as well as for a node of another kind, such as the white space between
// pretty printed elements. The type test must come before the cast, which checks nothing itself.
const DOMElement* asElement(const DOMNode* node)
{
    if (node == nullptr || node->getNodeType() != DOMNode::ELEMENT_NODE) {
        return nullptr;
    }
    return static_cast<const DOMElement*>(node);
}

// Gives the limits and ports one plain number form in the file, which readSetting turns back with
// stringToInt.
std::string number(int value)
{
    return UtilityNumber::intToString(value, orva3::define::DefineString::NUMBER_NORMAL);
}

// Stores one element's text under the setting its name selects, with no range test here; that is
// left to keepUsable. An unknown name changes nothing, so a file with extra elements still reads.
void readSetting(const DOMElement* element, DataNetwork& record)
{
    const std::string name = Xerces::getElementName(element);
    const std::string text = Xerces::getElementText(element);
    if (name == UTF8_NAMES) {
        record.setUtf8Names(UtilityNumber::stringToBool(text));
    } else if (name == PASSIVE_PORT_FIRST) {
        record.setPassivePortFirst(UtilityNumber::stringToInt(text));
    } else if (name == PASSIVE_PORT_LAST) {
        record.setPassivePortLast(UtilityNumber::stringToInt(text));
    } else if (name == PASSIVE_ADDRESS) {
        record.setPassiveAddress(text);
    } else if (name == DOWNLOAD_LIMIT) {
        record.setDownloadLimit(UtilityNumber::stringToInt(text));
    } else if (name == UPLOAD_LIMIT) {
        record.setUploadLimit(UtilityNumber::stringToInt(text));
    } else if (name == SERVER_LIMIT) {
        record.setServerLimit(UtilityNumber::stringToInt(text));
    } else if (name == IMPLICIT_TLS_ENABLED) {
        record.setImplicitTlsEnabled(UtilityNumber::stringToBool(text));
    } else if (name == IMPLICIT_TLS_PORT) {
        record.setImplicitTlsPort(UtilityNumber::stringToInt(text));
    }
}
}  // namespace

AccessNetwork::AccessNetwork() : readState_(XmlReadState::NOT_READ) {}

AccessNetwork::~AccessNetwork() {}

int AccessNetwork::read(std::string path, DataNetwork& record)
{
    // Done before loading, so a failed read cannot leave settings of an earlier file in the
    // record.
    record.clear();
    const DOMElement* root = XmlReadState::loadRoot(*this, path, ROOT, readState_);
    if (root == nullptr) return -1;
    for (const DOMNode* node = root->getFirstChild(); node != nullptr; node = node->getNextSibling()) {
        const DOMElement* group = asElement(node);
        // Other groups under the root are passed over, and a second network group is read too, its
        // values replacing those of the first.
        if (group == nullptr || Xerces::getElementName(group) != NETWORK) continue;
        for (const DOMNode* child = group->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
            const DOMElement* setting = asElement(child);
            if (setting != nullptr) readSetting(setting, record);
        }
    }
    // Must follow the loops: passivePortLast may stand before passivePortFirst in the file, and
    // only here are both known to have been read if present.
    NetworkCheck::keepUsable(record);
    return 0;
}

int AccessNetwork::write(std::string path, const DataNetwork& record)
{
    // The array below calls many getters; on the copy they all see the same state even if the
    // caller's record changes meanwhile.
    const DataNetwork values(record);  // one consistent copy
    if (createDocument(ROOT, nullptr) == nullptr) return 0;
    DOMElement* root = getRootElement();
    DOMElement* network = createElement(NETWORK, "");
    if (root == nullptr || network == nullptr) return 0;
    DOMElement* settings[] = {
        createElement(UTF8_NAMES, UtilityNumber::boolToString(values.isUtf8Names())),
        createElement(PASSIVE_PORT_FIRST, number(values.getPassivePortFirst())),
        createElement(PASSIVE_PORT_LAST, number(values.getPassivePortLast())),
        createElement(PASSIVE_ADDRESS, values.getPassiveAddress()),
        createElement(DOWNLOAD_LIMIT, number(values.getDownloadLimit())),
        createElement(UPLOAD_LIMIT, number(values.getUploadLimit())),
        createElement(SERVER_LIMIT, number(values.getServerLimit())),
        createElement(IMPLICIT_TLS_ENABLED, UtilityNumber::boolToString(values.isImplicitTlsEnabled())),
        createElement(IMPLICIT_TLS_PORT, number(values.getImplicitTlsPort())),
    };
    for (DOMElement* setting : settings) {
        // Nothing rather than a file that lacks a setting.
        if (setting == nullptr) return 0;
        network->appendChild(setting);
    }
    // The filled group is attached only now, once every setting is in it.
    root->appendChild(network);
    // Success is 1 here but 0 in read, so the two results cannot be tested alike.
    return save(path, "shift-jis", "\r\n", true, true) ? 1 : 0;
}

int AccessNetwork::getReadState() const
{
    return readState_;
}
