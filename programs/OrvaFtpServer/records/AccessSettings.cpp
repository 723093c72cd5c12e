#include "AccessSettings.h"

#include <optional>

#include "SettingsCheck.h"
#include "orva3/lib/Xerces/Xerces.h"

using orva3::lib::Xerces;
using xercesc::DOMElement;
using xercesc::DOMNode;

namespace {

const char* const ROOT = "application";

const DOMElement* firstElement(const DOMNode* node)
{
    while (node != nullptr && node->getNodeType() != DOMNode::ELEMENT_NODE) node = node->getNextSibling();
    return static_cast<const DOMElement*>(node);
}

}  // namespace

AccessSettings::AccessSettings() : readState_(XmlReadState::NOT_READ) {}

AccessSettings::~AccessSettings() {}

int AccessSettings::read(std::string path, SettingsRecord& record)
{
    record.clear();
    corrections_.clear();
    const SettingsFile& file = record.getFile();
    const DOMElement* root = XmlReadState::loadRoot(*this, path, ROOT, readState_);
    if (root == nullptr) return -1;
    std::vector<std::optional<std::string>> found(file.rows.size());
    for (const DOMElement* group = firstElement(root->getFirstChild()); group != nullptr;
         group = firstElement(group->getNextSibling())) {
        if (Xerces::getElementName(group) != file.group) continue;
        for (const DOMElement* setting = firstElement(group->getFirstChild()); setting != nullptr;
             setting = firstElement(setting->getNextSibling())) {
            const int row = file.rowOfElement(Xerces::getElementName(setting));
            if (row >= 0) found[static_cast<std::size_t>(row)] = Xerces::getElementText(setting);
        }
    }
    for (std::size_t i = 0; i < found.size(); ++i)
        if (found[i]) record.set(static_cast<int>(i), SettingRows::fromFile(file.rows[i], *found[i]));
    if (file.keepsValuesAsRead) return 0;

    const auto correct = [&](int row) {
        const SettingRow& setting = file.rows[static_cast<std::size_t>(row)];
        corrections_.push_back({setting.element, found[static_cast<std::size_t>(row)].value_or("")});
        record.set(row, SettingRows::defaultValue(setting));
    };
    // The rules first, on the values as read: a broken range goes back whole.
    const SettingsRecords alone(record);
    for (const SettingsRule& rule : file.rules) {
        if (rule.resetOnRead[0] < 0 || SettingsCheck::holds(rule, record, alone)) continue;
        for (int row : rule.resetOnRead)
            if (row >= 0) correct(row);
    }
    // A value that is the row's default (an element left out, or written
    // from a record that held it) needs no correcting: a default a later
    // step completes, as log.xml's level, is no fault of the file.
    for (std::size_t i = 0; i < file.rows.size(); ++i) {
        const SettingValue value = record.get(static_cast<int>(i));
        if (value != SettingRows::defaultValue(file.rows[i]) && file.isChecked(static_cast<int>(i), record) &&
            !SettingRows::accepts(file.rows[i], value))
            correct(static_cast<int>(i));
    }
    return 0;
}

int AccessSettings::write(std::string path, const SettingsRecord& record)
{
    const SettingsFile& file = record.getFile();
    const std::vector<SettingValue> values = record.getValues();  // one consistent state
    if (createDocument(ROOT, nullptr) == nullptr) return 0;
    DOMElement* root = getRootElement();
    DOMElement* group = createElement(file.group, "");
    if (root == nullptr || group == nullptr) return 0;
    for (std::size_t i = 0; i < file.rows.size(); ++i) {
        DOMElement* setting = createElement(file.rows[i].element, SettingRows::toFile(file.rows[i], values[i]));
        // A name or text the XML library refuses: write nothing rather than
        // a file that lacks a setting.
        if (setting == nullptr) return 0;
        group->appendChild(setting);
    }
    root->appendChild(group);
    return save(path, "shift-jis", "\r\n", true, true) ? 1 : 0;
}

int AccessSettings::getReadState() const
{
    return readState_;
}

const std::vector<SettingsCorrection>& AccessSettings::getCorrections() const
{
    return corrections_;
}
