/*
 * Loads and saves the hook settings as XML and turns each stored record into the Hook that is
 * matched against session events. On the way in, read fills a SettingsRecord per hook element,
 * adjusts those without a time bound, and lets refusal sort them into hooks or refusals; hookOf
 * then converts a kept record, its texts to UTF-8. On the way out, write rebuilds the whole
 * document from the records given. Both directions share the row table from HookFields and the
 * version bookkeeping: write reads the old file first so that its lastVersion survives.
 */
#include "HooksFile.h"

#include <fnmatch.h>

#include <algorithm>

#include <win32/codepage.h>

#include "../records/XmlReadState.h"
#include "HookFields.h"
#include "orva3/lib/Xerces/Xerces.h"
#include "orva3/xml/XmlDom.h"

using orva3::lib::Xerces;
using xercesc::DOMElement;
using xercesc::DOMNode;

namespace {

// These names serve both read and write, so changing one makes files already on disk unreadable or
// silently empties them of hooks.
const char* const ROOT = "application";
const char* const GROUP = "hooks";
const char* const VERSION = "version";
const char* const LAST_VERSION = "lastVersion";

// Anything but one to nine digits counts as 0, so std::stoll can neither throw nor overflow: "12"
// gives 12, while "-1", "1x" and a ten-digit number give 0.
long long numberOf(const std::string& text)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoll(text);
}

// The node itself is returned if it is an element, so a loop must pass the next sibling to
// advance. Text and comments between elements are skipped; null means there are no more.
const DOMElement* firstElement(const DOMNode* node)
{
    while (node != nullptr && node->getNodeType() != DOMNode::ELEMENT_NODE) node = node->getNextSibling();
    return static_cast<const DOMElement*>(node);
}

// Text that cannot be converted is passed on unchanged rather than lost.
std::string utf8Of(const std::string& text)
{
    std::string out;
    return win32::cp932::toUtf8(text, out) ? out : text;
}

// An earlier release's hook under the time bound (HooksFile.h).
void takeTimeBound(SettingsRecord& hook)
{
    const long long retries = hook.getNumber(HookFields::RETRIES);
    // Retries 0 now means "no count", so without this a hook meant never to retry would be retried
    // for the whole time bound.
    if (retries == 0) {
        hook.setNumber(HookFields::RETRY_FOR, 0);
        return;
    }
    for (const long long earlier : HookFields::EARLIER_DEFAULT_RETRIES)
        if (retries == earlier) hook.setNumber(HookFields::RETRIES, HookFields::DEFAULT_RETRIES);
}

}  // namespace

// An empty account or path takes any, but an empty list of events takes nothing. Account and path
// are compared as bytes, which is why hookOf brings both to UTF-8 first.
bool Hook::matches(const orva3::session::Event& event) const
{
    bool taken = false;
    for (orva3::session::EventKind kind : events) taken = taken || kind == event.kind;
    if (!taken) return false;
    if (!account.empty() && account != event.account) return false;
    // "*" also spans folders: "/in/*" takes "/in/a/b.txt".
    return path.empty() || fnmatch(path.c_str(), event.path.c_str(), 0) == 0;
}

std::string HooksFile::pathIn(const std::string& dataDir)
{
    return dataDir + HookFields::table().path;
}

HooksFile::Read HooksFile::read(const std::string& dataDir)
{
    Read result;
    const SettingsFile& table = HookFields::table();
    orva3::xml::XmlDom reader;
    int state = XmlReadState::NOT_READ;
    const DOMElement* root = XmlReadState::loadRoot(reader, pathIn(dataDir), ROOT, state);
    if (root == nullptr) {
        // A missing file also gives no root, but only one that is there and unreadable is reported
        // as broken.
        result.broken = state == XmlReadState::BROKEN;
        return result;
    }
    for (const DOMElement* group = firstElement(root->getFirstChild()); group != nullptr;
         group = firstElement(group->getNextSibling())) {
        if (Xerces::getElementName(group) != GROUP) continue;
        result.lastVersion = std::max(result.lastVersion, numberOf(Xerces::getAttribute(group, LAST_VERSION)));
        for (const DOMElement* element = firstElement(group->getFirstChild()); element != nullptr;
             element = firstElement(element->getNextSibling())) {
            if (Xerces::getElementName(element) != table.group) continue;
            SettingsRecord hook(table);
            // Records that retryFor is present, whatever its value: with it, retries 3 stays 3;
            // without it, 3 is taken for an old default.
            bool timeBound = false;
            hook.setNumber(HookFields::VERSION, numberOf(Xerces::getAttribute(element, VERSION)));
            for (const DOMElement* value = firstElement(element->getFirstChild()); value != nullptr;
                 value = firstElement(value->getNextSibling())) {
                const int row = table.rowOfElement(Xerces::getElementName(value));
                // Unknown elements are ignored. A version given as a child element is skipped too,
                // so it cannot overwrite the one taken from the attribute.
                if (row >= 0 && row != HookFields::VERSION) hook.set(row, SettingRows::fromFile(table.rows[row], Xerces::getElementText(value)));
                timeBound = timeBound || row == HookFields::RETRY_FOR;
            }
            // Waits until all children are read, since retryFor may stand after retries, and comes
            // before refusal so that the adjusted values are the ones checked.
            if (!timeBound) takeTimeBound(hook);
            const std::string why = refusal(hook);
            if (why.empty()) {
                result.hooks.push_back(hook);
            } else {
                result.refusals.push_back("hook " + std::to_string(hook.getNumber(HookFields::ID)) + ": " + why);
            }
        }
    }
    return result;
}

