#pragma once
// Where a test program finds the sources and the build tree. Every test
// program sees this header (a forced include) and links the one object that
// holds the paths, so the paths are compiled once per build instead of into
// every test object: a test object then compiles the same in any checkout,
// and the compiler cache serves it to the next clean clone.
namespace orvatest {
const char* sourceDir();
const char* binaryDir();
}  // namespace orvatest

#define ORVA_SOURCE_DIR (::orvatest::sourceDir())
#define ORVA_BINARY_DIR (::orvatest::binaryDir())
