#pragma once
// One field of an entry of a list file (an account of account.xml, a rule
// of failure.xml) as a row like a setting's (SettingRow.h): its element,
// its check with the messages of the dialog and the admin command, its
// option on the command line and its control in the dialog, and how the
// entry gives and takes the file's text of it. The entries' readers and
// writers work from these tables (AccountFields.h, FailureFields.h): a new
// field of an entry is a row and its use.
#include <array>
#include <span>
#include <string>
#include <vector>

#include <xercesc/dom/DOMElement.hpp>

#include "SettingRow.h"
#include "XmlReadState.h"
#include "orva3/lib/Xerces/Xerces.h"
#include "orva3/type/DateTime.h"
#include "orva3/xml/XmlDom.h"

template <typename Record>
struct RecordField {
    SettingRow row;
    std::string (*get)(const Record& record) = nullptr;        // the file's text of the field
    void (*set)(Record& record, const std::string& text) = nullptr;
    // Written only when it holds something other than its row's default: a
    // field added after the file's original layout, which an entry that
    // does not use it keeps out of its file.
    bool optional = false;
};

namespace RecordFields {

// The records' text forms: decimal numbers (a text that is none reads as 0)
// and date-times ("yyyy/mm/dd hh:mm:ss.mmm"; another text reads as cleared).
std::string fromNumber(int value);
int toNumber(const std::string& text);
std::string fromDateTime(const orva3::type::DateTime& value);
orva3::type::DateTime toDateTime(const std::string& text);

// The creator and updater stamps every entry carries (DataRecord), last.
template <typename Record>
std::array<RecordField<Record>, 4> stamps()
{
    return {{
        {{.element = "createUid"}, [](const Record& r) { return fromNumber(r.getCreateUid()); },
         [](Record& r, const std::string& t) { r.setCreateUid(toNumber(t)); }},
        {{.element = "createDate"}, [](const Record& r) { return fromDateTime(r.getCreateDate()); },
         [](Record& r, const std::string& t) { r.setCreateDate(toDateTime(t)); }},
        {{.element = "updateUid"}, [](const Record& r) { return fromNumber(r.getUpdateUid()); },
         [](Record& r, const std::string& t) { r.setUpdateUid(toNumber(t)); }},
        {{.element = "updateDate"}, [](const Record& r) { return fromDateTime(r.getUpdateDate()); },
         [](Record& r, const std::string& t) { r.setUpdateDate(toDateTime(t)); }},
    }};
}

// An entry's own fields, then its stamps.
template <typename Record, std::size_t Own>
std::vector<RecordField<Record>> withStamps(const RecordField<Record> (&own)[Own])
{
    std::vector<RecordField<Record>> fields(own, own + Own);
    for (const RecordField<Record>& stamp : stamps<Record>()) fields.push_back(stamp);
    return fields;
}

// The field of an element or of an admin option; null when none.
template <typename Record>
const RecordField<Record>* find(std::span<const RecordField<Record>> fields, const std::string& element)
{
    for (const RecordField<Record>& field : fields)
        if (element == field.row.element) return &field;
    return nullptr;
}

template <typename Record>
const RecordField<Record>* byOption(std::span<const RecordField<Record>> fields, const std::string& option)
{
    for (const RecordField<Record>& field : fields)
        if (field.row.adminKey != nullptr && option == field.row.adminKey) return &field;
    return nullptr;
}

// The entry's fields from the element's children (other children are
// skipped; the last of a repeated one wins).
template <typename Record>
void read(const xercesc::DOMElement* entry, std::span<const RecordField<Record>> fields, Record& record)
{
    for (const xercesc::DOMNode* node = entry->getFirstChild(); node != nullptr; node = node->getNextSibling()) {
        if (node->getNodeType() != xercesc::DOMNode::ELEMENT_NODE) continue;
        const auto* child = static_cast<const xercesc::DOMElement*>(node);
        const RecordField<Record>* field = find(fields, orva3::lib::Xerces::getElementName(child));
        if (field != nullptr) field->set(record, orva3::lib::Xerces::getElementText(child));
    }
}

// Every field as a child of the entry's element, in the table's order;
// false when the XML library refused one (nothing rather than an entry
// that lost a field).
template <typename Record>
bool append(orva3::xml::XmlDom& document, xercesc::DOMElement* entry, std::span<const RecordField<Record>> fields,
            const Record& record)
{
    for (const RecordField<Record>& field : fields) {
        const std::string text = field.get(record);
        if (field.optional && text == SettingRows::toFile(field.row, SettingRows::defaultValue(field.row))) continue;
        xercesc::DOMElement* child = document.createElement(field.row.element, text);
        if (child == nullptr) return false;
        entry->appendChild(child);
    }
    return true;
}

}  // namespace RecordFields

