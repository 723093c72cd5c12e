/*
 * Maps six whole-number log settings to elements below application/log and back. Reading clears
 * the record, overlays what the file holds and then limits the result; writing builds a new
 * document from a copy of the record and saves it only when every element could be made. Both
 * directions share the name constants below, so a renamed constant no longer finds the element in
 * files already written.
 */
#include "AccessLogSettings.h"

#include "orva3/UtilityNumber.h"
#include "orva3/lib/Xerces/Xerces.h"

using orva3::UtilityNumber;
using orva3::lib::Xerces;
using xercesc::DOMElement;
using xercesc::DOMNode;

namespace {
const char* const ROOT = "application";
const char* const LOG = "log";
const char* const FILE_SIZE = "maxFileSize";
const char* const BACKUP_COUNT = "maxBackupIndex";
const char* const LOGINLESS = "loginlessPerMinute";
const char* const SECURITY_FILE_SIZE = "securityMaxFileSize";
const char* const SECURITY_BACKUP_COUNT = "securityMaxBackupIndex";
const char* const RECORDS_PER_SECOND = "recordsPerSecond";

// Returns the node itself when it is an element, else the next sibling that is one, else null.
// Callers step on with getNextSibling first, or they would get the same element again. The
// skipping matters because a pretty printed file has text nodes of white space between its
// elements.
const DOMElement* firstElement(const DOMNode* node)
{
    while (node != nullptr && node->getNodeType() != DOMNode::ELEMENT_NODE) node = node->getNextSibling();
    return static_cast<const DOMElement*>(node);
}
}  // namespace

AccessLogSettings::AccessLogSettings() : readState_(XmlReadState::NOT_READ) {}

AccessLogSettings::~AccessLogSettings() {}

int AccessLogSettings::read(std::string path, DataLogSettings& record)
{
    record.clear();
    const DOMElement* root = XmlReadState::loadRoot(*this, path, ROOT, readState_);
    // The record keeps what clear gave it; limit is not reached on this path.
    if (root == nullptr) return -1;
    for (const DOMElement* group = firstElement(root->getFirstChild()); group != nullptr;
         group = firstElement(group->getNextSibling())) {
        if (Xerces::getElementName(group) != LOG) continue;
        for (const DOMElement* setting = firstElement(group->getFirstChild()); setting != nullptr;
             setting = firstElement(setting->getNextSibling())) {
            const std::string name = Xerces::getElementName(setting);
            const int value = UtilityNumber::stringToInt(Xerces::getElementText(setting));
            // Each match overwrites, so recordsPerSecond given as 100 and then as 200 leaves 200.
            // A name that matches none is skipped, and a setting the file lacks keeps its cleared
            // value.
            if (name == FILE_SIZE) record.setFileSize(value);
            else if (name == BACKUP_COUNT) record.setBackupCount(value);
            else if (name == LOGINLESS) record.setLoginlessPerMinute(value);
            else if (name == SECURITY_FILE_SIZE) record.setSecurityFileSize(value);
            else if (name == SECURITY_BACKUP_COUNT) record.setSecurityBackupCount(value);
            else if (name == RECORDS_PER_SECOND) record.setRecordsPerSecond(value);
        }
    }
    // Comes after the loops so that it works on the finished record, whatever the order of the
    // elements.
    record.limit();
    return 0;
}

int AccessLogSettings::write(std::string path, const DataLogSettings& record)
{
    const DataLogSettings values(record);  // one consistent copy
    if (createDocument(ROOT, nullptr) == nullptr) return 0;
    DOMElement* root = getRootElement();
    DOMElement* log = createElement(LOG, "");
    if (root == nullptr || log == nullptr) return 0;
    DOMElement* settings[] = {
        createElementInt(FILE_SIZE, values.getFileSize()),
        createElementInt(BACKUP_COUNT, values.getBackupCount()),
        createElementInt(LOGINLESS, values.getLoginlessPerMinute()),
        createElementInt(SECURITY_FILE_SIZE, values.getSecurityFileSize()),
        createElementInt(SECURITY_BACKUP_COUNT, values.getSecurityBackupCount()),
        createElementInt(RECORDS_PER_SECOND, values.getRecordsPerSecond()),
    };
    for (DOMElement* setting : settings) {
        // Returning here, before save, means that a failed element leaves the file on disk as it
        // was.
        if (setting == nullptr) return 0;
        log->appendChild(setting);
    }
    root->appendChild(log);
    return save(path, "shift-jis", "\r\n", true, true) ? 1 : 0;
}

int AccessLogSettings::getReadState() const
{
    return readState_;
}
