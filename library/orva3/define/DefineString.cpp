/*
 * Holds constant texts and the tables of hexadecimal, full-width and kanji digits and kanji units.
 * initialize fills the four file-local vectors during static construction, and callers read them
 * through const references. Objects sharing the order value are built from top to bottom, so a
 * string made from others must stand below them.
 */
#include "orva3/define/DefineString.h"

#include "orva3/define/InitOrder.h"
#include "orva3/define/StaticInitializer.h"

namespace orva3::define {

namespace {

std::vector<std::string> hexDigits ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_STRING);
std::vector<std::string> wideDigits ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_STRING);
std::vector<std::string> kanjiDigits ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_STRING);
std::vector<std::string> kanjiUnits ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_STRING);

}  // namespace

const std::string DefineString::STRING_TRUE ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_STRING) = "TRUE";
const std::string DefineString::STRING_FALSE ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_STRING) = "FALSE";
const std::string DefineString::STRING_LF ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_STRING) = std::string(1, '\n');
const std::string DefineString::STRING_CR ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_STRING) = std::string(1, '\r');
// Joins two strings defined above; moved above them, it would read strings not yet built.
const std::string DefineString::STRING_CRLF ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_STRING) =
    DefineString::STRING_CR + DefineString::STRING_LF;
const std::string DefineString::STRING_TAB ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_STRING) = "\t";
const std::string DefineString::STRING_PLUS ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_STRING) = "+";
const std::string DefineString::STRING_MINUS ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_STRING) = "-";
const std::string DefineString::STRING_SPACE ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_STRING) = " ";
const std::string DefineString::STRING_PERIOD ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_STRING) = ".";

// References to statics are bound before any code runs.
const std::vector<std::string>& DefineString::HEX_DIGITS = hexDigits;
const std::vector<std::string>& DefineString::WIDE_DIGITS = wideDigits;
const std::vector<std::string>& DefineString::KANJI_DIGITS = kanjiDigits;
const std::vector<std::string>& DefineString::KANJI_UNITS = kanjiUnits;

// Takes no lock and empties each table before filling it, so it must not run while another thread
// reads them.
void DefineString::initialize()
{
    // The index is the digit's value: byte 0xAF splits into 10 and 15 and reads A and F.
    hexDigits.clear();
    for (const char* digit : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                              "A", "B", "C", "D", "E", "F"}) {
        hexDigits.emplace_back(digit);
    }

    wideDigits.clear();
    for (const char* digit : {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"}) {
        wideDigits.emplace_back(digit);
    }

    kanjiDigits.clear();
    for (const char* digit : {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"}) {
        kanjiDigits.emplace_back(digit);
    }

    // Units repeat every four places: 十 百 千 and then the next myriad.
    kanjiUnits.clear();
    // Entry i goes with 10^i: entry 4 is 万, entry 8 is 億. Entry 5 is 十, which means 10^5 only
    // together with 万. Entry 19 is the last, so the table reaches as far as a number of 20 digits.
    for (const char* unit : {"", "十", "百", "千", "万", "十", "百", "千", "億", "十",
                             "百", "千", "兆", "十", "百", "千", "京", "十", "百", "千"}) {
        kanjiUnits.emplace_back(unit);
    }
}

// Last of the unit, so that initialize finds the tables built.
static StaticInitializer<DefineString> initializer ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_STRING);

}  // namespace orva3::define
