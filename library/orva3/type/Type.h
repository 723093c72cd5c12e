#pragma once
// Base of the value types: adds the reset that each of them overrides.
#include "orva3/Object.h"

namespace orva3::type {

class Type : public virtual orva3::Object {
public:
    // Sets nothing and does not call clear.
    Type();
    virtual void clear();
    virtual ~Type();
};

}  // namespace orva3::type
