/*
 * Defines the three printf patterns that write dates with slashes and zero padding.
 */
#include "orva3/define/DefineFormat.h"

#include "orva3/define/InitOrder.h"

namespace orva3::define {

// Milliseconds are padded to three digits: 45 prints as 045.
const std::string DefineFormat::PATTERN_DATETIME_MS ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FORMAT) =
    "%04d/%02d/%02d %02d:%02d:%02d.%03d";
const std::string DefineFormat::PATTERN_DATETIME ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FORMAT) =
    "%04d/%02d/%02d %02d:%02d:%02d";
const std::string DefineFormat::PATTERN_DATE ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_FORMAT) = "%04d/%02d/%02d";

}  // namespace orva3::define
