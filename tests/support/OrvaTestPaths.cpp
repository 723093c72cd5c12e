/*
 * Returns two paths fixed at compile time by macros that OrvaTestPaths.h does not define.
 */
#include "OrvaTestPaths.h"

namespace orvatest {

const char* sourceDir() { return ORVA_SOURCE_PATH; }
const char* binaryDir() { return ORVA_BINARY_PATH; }

}  // namespace orvatest
