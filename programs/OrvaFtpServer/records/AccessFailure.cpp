#include "AccessFailure.h"

#include "DataLock.h"
#include "orva3/UtilityDateTime.h"
#include "orva3/UtilityNumber.h"
#include "orva3/UtilityString.h"
#include "orva3/lib/Xerces/Xerces.h"

using orva3::UtilityDateTime;
using orva3::UtilityNumber;
using orva3::UtilityString;
using orva3::lib::Xerces;
using xercesc::DOMElement;
using xercesc::DOMNode;

const char* const AccessFailure::LINE_BREAK_MARK = "&#xA";

namespace {
const char* const ROOT = "failures";
const char* const MAX_ID = "maxId";
const char* const FAILURE = "failure";
const char* const ID = "id";
const char* const IS_ENABLE = "isEnable";
const char* const NAME = "name";
const char* const COND_USER_NAME = "condUserName";
const char* const COND_TIME = "condTime";
const char* const COND_IP_ADDRESS = "condIpAddress";
const char* const REQUEST_TYPE = "requestType";
const char* const METHOD = "method";
const char* const OPTION = "option";
const char* const RESPONSE_TYPE = "responseType";
const char* const CODE = "code";
const char* const MESSAGE = "message";
const char* const CREATE_UID = "createUid";
const char* const CREATE_DATE = "createDate";
const char* const UPDATE_UID = "updateUid";
const char* const UPDATE_DATE = "updateDate";
const char* const CR_LF = "\r\n";

const DOMElement* asElement(const DOMNode* node)
{
    if (node == nullptr || node->getNodeType() != DOMNode::ELEMENT_NODE) {
        return nullptr;
    }
    return static_cast<const DOMElement*>(node);
}

void readField(const DOMElement* element, DataFailure& rule)
{
    const std::string name = Xerces::getElementName(element);
    const std::string text = Xerces::getElementText(element);
    if (name == IS_ENABLE) {
        rule.setEnable(UtilityNumber::stringToBool(text));
    } else if (name == NAME) {
        rule.setName(text);
    } else if (name == COND_USER_NAME) {
        rule.setCondUserName(text);
    } else if (name == COND_TIME) {
        rule.setCondTime(UtilityNumber::stringToInt(text));
    } else if (name == COND_IP_ADDRESS) {
        rule.setCondIpAddress(text);
    } else if (name == REQUEST_TYPE) {
        rule.setRequestType(UtilityNumber::stringToInt(text));
    } else if (name == METHOD) {
        rule.setMethod(text);
    } else if (name == OPTION) {
        rule.setOption(text);
    } else if (name == RESPONSE_TYPE) {
        rule.setResponseType(UtilityNumber::stringToInt(text));
    } else if (name == CODE) {
        rule.setCode(UtilityNumber::stringToInt(text));
    } else if (name == MESSAGE) {
        rule.setMessage(
            UtilityString::replaceAll(text, AccessFailure::LINE_BREAK_MARK, CR_LF));
    } else if (name == CREATE_UID) {
        rule.setCreateUid(UtilityNumber::stringToInt(text));
    } else if (name == CREATE_DATE) {
        rule.setCreateDate(UtilityDateTime::parse(text));
    } else if (name == UPDATE_UID) {
        rule.setUpdateUid(UtilityNumber::stringToInt(text));
    } else if (name == UPDATE_DATE) {
        rule.setUpdateDate(UtilityDateTime::parse(text));
    }
}
}  // namespace

AccessFailure::AccessFailure() : readState_(XmlReadState::NOT_READ) {}

AccessFailure::~AccessFailure() {}

void AccessFailure::read(std::string path, DataFailureList& list)
{
    DataFailure rule;
    if (load(path) == nullptr) {
        readState_ = XmlReadState::ofFailedLoad(path);
        return;
    }
    const DOMElement* root = getRootElement();
    if (root == nullptr || Xerces::getElementName(root) != ROOT) {
        readState_ = XmlReadState::BROKEN;
        return;
    }
    for (const DOMNode* node = root->getFirstChild(); node != nullptr;
         node = node->getNextSibling()) {
        const DOMElement* element = asElement(node);
        if (element == nullptr) {
            continue;
        }
        const std::string name = Xerces::getElementName(element);
        if (name == FAILURE) {
            rule.clear();
            rule.setId(UtilityNumber::stringToInt(Xerces::getAttribute(element, ID)));
            for (const DOMNode* child = element->getFirstChild(); child != nullptr;
                 child = child->getNextSibling()) {
                const DOMElement* field = asElement(child);
                if (field != nullptr) {
                    readField(field, rule);
                }
            }
            list.append(rule);
        } else if (name == MAX_ID) {
            list.setMaxId(UtilityNumber::stringToInt(Xerces::getElementText(element)));
        }
    }
    readState_ = XmlReadState::LOADED;
}

bool AccessFailure::write(std::string path, const DataFailureList& list)
{
    orva3::container::ArrayList<DataFailure> rules;
    int maxId = 0;
    {
        // The rows and maxId of one state, not of two sides of an Apply.
        DataLock::Guard guard(DataLock::get());
        rules = list.getList();
        maxId = list.getMaxId();
    }
    if (createDocument(ROOT, nullptr) == nullptr) {
        return false;
    }
    DOMElement* root = getRootElement();
    DOMElement* maxIdElement = createElementInt(MAX_ID, maxId);
    if (root == nullptr || maxIdElement == nullptr) {
        return false;
    }
    root->appendChild(maxIdElement);
    for (const DataFailure& rule : rules) {
        DOMElement* element = createElement(FAILURE, "");
        DOMElement* enable = createElement(IS_ENABLE, UtilityNumber::boolToString(rule.isEnable()));
        xercesc::DOMAttr* id = createAttribute(ID, UtilityNumber::intToString(rule.getId(), 4));
        if (element == nullptr || enable == nullptr || id == nullptr) {
            return false;
        }
        element->appendChild(enable);
        element->setAttributeNode(id);
        DOMElement* fields[] = {
            createElement(NAME, rule.getName()),
            createElement(COND_USER_NAME, rule.getCondUserName()),
            createElementInt(COND_TIME, rule.getCondTime()),
            createElement(COND_IP_ADDRESS, rule.getCondIpAddress()),
            createElementInt(REQUEST_TYPE, rule.getRequestType()),
            createElement(METHOD, rule.getMethod()),
            createElement(OPTION, rule.getOption()),
            createElementInt(RESPONSE_TYPE, rule.getResponseType()),
            createElementInt(CODE, rule.getCode()),
            createElement(MESSAGE,
                          UtilityString::replaceAll(rule.getMessage(), CR_LF, LINE_BREAK_MARK)),
            createElementInt(CREATE_UID, rule.getCreateUid()),
            createElementDateTime(CREATE_DATE, rule.getCreateDate()),
            createElementInt(UPDATE_UID, rule.getUpdateUid()),
            createElementDateTime(UPDATE_DATE, rule.getUpdateDate()),
        };
        for (DOMElement* field : fields) {
            if (field == nullptr) {
                return false;
            }
            element->appendChild(field);
        }
        root->appendChild(element);
    }
    return save(path, "shift-jis", "\r\n", true, true);
}

int AccessFailure::getReadState() const
{
    return readState_;
}
