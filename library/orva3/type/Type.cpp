#include "orva3/type/Type.h"

namespace orva3::type {

Type::Type() {}

void Type::clear() {}

Type::~Type() {}

}  // namespace orva3::type
