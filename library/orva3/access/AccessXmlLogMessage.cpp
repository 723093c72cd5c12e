/*
 * Maps a parsed log catalogue onto a list of messages. The base class loads the file and calls
 * readDocument, which goes from the root to its first log element and adds one entry for each
 * message element directly below it. Writing is refused with 0, so the base class never reaches
 * its save step.
 */
#include "orva3/access/AccessXmlLogMessage.h"

#include "orva3/UtilityNumber.h"
#include "orva3/data/DataLogMessage.h"
#include "orva3/data/DataLogMessageList.h"
#include "orva3/lib/Xerces/Xerces.h"

using namespace xercesc;

namespace orva3::access {

AccessXmlLogMessage::AccessXmlLogMessage() {}

AccessXmlLogMessage::~AccessXmlLogMessage() {}

int AccessXmlLogMessage::writeDocument(data::DataXml*)
{
    return 0;
}

int AccessXmlLogMessage::readDocument(data::DataXml* record)
{
    data::DataLogMessageList* list = dynamic_cast<data::DataLogMessageList*>(record);
    if (list == nullptr) {
        return 1;
    }
    DOMNode* root = getRootElement(document_);
    if (root == nullptr) {
        // A document without the expected structure counts as an empty catalogue, not as a
        // failure.
        return 1;
    }
    DOMNode* log = findChild(root, "log", 0);
    if (log == nullptr) {
        return 1;
    }
    data::DataLogMessage message;
    for (DOMNode* node = log->getFirstChild(); node != nullptr; node = node->getNextSibling()) {
        if (node->getNodeType() != DOMNode::ELEMENT_NODE ||
            lib::Xerces::getNodeName(node) != "message") {
            continue;
        }
        // One object serves all rounds, so it is cleared to keep the previous message's values
        // out.
        message.clear();
        message.setCode(UtilityNumber::stringToInt(getNodeValue(findAttribute(node, "code", 0))));
        message.setLogging(UtilityNumber::stringToInt(getTextContent(findChild(node, "logging", 0))));
        // An absent element passes through as null and ends up as empty text.
        message.setContents(getTextContent(findChild(node, "contents", 0)));
        message.setRestore(getTextContent(findChild(node, "restore", 0)));
        message.setActionName(getTextContent(findChild(node, "action", 0)));
        list->add(message);
    }
    return 1;
}

}  // namespace orva3::access
