#include "View.h"

namespace win32::user {

View& view() { return headlessView(); }

}  // namespace win32::user