// Hooks are not checked here: one that refusal would reject is written, then left out by the next
// read. A failure while the document is being built returns before save, so the existing file is
// untouched.
bool HooksFile::write(const std::string& dataDir, const std::vector<SettingsRecord>& hooks)
{
    const SettingsFile& table = HookFields::table();
    orva3::xml::XmlDom writer;
    if (writer.createDocument(ROOT, nullptr) == nullptr) return false;
    DOMElement* root = writer.getRootElement();
    DOMElement* group = writer.createElement(GROUP, "");
    if (root == nullptr || group == nullptr) return false;
    // The file replaced holds the versions given before.
    long long lastVersion = read(dataDir).lastVersion;
    for (const SettingsRecord& hook : hooks) {
        DOMElement* element = writer.createElement(table.group, "");
        if (element == nullptr) return false;
        const long long version = hook.getNumber(HookFields::VERSION);
        // With 7 in the old file, writing only a hook of version 3 keeps 7; a hook of version 9
        // raises it to 9.
        lastVersion = std::max(lastVersion, version);
        if (version != 0) {
            xercesc::DOMAttr* attribute = writer.createAttribute(VERSION, std::to_string(version));
            if (attribute == nullptr) return false;
            element->setAttributeNode(attribute);
        }
        const std::vector<SettingValue> values = hook.getValues();
        for (std::size_t i = 0; i < table.rows.size(); ++i) {
            // Already written as the element's attribute. The values share the index of the
            // table's rows, so skipping must not shift i.
            if (i == HookFields::VERSION) continue;
            DOMElement* value = writer.createElement(table.rows[i].element, SettingRows::toFile(table.rows[i], values[i]));
            if (value == nullptr) return false;
            element->appendChild(value);
        }
        group->appendChild(element);
    }
    if (lastVersion != 0) {
        xercesc::DOMAttr* attribute = writer.createAttribute(LAST_VERSION, std::to_string(lastVersion));
        if (attribute == nullptr) return false;
        group->setAttributeNode(attribute);
    }
    root->appendChild(group);
    return writer.save(pathIn(dataDir), "shift-jis", "\r\n", true, true);
}

// Reports the first fault only, rows before the rules that span several rows. field is left
// untouched when the hook is accepted.
std::string HooksFile::refusal(const SettingsRecord& hook, std::string* field)
{
    const SettingsFile& table = HookFields::table();
    const auto naming = [&](int row, std::string why) {
        if (field != nullptr) *field = table.rows[row].element;
        return why;
    };
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const SettingValue value = hook.get(static_cast<int>(i));
        if (!SettingRows::accepts(table.rows[i], value))
            return naming(static_cast<int>(i), SettingRows::adminRefusal(table.rows[i], value.text));
    }
    const bool command = !hook.getText(HookFields::COMMAND).empty();
    const bool url = !hook.getText(HookFields::URL).empty();
    // Equal covers both faults, neither set and both set; either way the command's row is the one
    // named.
    if (command == url)
        return naming(HookFields::COMMAND, "a hook runs a command or posts to a URL: one of --command and --url");
    const std::string pre = hook.getText(HookFields::PRE);
    // A pre-hook may leave its events empty because hookOf takes its event from pre.
    if (pre.empty() && hook.getText(HookFields::EVENTS).empty())
        return naming(HookFields::EVENTS, "a hook takes at least one event (--events)");
    return "";
}

// Meant for records that refusal accepts: an event name that is not known is dropped without a
// word here. caFile has no row in this conversion and stays empty.
Hook HooksFile::hookOf(const SettingsRecord& record)
{
    Hook hook;
    hook.id = record.getNumber(HookFields::ID);
    hook.pre = record.getText(HookFields::PRE);
    // Has no value until kindOfName succeeds, so it is used only behind that check.
    orva3::session::EventKind kind;
    if (hook.isPre()) {
        // A pre-hook takes the act it may refuse, whatever else it names.
        if (orva3::session::kindOfName(hook.pre, kind)) hook.events.push_back(kind);
    } else {
        for (const std::string& name : SettingRows::splitList(record.getText(HookFields::EVENTS)))
            if (orva3::session::kindOfName(name, kind)) hook.events.push_back(kind);
    }
    hook.account = utf8Of(record.getText(HookFields::ACCOUNT));
    hook.path = utf8Of(record.getText(HookFields::PATH));
    hook.command = utf8Of(record.getText(HookFields::COMMAND));
    hook.url = record.getText(HookFields::URL);
    hook.timeoutSeconds = record.getInt(HookFields::TIMEOUT);
    // Any text other than "allow" leaves a timed-out pre-hook refusing the act.
    hook.allowOnTimeout = record.getText(HookFields::ON_TIMEOUT) == "allow";
    hook.retries = record.getInt(HookFields::RETRIES);
    hook.retryWaitSeconds = record.getInt(HookFields::RETRY_WAIT);
    hook.retryWaitLimitSeconds = record.getInt(HookFields::RETRY_WAIT_LIMIT);
    hook.retryForSeconds = record.getInt(HookFields::RETRY_FOR);
    hook.insecure = record.isOn(HookFields::INSECURE);
    hook.secretFile = utf8Of(record.getText(HookFields::SECRET_FILE));
    return hook;
}

// Keeps the order and the count of the records, so result[i] belongs to hooks[i].
std::vector<Hook> HooksFile::hooksOf(const std::vector<SettingsRecord>& hooks)
{
    std::vector<Hook> result;
    for (const SettingsRecord& record : hooks) result.push_back(hookOf(record));
    return result;
}
