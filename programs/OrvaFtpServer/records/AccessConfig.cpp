#include "AccessConfig.h"

#include "orva3/UtilityNumber.h"
#include "orva3/lib/Xerces/Xerces.h"

using orva3::UtilityNumber;
using orva3::lib::Xerces;
using xercesc::DOMElement;
using xercesc::DOMNode;

namespace {
const char* const ROOT = "application";
const char* const CONFIG = "config";
const char* const PORT = "port";
const char* const PROGRAM_DIR = "programDir";
const char* const DATA_DIR = "dataDir";
const char* const ROOT_DIR = "rootDir";
const char* const CONTROL_TIMEOUT = "controlTimeout";
const char* const DATA_TIMEOUT = "dataTimeout";
const char* const USER_NUMBER = "userNumber";
const char* const INIT_START = "initStart";
const char* const INIT_TASK_IN = "initTaskIn";
const char* const IS_FAILURE = "isFailure";
const char* const CONFIRM_CLOSE = "confirmClose";

const DOMElement* asElement(const DOMNode* node)
{
    if (node == nullptr || node->getNodeType() != DOMNode::ELEMENT_NODE) {
        return nullptr;
    }
    return static_cast<const DOMElement*>(node);
}

void readSetting(const DOMElement* element, DataConfig& record)
{
    const std::string name = Xerces::getElementName(element);
    const std::string text = Xerces::getElementText(element);
    if (name == PORT) {
        record.setPort(UtilityNumber::stringToInt(text));
    } else if (name == PROGRAM_DIR) {
        record.setProgramDir(text);
    } else if (name == DATA_DIR) {
        record.setDataDir(text);
    } else if (name == ROOT_DIR) {
        record.setRootDir(text);
    } else if (name == CONTROL_TIMEOUT) {
        record.setControlTimeout(UtilityNumber::stringToInt(text));
    } else if (name == DATA_TIMEOUT) {
        record.setDataTimeout(UtilityNumber::stringToInt(text));
    } else if (name == USER_NUMBER) {
        record.setUserNumber(UtilityNumber::stringToInt(text));
    } else if (name == INIT_START) {
        record.setInitStart(UtilityNumber::stringToBool(text));
    } else if (name == INIT_TASK_IN) {
        record.setInitTaskIn(UtilityNumber::stringToBool(text));
    } else if (name == IS_FAILURE) {
        record.setFailure(UtilityNumber::stringToBool(text));
    } else if (name == CONFIRM_CLOSE) {
        record.setConfirmClose(UtilityNumber::stringToBool(text));
    }
}
}  // namespace

AccessConfig::AccessConfig() : readState_(XmlReadState::NOT_READ) {}

AccessConfig::~AccessConfig() {}

int AccessConfig::read(std::string path, DataConfig& record)
{
    record.clear();
    const DOMElement* root = XmlReadState::loadRoot(*this, path, ROOT, readState_);
    if (root == nullptr) return -1;
    for (const DOMNode* node = root->getFirstChild(); node != nullptr;
         node = node->getNextSibling()) {
        const DOMElement* config = asElement(node);
        if (config == nullptr || Xerces::getElementName(config) != CONFIG) {
            continue;
        }
        for (const DOMNode* child = config->getFirstChild(); child != nullptr;
             child = child->getNextSibling()) {
            const DOMElement* setting = asElement(child);
            if (setting != nullptr) {
                readSetting(setting, record);
            }
        }
    }
    return 0;
}

int AccessConfig::write(std::string path, const DataConfig& record)
{
    // One consistent copy, so a concurrent Apply cannot mix two states.
    const DataConfig values(record);
    if (createDocument(ROOT, nullptr) == nullptr) {
        return 0;
    }
    DOMElement* root = getRootElement();
    DOMElement* config = createElement(CONFIG, "");
    if (root == nullptr || config == nullptr) {
        return 0;
    }
    DOMElement* settings[] = {
        createElementInt(PORT, values.getPort()),
        createElement(PROGRAM_DIR, values.getProgramDir()),
        createElement(DATA_DIR, values.getDataDir()),
        createElement(ROOT_DIR, values.getRootDir()),
        createElementInt(CONTROL_TIMEOUT, values.getControlTimeout()),
        createElementInt(DATA_TIMEOUT, values.getDataTimeout()),
        createElementInt(USER_NUMBER, values.getUserNumber()),
        createElement(INIT_START, UtilityNumber::boolToString(values.isInitStart())),
        createElement(INIT_TASK_IN, UtilityNumber::boolToString(values.isInitTaskIn())),
        createElement(IS_FAILURE, UtilityNumber::boolToString(values.isFailure())),
        createElement(CONFIRM_CLOSE, UtilityNumber::boolToString(values.isConfirmClose())),
    };
    for (DOMElement* setting : settings) {
        // A name or text the XML library refuses: write nothing rather than
        // a file that lacks a setting.
        if (setting == nullptr) {
            return 0;
        }
        config->appendChild(setting);
    }
    root->appendChild(config);
    return save(path, "shift-jis", "\r\n", true, true) ? 1 : 0;
}

int AccessConfig::getReadState() const
{
    return readState_;
}