namespace RecordFields {

// The shape both list files share:
//
//   <ROOT><maxId>N</maxId> <ENTRY id="N" version="V"> fields </ENTRY> ... </ROOT>
//
// version (DataRecord's) is written once a record has one; an entry
// without it (a file of an older program, one edited by hand) reads as 0.
//
// readList hands each entry (cleared, its id and fields set) to add and the
// maxId to setMaxId; the file's XmlReadState. writeList writes the entries
// in Shift_JIS with CR LF, pretty printed, through a temporary file and a
// rename; false, the old file untouched, when it could not.
template <typename Record, typename Add, typename SetMaxId>
int readList(orva3::xml::XmlDom& reader, const std::string& path, const char* root, const char* entry,
             std::span<const RecordField<Record>> fields, Add add, SetMaxId setMaxId)
{
    using orva3::lib::Xerces;
    if (reader.load(path) == nullptr) return XmlReadState::ofFailedLoad(path);
    const xercesc::DOMElement* top = reader.getRootElement();
    if (top == nullptr || Xerces::getElementName(top) != root) return XmlReadState::BROKEN;
    Record record;
    for (const xercesc::DOMNode* node = top->getFirstChild(); node != nullptr; node = node->getNextSibling()) {
        if (node->getNodeType() != xercesc::DOMNode::ELEMENT_NODE) continue;
        const auto* element = static_cast<const xercesc::DOMElement*>(node);
        const std::string name = Xerces::getElementName(element);
        if (name == entry) {
            record.clear();
            record.setId(toNumber(Xerces::getAttribute(element, "id")));
            record.setVersion(toNumber(Xerces::getAttribute(element, "version")));
            read(element, fields, record);
            add(record);
        } else if (name == "maxId") {
            setMaxId(toNumber(Xerces::getElementText(element)));
        }
    }
    return XmlReadState::LOADED;
}

template <typename Record, typename Entries>
bool writeList(orva3::xml::XmlDom& writer, const std::string& path, const char* root, const char* entry,
               std::span<const RecordField<Record>> fields, const Entries& entries, int maxId)
{
    if (writer.createDocument(root, nullptr) == nullptr) return false;
    xercesc::DOMElement* top = writer.getRootElement();
    xercesc::DOMElement* maxIdElement = writer.createElementInt("maxId", maxId);
    if (top == nullptr || maxIdElement == nullptr) return false;
    top->appendChild(maxIdElement);
    for (const Record& record : entries) {
        xercesc::DOMElement* element = writer.createElement(entry, "");
        xercesc::DOMAttr* id = writer.createAttribute("id", fromNumber(record.getId()));
        // Better no new file than one that silently lost an entry.
        if (element == nullptr || id == nullptr) return false;
        element->setAttributeNode(id);
        if (record.getVersion() != 0) {
            xercesc::DOMAttr* version = writer.createAttribute("version", fromNumber(record.getVersion()));
            if (version == nullptr) return false;
            element->setAttributeNode(version);
        }
        if (!append(writer, element, fields, record)) return false;
        top->appendChild(element);
    }
    return writer.save(path, "shift-jis", "\r\n", true, true);
}

}  // namespace RecordFields
