/*
 * Defines the line-end and path texts, built at one shared order value from top to bottom; the
 * newline texts are made from TEXT_LF and TEXT_CR, which therefore come first.
 */
#include "orva3/define/DefineFile.h"

#include "orva3/define/InitOrder.h"

namespace orva3::define {

const std::string DefineFile::TEXT_LF ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FILE) = "\n";
const std::string DefineFile::TEXT_CR ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FILE) = "\r";
const std::string DefineFile::NEWLINE_LF ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FILE) = DefineFile::TEXT_LF;
// CR precedes LF, giving the two characters 13 and 10.
const std::string DefineFile::NEWLINE_CRLF ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FILE) =
    DefineFile::TEXT_CR + DefineFile::TEXT_LF;
const std::string DefineFile::NEWLINE_CR ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FILE) = DefineFile::TEXT_CR;
const std::string DefineFile::TEXT_COLON ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FILE) = ":";
// The literal is escaped: the text is one backslash.
const std::string DefineFile::TEXT_BACKSLASH ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FILE) = "\\";
const std::string DefineFile::TEXT_SLASH ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FILE) = "/";
const std::string DefineFile::TEXT_PERIOD ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FILE) = ".";

}  // namespace orva3::define
