#pragma once
// The four protocol check boxes of the account dialog and the groups'
// dialog (FTP, FTPS, SFTP, Web, in the order of AccountProtocols.h) and
// the protocols field they stand for: all four checked is the field left
// empty (every protocol, or a group's choice for an account), so that an
// account or group nobody narrowed stays so.
#include <string>

#include <win32/user.h>

#include "orva3/windows/Control/CheckBox.h"
#include "orva3/windows/Font/Font.h"

namespace ProtocolBoxes {

constexpr int COUNT = 4;

// In a row from (x, y), identifiers from first on.
void create(HWND parent, orva3::windows::CheckBox (&boxes)[COUNT], int first, int x, int y,
            orva3::windows::Font& font);
void show(orva3::windows::CheckBox (&boxes)[COUNT], const std::string& field);
// The field the boxes stand for; "" when all are checked.
std::string field(orva3::windows::CheckBox (&boxes)[COUNT]);
// Whether any box is checked (a field of none would let nobody in).
bool anyChecked(orva3::windows::CheckBox (&boxes)[COUNT]);
// How the list shows a field: "FTP, SFTP"; every one for the empty field.
std::string shown(const std::string& field);

}  // namespace ProtocolBoxes
