/*
 * Hands out three paths, fixed at build time, through plain functions.
 */
#include "ProgramPaths.h"

namespace programtest {

const char* pythonPath() { return ORVA_PYTHON_PATH; }
const char* coreDevPath() { return ORVA_CORE_DEV_PATH; }
const char* programPath() { return ORVA_PROGRAM_PATH; }

}  // namespace programtest
