#pragma once
// Extended combo box. Items go in at the object's own count, which grows
// only when the control accepted the item.
#include "orva3/windows/Control/CombBox.h"

namespace orva3::windows {

class CombBoxEx : public CombBox {
public:
    CombBoxEx();
    ~CombBoxEx() override;
    // The new index, or -1 when the control refused the item.
    int addItem(const std::string& text);
    std::string getClassName() override;

protected:
    int itemCount;
};

}  // namespace orva3::windows
