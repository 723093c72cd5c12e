/*
 * Turns a stored protocols field into four check boxes and back, and into a text for lists. The
 * constant arrays and the boxes share one index, so their orders must agree. create comes first;
 * then show sets the boxes from a field, and field reads them back.
 */
#include "ProtocolBoxes.h"

#include <vector>

#include "../records/SettingRow.h"

namespace {

const char* const NAMES[ProtocolBoxes::COUNT] = {"ftp", "ftps", "sftp", "web"};
const char* const SHOWN[ProtocolBoxes::COUNT] = {"FTP", "FTPS（TLS 必須）", "SFTP", "Web"};
const char* const LISTED[ProtocolBoxes::COUNT] = {"FTP", "FTPS", "SFTP", "Web"};
const DWORD CHECK_BASE = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

bool names(const std::vector<std::string>& named, int index)
{
    // An empty list names every protocol, so show checks all four boxes for an empty field.
    if (named.empty()) return true;
    for (const std::string& name : named)
        if (name == NAMES[index]) return true;
    return false;
}

}  // namespace

namespace ProtocolBoxes {

void create(HWND parent, orva3::windows::CheckBox (&boxes)[COUNT], int first, int x, int y,
            orva3::windows::Font& font)
{
    // Pixel offsets from x: the second box ends at 80 + 155 = 235, just before the third at 240.
    const int left[COUNT] = {0, 80, 240, 330};
    const int width[COUNT] = {75, 155, 85, 75};
    for (int index = 0; index < COUNT; ++index) {
        boxes[index].create(parent, first + index, SHOWN[index], x + left[index], y, width[index], 22,
                            BS_AUTOCHECKBOX, CHECK_BASE);
        boxes[index].setFont(font, true);
    }
}

void show(orva3::windows::CheckBox (&boxes)[COUNT], const std::string& field)
{
    const std::vector<std::string> named = SettingRows::splitList(field);
    for (int index = 0; index < COUNT; ++index)
        boxes[index].setCheck(names(named, index) ? BST_CHECKED : BST_UNCHECKED);
}

std::string field(orva3::windows::CheckBox (&boxes)[COUNT])
{
    std::string list;
    int checked = 0;
    for (int index = 0; index < COUNT; ++index) {
        // With SFTP and Web checked, list grows from "sftp" to "sftp,web".
        if (boxes[index].getCheck() != BST_CHECKED) continue;
        list += (list.empty() ? "" : ",") + std::string(NAMES[index]);
        ++checked;
    }
    // With no box checked, list is empty as well, so anyChecked must be asked separately to tell
    // none from all.
    return checked == COUNT ? std::string() : SettingRows::joinList(list);
}

bool anyChecked(orva3::windows::CheckBox (&boxes)[COUNT])
{
    for (orva3::windows::CheckBox& box : boxes)
        if (box.getCheck() == BST_CHECKED) return true;
    return false;
}

std::string shown(const std::string& field)
{
    const std::vector<std::string> named = SettingRows::splitList(field);
    if (named.empty()) return "すべて";
    std::string text;
    // Runs over the fixed order, not the field's: "web,ftp" shows as "FTP, Web".
    for (int index = 0; index < COUNT; ++index)
        if (names(named, index)) text += (text.empty() ? "" : ", ") + std::string(LISTED[index]);
    return text;
}

}  // namespace ProtocolBoxes
