/*
 * Turns a word of the command line into a row's value and a value back into text, both by the
 * row's type. parseValue refuses a word the row does not take, so a value it returns has passed
 * the checks of its type.
 */
#include "AdminValues.h"

#include <climits>

#include "AdminText.h"

SettingValue parseValue(const SettingRow& row, const std::string& word)
{
    SettingValue value;
    switch (row.type) {
    case SettingType::SWITCH:
        value.number = toSwitch(word, row.adminName) ? 1 : 0;
        return value;
    case SettingType::NUMBER:
        // toNumber works in int, so it is used only where both bounds fit one and the row takes no
        // suffixes. A row of 1 to 65535 goes there; one reaching 4294967296 goes to toSize, since
        // the cast would change its bound.
        value.number = row.minimum >= INT_MIN && row.maximum <= INT_MAX && !row.suffixes
                           ? toNumber(word, static_cast<int>(row.minimum), static_cast<int>(row.maximum), row.adminName)
                           : toSize(word, row.minimum, row.maximum, row.adminName, row.suffixes);
        return value;
    case SettingType::PATH:
        // "" is no path of the working folder where the row takes "" itself.
        value.text = word.empty() && row.check != nullptr && row.check("") ? std::string()
                                                                          : toRecordPath(word, row.adminName);
        break;
    case SettingType::FOLDER:
        value.text = toFolder(word, row.adminName);
        break;
    case SettingType::LIST:
        value.text = SettingRows::joinList(toRecordText(word, row.adminName));
        break;
    default:
        value.text = toRecordText(word, row.adminName);
    }
    // Only the text types get here: a switch or a number has returned above, its converter having
    // been given the row's name and, for a number, the bounds.
    if (!SettingRows::accepts(row, value)) refuseInput(SettingRows::adminRefusal(row, word));
    return value;
}

std::string showValue(const SettingRow& row, const SettingValue& value)
{
    switch (row.type) {
    case SettingType::SWITCH:
        return value.number != 0 ? "on" : "off";
    case SettingType::NUMBER:
        return std::to_string(value.number);
    case SettingType::PATH:
        return toLinux(value.text);
    default:
        return toTerminal(value.text);
    }
}
