#include "SettingsControls.h"

#include <algorithm>
#include <vector>

#include "../services/ProgramGlobals.h"
#include "../records/SettingChecks.h"
#include "../records/SettingsFiles.h"
#include "../administration/SettingsOperations.h"
#include "EditConflict.h"
#include "RefusedApply.h"
#include "WindowInstallation.h"
#include "orva3/ShownPath.h"
#include "orva3/windows/Control/FieldText.h"

namespace {

std::string textOf(HWND control)
{
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(control)) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowTextA(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

// A whole number as a number box holds it: digits after an optional minus,
// no more than a long long takes after the page's scale.
bool readNumber(const std::string& text, long long& value)
{
    const std::size_t digits = text.size() - (text.compare(0, 1, "-") == 0 ? 1 : 0);
    if (digits == 0 || digits > 15 || text.find_first_not_of("0123456789", text.size() - digits) != std::string::npos)
        return false;
    value = std::stoll(text);
    return true;
}

bool isChecked(HWND control)
{
    return SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void setChecked(HWND control, bool checked)
{
    SendMessageA(control, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

std::vector<std::string> choicesOf(const SettingRow& row)
{
    std::vector<std::string> choices;
    std::string rest = row.choices;
    for (std::size_t bar; (bar = rest.find('|')) != std::string::npos; rest.erase(0, bar + 1))
        choices.push_back(rest.substr(0, bar));
    choices.push_back(rest);
    return choices;
}

// A list of absolute paths (the SFTP host keys' files) shows each path as
// Linux writes it, as a path row does.
bool isPathList(const SettingRow& row)
{
    return row.type == SettingType::LIST && row.check == SettingChecks::isAbsolutePath;
}

std::string convertList(const std::string& items, std::string (*convert)(const std::string&))
{
    std::string converted;
    for (const std::string& item : SettingRows::splitList(items))
        converted += (converted.empty() ? "" : ", ") + convert(item);
    return converted;
}

}  // namespace

SettingsControls::SettingsControls(const SettingsFile& file) : file(file), base(file) {}

void SettingsControls::load(HWND page, const SettingsRecord& source) const
{
    const std::vector<SettingValue> values = source.getValues();  // one consistent state
    for (std::size_t i = 0; i < file.rows.size(); ++i) {
        const SettingRow& row = file.rows[i];
        if (row.pageControl == 0) continue;
        HWND control = GetDlgItem(page, row.pageControl);
        if (row.type == SettingType::SWITCH) {
            setChecked(control, values[i].number != 0);
        } else if (row.type == SettingType::CHOICE) {
            const std::vector<std::string> choices = choicesOf(row);
            // A value that is none of them shows as the first, the default.
            bool found = false;
            for (std::size_t c = 0; c < choices.size(); ++c) found = found || choices[c] == values[i].text;
            for (std::size_t c = 0; c < choices.size(); ++c)
                setChecked(GetDlgItem(page, row.pageControl + static_cast<int>(c)),
                           found ? choices[c] == values[i].text : c == 0);
        } else if (row.type == SettingType::NUMBER) {
            SetWindowTextA(control, std::to_string(values[i].number / row.pageScale).c_str());
        } else if (row.type == SettingType::PATH) {
            // As Linux writes it; a long one shows its end, where two differ.
            const std::string shown = orva3::ShownPath::toShown(values[i].text);
            SetWindowTextA(control, shown.c_str());
            SendMessageA(control, EM_SETSEL, shown.size(), shown.size());
        } else if (isPathList(row)) {
            SetWindowTextA(control, convertList(values[i].text, orva3::ShownPath::toShown).c_str());
        } else {
            SetWindowTextA(control, values[i].text.c_str());
        }
    }
}

SettingsRefusal SettingsControls::readRow(HWND page, int index, SettingValue& value) const
{
    const SettingRow& row = file.rows[static_cast<std::size_t>(index)];
    HWND control = GetDlgItem(page, row.pageControl);
    value = SettingValue();
    if (row.type == SettingType::SWITCH) {
        value.number = isChecked(control) ? 1 : 0;
    } else if (row.type == SettingType::CHOICE) {
        const std::vector<std::string> choices = choicesOf(row);
        value.text = choices.front();
        for (std::size_t c = 0; c < choices.size(); ++c)
            if (isChecked(GetDlgItem(page, row.pageControl + static_cast<int>(c)))) value.text = choices[c];
    } else if (row.type == SettingType::NUMBER) {
        if (!readNumber(textOf(control), value.number))
            return SettingsRefusal{index, row.pageRefusal, SettingRows::adminRefusal(row, textOf(control))};
        value.number *= row.pageScale;
    } else {
        // Whatever put it there (a file, a folder's name), a control
        // character is refused at its field, by the field's name.
        if (orva3::windows::FieldText::holdsControl(control))
            return SettingsRefusal{index, orva3::windows::FieldText::controlRefusal(control),
                                   SettingRows::adminRefusal(row, textOf(control))};
        value.text = isPathList(row)                 ? convertList(textOf(control), orva3::ShownPath::fromShown)
                     : row.type == SettingType::LIST   ? SettingRows::joinList(textOf(control))
                     : row.type == SettingType::PATH ? orva3::ShownPath::fromShown(textOf(control))
                                                     : textOf(control);
    }
    return SettingsRefusal();
}

SettingsRefusal SettingsControls::store(HWND page, SettingsRecord& record) const
{
    std::vector<std::pair<int, SettingValue>> read;
    for (std::size_t i = 0; i < file.rows.size(); ++i) {
        if (file.rows[i].pageControl == 0) continue;
        SettingValue value;
        const SettingsRefusal refused = readRow(page, static_cast<int>(i), value);
        if (refused.refused()) return refused;
        read.emplace_back(static_cast<int>(i), std::move(value));
    }
    for (auto& [row, value] : read) record.set(row, std::move(value));
    return SettingsRefusal();
}

std::vector<int> SettingsControls::ownChanges(HWND page) const
{
    std::vector<int> changed;
    for (std::size_t i = 0; i < file.rows.size(); ++i) {
        if (file.rows[i].pageControl == 0) continue;
        SettingValue value;
        // A box that holds no value is the page's own edit too.
        if (readRow(page, static_cast<int>(i), value).refused() || !(value == base.get(static_cast<int>(i))))
            changed.push_back(static_cast<int>(i));
    }
    return changed;
}

void SettingsControls::show(HWND page)
{
    conflicts.clear();
    watch.start(page);
    base = globalSettings(file);
    load(page, base);
}

bool SettingsControls::refresh(HWND page)
{
    const SettingsRecord running = globalSettings(file);
    const std::vector<int> own = ownChanges(page);
    bool moved = false;
    for (int row : running.differences(base)) {
        if (file.rows[static_cast<std::size_t>(row)].pageControl == 0) continue;
        if (std::find(own.begin(), own.end(), row) == own.end())
            moved = true;
        else if (std::find(conflicts.begin(), conflicts.end(), row) == conflicts.end())
            conflicts.push_back(row);
    }
    base = running;
    // The rows the page changed keep what it holds, a refused text too.
    if (moved) loadRows(page, running, own);
    return moved;
}

bool SettingsControls::onTimer(HWND page, WPARAM timerId, bool& updating)
{
    if (!watch.isTimer(timerId)) return false;
    if (watch.changed()) {
        updating = true;
        refresh(page);
        updating = false;
    }
    return true;
}

void SettingsControls::settleConflicts(HWND page)
{
    const std::vector<int> own = ownChanges(page);
    std::vector<int> differing;
    std::vector<std::string> names;
    for (int row : conflicts) {
        SettingValue value;
        if (std::find(own.begin(), own.end(), row) == own.end()) continue;
        if (!readRow(page, row, value).refused() && value == base.get(row)) continue;
        differing.push_back(row);
        names.push_back(SettingsOperations::keyOf(file.rows[static_cast<std::size_t>(row)]));
    }
    conflicts.clear();
    if (differing.empty() || EditConflict::overwrite(page, names)) return;
    // The other's values stay, and the page shows them.
    std::vector<int> kept;
    for (std::size_t i = 0; i < file.rows.size(); ++i)
        if (std::find(differing.begin(), differing.end(), static_cast<int>(i)) == differing.end())
            kept.push_back(static_cast<int>(i));
    loadRows(page, base, kept);
}

void SettingsControls::loadRows(HWND page, const SettingsRecord& record, const std::vector<int>& skipped) const
{
    // The skipped rows' controls keep their text: load reads it back first.
    SettingsRecord values(record);
    for (int row : skipped) {
        if (file.rows[static_cast<std::size_t>(row)].pageControl == 0) continue;
        SettingValue own;
        if (readRow(page, row, own).refused()) continue;
        values.set(row, own);
    }
    std::vector<std::pair<int, std::string>> texts;
    for (int row : skipped) {
        const SettingRow& each = file.rows[static_cast<std::size_t>(row)];
        if (each.pageControl != 0 && each.type != SettingType::SWITCH && each.type != SettingType::CHOICE)
            texts.emplace_back(row, textOf(GetDlgItem(page, each.pageControl)));
    }
    load(page, values);
    for (const auto& [row, text] : texts)
        SetWindowTextA(GetDlgItem(page, file.rows[static_cast<std::size_t>(row)].pageControl), text.c_str());
}

bool SettingsControls::isEdit(HWND page, HWND control, WORD code) const
{
    if (control == nullptr) return false;
    for (const SettingRow& row : file.rows) {
        if (row.pageControl == 0) continue;
        const int controls = row.type == SettingType::CHOICE ? static_cast<int>(choicesOf(row).size()) : 1;
        for (int c = 0; c < controls; ++c) {
            if (GetDlgItem(page, row.pageControl + c) != control) continue;
            const bool button = row.type == SettingType::SWITCH || row.type == SettingType::CHOICE;
            return button || code == EN_UPDATE;
        }
    }
    return false;
}

SettingsRefusal SettingsControls::apply(HWND page)
{
    // Only the rows the page changed: what others changed in the rest stays.
    const std::vector<int> own = ownChanges(page);
    SettingsRecord values = globalSettings(file);
    for (int row : own) {
        SettingValue value;
        const SettingsRefusal unread = readRow(page, row, value);
        if (unread.refused()) return unread;
        values.set(row, value);
    }
    if (own.empty()) return SettingsRefusal();
    // The rules see the other files as they were applied.
    SettingsRecords view(values);
    for (const SettingsFile* other : SettingsFiles::all())
        if (other != &file) view.add(globalSettings(*other));
    const SettingsRefusal refused = SettingsCheck::first(values, view);
    if (refused.refused()) return refused;
    // Through the administration operations, as the command line's and the
    // API's settings: the same checks, and a record of the change.
    WindowInstallation installation;
    const AdminOutcome outcome = SettingsOperations::replace(installation, values);
    if (outcome.done()) {
        base = globalSettings(file);
        return SettingsRefusal();
    }
    // A refusal the page's own check did not make: at the row it names.
    SettingsRefusal library{-1, WindowInstallation::shown(*outcome.refusal), outcome.refusal->what()};
    for (std::size_t i = 0; i < file.rows.size(); ++i)
        if (SettingsOperations::keyOf(file.rows[i]) == outcome.refusal->field) library.row = static_cast<int>(i);
    return library;
}

bool SettingsControls::applyPage(orva3::windows::PropertyPage& page, NMHDR* header)
{
    // The others' latest values first, and a question where both changed
    // a setting.
    refresh(page.getWindow());
    settleConflicts(page.getWindow());
    const SettingsRefusal refused = apply(page.getWindow());
    if (!refused.refused()) return true;
    // A row's refusal names its own control; a rule's, the caption it names.
    const bool ownRow = refused.row >= 0 && refused.row < static_cast<int>(file.rows.size()) &&
                        file.rows[static_cast<std::size_t>(refused.row)].pageControl != 0;
    HWND field = ownRow ? GetDlgItem(page.getWindow(), file.rows[static_cast<std::size_t>(refused.row)].pageControl)
                        : nullptr;
    refuseApply(page.getWindow(), header, refused.page, field);
    return false;
}
