/*
 * Keeps the month and day names and the AM/PM texts. Four file-local vectors hold the names;
 * callers read them through const references, and initialize fills them during static
 * construction. The order of definition counts: the vectors come first, the initializer object
 * last.
 */
#include "orva3/define/DefineDateTime.h"

#include "orva3/define/InitOrder.h"
#include "orva3/define/StaticInitializer.h"

namespace orva3::define {

namespace {

std::vector<std::string> monthNamesShort ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_DATETIME);
std::vector<std::string> monthNamesLong ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_DATETIME);
std::vector<std::string> dayNamesJapanese ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_DATETIME);
std::vector<std::string> dayNamesEnglish ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_DATETIME);

}  // namespace

// Each reference names the vector itself, not a copy, so whatever initialize does is visible
// through it at once.
const std::vector<std::string>& DefineDateTime::MONTH_NAMES_SHORT = monthNamesShort;
const std::vector<std::string>& DefineDateTime::MONTH_NAMES_LONG = monthNamesLong;
const std::vector<std::string>& DefineDateTime::DAY_NAMES_JAPANESE = dayNamesJapanese;
const std::vector<std::string>& DefineDateTime::DAY_NAMES_ENGLISH = dayNamesEnglish;

const std::string DefineDateTime::STRING_AM ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_DATETIME) = "AM";
const std::string DefineDateTime::STRING_PM ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_DATETIME) = "PM";
const std::string DefineDateTime::STRING_AM_JAPANESE ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_DATETIME) = "午前";
const std::string DefineDateTime::STRING_PM_JAPANESE ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_DATETIME) = "午後";

void DefineDateTime::initialize()
{
    // Without the clear a second call would append, and the table would grow to 24 names.
    monthNamesShort.clear();
    for (const char* name : {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}) {
        monthNamesShort.emplace_back(name);
    }

    monthNamesLong.clear();
    for (const char* name : {"January", "February", "March", "April", "May", "June", "July",
                             "August", "September", "October", "November", "December"}) {
        monthNamesLong.emplace_back(name);
    }

    // Sunday comes first, as in tm_wday, so day 3 reads 水 here and Wed in the table below.
    dayNamesJapanese.clear();
    for (const char* name : {"日", "月", "火", "水", "木", "金", "土"}) {
        dayNamesJapanese.emplace_back(name);
    }

    dayNamesEnglish.clear();
    for (const char* name : {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}) {
        dayNamesEnglish.emplace_back(name);
    }
}

// Stands last because it runs initialize, which needs the four vectors already built.
static StaticInitializer<DefineDateTime> initializer ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_DATETIME);

}  // namespace orva3::define
