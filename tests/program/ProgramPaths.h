#pragma once
// The programs the whole-program tests run, by their paths in this build:
// held by one object (ProgramPaths.cpp) so that no other test object
// carries a path of this checkout.
namespace programtest {
const char* pythonPath();
const char* coreDevPath();
const char* programPath();
}  // namespace programtest

#define ORVA_PYTHON (::programtest::pythonPath())
#define ORVA_CORE_DEV (::programtest::coreDevPath())
#define ORVA_PROGRAM (::programtest::programPath())
