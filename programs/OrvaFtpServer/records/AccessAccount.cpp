#include "AccessAccount.h"

#include "DataLock.h"
#include "orva3/UtilityDateTime.h"
#include "orva3/UtilityNumber.h"
#include "orva3/lib/Xerces/Xerces.h"
#include "orva3/type/Password.h"

using orva3::UtilityDateTime;
using orva3::UtilityNumber;
using orva3::lib::Xerces;
using xercesc::DOMElement;
using xercesc::DOMNode;

namespace {
const char* const ROOT = "accounts";
const char* const MAX_ID = "maxId";
const char* const ACCOUNT = "account";
const char* const ID = "id";
const char* const NAME = "name";
const char* const PASSWORD = "password";
const char* const PERMISSION = "permission";
const char* const CHANGE_DATE = "changeDate";
const char* const FAIL_COUNT = "failCount";
const char* const STATUS = "status";
const char* const USER_DIR = "userDir";
const char* const LOGIN_DIR = "loginDir";
const char* const REMAKER = "remaker";
const char* const CREATE_UID = "createUid";
const char* const CREATE_DATE = "createDate";
const char* const UPDATE_UID = "updateUid";
const char* const UPDATE_DATE = "updateDate";

const DOMElement* asElement(const DOMNode* node)
{
    if (node == nullptr || node->getNodeType() != DOMNode::ELEMENT_NODE) {
        return nullptr;
    }
    return static_cast<const DOMElement*>(node);
}

void readField(const DOMElement* element, DataAccount& account)
{
    const std::string name = Xerces::getElementName(element);
    const std::string text = Xerces::getElementText(element);
    if (name == NAME) {
        account.setName(text);
    } else if (name == PASSWORD) {
        orva3::type::Password password;
        password.setStored(text);
        account.setPassword(password);
    } else if (name == PERMISSION) {
        account.setPermission(UtilityNumber::stringToInt(text));
    } else if (name == CHANGE_DATE) {
        account.setChangeDate(UtilityDateTime::parse(text));
    } else if (name == FAIL_COUNT) {
        account.setFailCount(UtilityNumber::stringToInt(text));
    } else if (name == STATUS) {
        account.setStatus(UtilityNumber::stringToInt(text));
    } else if (name == USER_DIR) {
        account.setUserDir(text);
    } else if (name == LOGIN_DIR) {
        account.setLoginDir(text);
    } else if (name == REMAKER) {
        account.setRemaker(text);
    } else if (name == CREATE_UID) {
        account.setCreateUid(UtilityNumber::stringToInt(text));
    } else if (name == CREATE_DATE) {
        account.setCreateDate(UtilityDateTime::parse(text));
    } else if (name == UPDATE_UID) {
        account.setUpdateUid(UtilityNumber::stringToInt(text));
    } else if (name == UPDATE_DATE) {
        account.setUpdateDate(UtilityDateTime::parse(text));
    }
}
}  // namespace

AccessAccount::AccessAccount() : readState_(XmlReadState::NOT_READ) {}

AccessAccount::~AccessAccount() {}

void AccessAccount::read(std::string path, DataAccountList& list)
{
    list.clear();
    if (load(path) == nullptr) {
        readState_ = XmlReadState::ofFailedLoad(path);
        return;
    }
    const DOMElement* root = getRootElement();
    if (root == nullptr || Xerces::getElementName(root) != ROOT) {
        readState_ = XmlReadState::BROKEN;
        return;
    }
    DataAccount account;
    for (const DOMNode* node = root->getFirstChild(); node != nullptr;
         node = node->getNextSibling()) {
        const DOMElement* element = asElement(node);
        if (element == nullptr) {
            continue;
        }
        const std::string name = Xerces::getElementName(element);
        if (name == ACCOUNT) {
            account.clear();
            account.setId(UtilityNumber::stringToInt(Xerces::getAttribute(element, ID)));
            for (const DOMNode* child = element->getFirstChild(); child != nullptr;
                 child = child->getNextSibling()) {
                const DOMElement* field = asElement(child);
                if (field != nullptr) {
                    readField(field, account);
                }
            }
            // A second account of a name already read is dropped.
            list.addLoaded(account);
        } else if (name == MAX_ID) {
            list.setMaxId(UtilityNumber::stringToInt(Xerces::getElementText(element)));
        }
    }
    readState_ = XmlReadState::LOADED;
}

bool AccessAccount::write(std::string path, const DataAccountList& list)
{
    orva3::container::ArrayList<DataAccount> accounts;
    int maxId = 0;
    {
        // The rows and maxId of one state, not of two sides of an Apply.
        DataLock::Guard guard(DataLock::get());
        accounts = list.getList();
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
    for (const DataAccount& account : accounts) {
        DOMElement* element = createElement(ACCOUNT, "");
        xercesc::DOMAttr* id =
            createAttribute(ID, UtilityNumber::intToString(account.getId(), 4));
        if (element == nullptr || id == nullptr) {
            return false;
        }
        element->setAttributeNode(id);
        DOMElement* fields[] = {
            createElement(NAME, account.getName()),
            createElement(PASSWORD, account.getPassword().getStored()),
            createElementInt(PERMISSION, account.getPermission()),
            createElementDateTime(CHANGE_DATE, account.getChangeDate()),
            createElementInt(FAIL_COUNT, account.getFailCount()),
            createElementInt(STATUS, account.getStatus()),
            createElement(USER_DIR, account.getUserDir()),
            createElement(LOGIN_DIR, account.getLoginDir()),
            createElement(REMAKER, account.getRemaker()),
            createElementInt(CREATE_UID, account.getCreateUid()),
            createElementDateTime(CREATE_DATE, account.getCreateDate()),
            createElementInt(UPDATE_UID, account.getUpdateUid()),
            createElementDateTime(UPDATE_DATE, account.getUpdateDate()),
        };
        for (DOMElement* field : fields) {
            // Better no new file than one that silently lost an account.
            if (field == nullptr) {
                return false;
            }
            element->appendChild(field);
        }
        root->appendChild(element);
    }
    return save(path, "shift-jis", "\r\n", true, true);
}

int AccessAccount::getReadState() const
{
    return readState_;
}
