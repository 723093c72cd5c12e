/*
 * Keeps the TLS settings of a DataTls in elements below application/tls: switches as booleans, and
 * file names, cipher list and key type as text. Reading clears the record and passes each element
 * of the group to readSetting; writing works from a copy and saves once the document is complete.
 * The certificate and key themselves are not opened here, only their file names are carried.
 */
#include "AccessTls.h"

#include "orva3/UtilityNumber.h"
#include "orva3/lib/Xerces/Xerces.h"

using orva3::UtilityNumber;
using orva3::lib::Xerces;
using xercesc::DOMElement;
using xercesc::DOMNode;

namespace {
const char* const ROOT = "application";
const char* const TLS = "tls";
const char* const ENABLED = "enabled";
const char* const REQUIRE_LOGIN = "requireLogin";
const char* const REQUIRE_DATA = "requireData";
const char* const CERTIFICATE_FILE = "certificateFile";
const char* const KEY_FILE = "keyFile";
const char* const ALLOW_TRUNCATION = "allowTruncatedUpload";
const char* const REQUIRE_SESSION_REUSE = "requireSessionReuse";
const char* const CIPHER_LIST = "tls12CipherList";
const char* const CERTIFICATE_KEY_TYPE = "certificateKeyType";

// Lets the loops in read visit all sibling nodes and drop those that are not elements, such as
// white space or comments; the cast is valid only after this type test.
const DOMElement* asElement(const DOMNode* node)
{
    if (node == nullptr || node->getNodeType() != DOMNode::ELEMENT_NODE) {
        return nullptr;
    }
    return static_cast<const DOMElement*>(node);
}

// Picks the setter by element name, so the order in the file is free and the last of a repeated
// element stands. Names must match exactly, as the comparison is between whole strings; others are
// ignored.
void readSetting(const DOMElement* element, DataTls& record)
{
    const std::string name = Xerces::getElementName(element);
    const std::string text = Xerces::getElementText(element);
    if (name == ENABLED) {
        record.setEnabled(UtilityNumber::stringToBool(text));
    } else if (name == REQUIRE_LOGIN) {
        record.setRequireLogin(UtilityNumber::stringToBool(text));
    } else if (name == REQUIRE_DATA) {
        record.setRequireData(UtilityNumber::stringToBool(text));
    } else if (name == CERTIFICATE_FILE) {
        // Text settings are passed on as read, without a look at whether such a file exists.
        record.setCertificateFile(text);
    } else if (name == KEY_FILE) {
        record.setKeyFile(text);
    } else if (name == ALLOW_TRUNCATION) {
        record.setAllowTruncation(UtilityNumber::stringToBool(text));
    } else if (name == REQUIRE_SESSION_REUSE) {
        record.setRequireSessionReuse(UtilityNumber::stringToBool(text));
    } else if (name == CIPHER_LIST) {
        record.setCipherList(text);
    } else if (name == CERTIFICATE_KEY_TYPE) {
        record.setCertificateKeyType(text);
    }
}
}  // namespace

AccessTls::AccessTls() : readState_(XmlReadState::NOT_READ) {}

AccessTls::~AccessTls() {}

int AccessTls::read(std::string path, DataTls& record)
{
    record.clear();
    const DOMElement* root = XmlReadState::loadRoot(*this, path, ROOT, readState_);
    // A missing or broken file ends here with the record as clear left it; readState_, set by
    // loadRoot, tells the two apart.
    if (root == nullptr) return -1;
    for (const DOMNode* node = root->getFirstChild(); node != nullptr;
         node = node->getNextSibling()) {
        const DOMElement* group = asElement(node);
        // The null test must stay first, because getElementName needs an element.
        if (group == nullptr || Xerces::getElementName(group) != TLS) {
            continue;
        }
        for (const DOMNode* child = group->getFirstChild(); child != nullptr;
             child = child->getNextSibling()) {
            const DOMElement* setting = asElement(child);
            if (setting != nullptr) {
                readSetting(setting, record);
            }
        }
    }
    // Reached even when the file has no tls group; the record then holds just its cleared values,
    // and the result is still 0.
    return 0;
}

int AccessTls::write(std::string path, const DataTls& record)
{
    // Keeps related settings, such as the certificate file and its key file, from being written
    // from two different states of the record.
    const DataTls values(record);  // one consistent copy
    if (createDocument(ROOT, nullptr) == nullptr) return 0;
    DOMElement* root = getRootElement();
    DOMElement* tls = createElement(TLS, "");
    if (root == nullptr || tls == nullptr) return 0;
    // The order here is the order in the file; read does not depend on it.
    DOMElement* settings[] = {
        createElement(ENABLED, UtilityNumber::boolToString(values.isEnabled())),
        createElement(REQUIRE_LOGIN, UtilityNumber::boolToString(values.isRequireLogin())),
        createElement(REQUIRE_DATA, UtilityNumber::boolToString(values.isRequireData())),
        createElement(CERTIFICATE_FILE, values.getCertificateFile()),
        createElement(KEY_FILE, values.getKeyFile()),
        createElement(ALLOW_TRUNCATION, UtilityNumber::boolToString(values.isAllowTruncation())),
        createElement(REQUIRE_SESSION_REUSE, UtilityNumber::boolToString(values.isRequireSessionReuse())),
        createElement(CIPHER_LIST, values.getCipherList()),
        createElement(CERTIFICATE_KEY_TYPE, values.getCertificateKeyType()),
    };
    for (DOMElement* setting : settings) {
        // Nothing rather than a file that lacks a setting.
        if (setting == nullptr) return 0;
        tls->appendChild(setting);
    }
    root->appendChild(tls);
    // The first step that touches the disk: each earlier return of 0 leaves the old file in place.
    return save(path, "shift-jis", "\r\n", true, true) ? 1 : 0;
}

int AccessTls::getReadState() const
{
    return readState_;
}
