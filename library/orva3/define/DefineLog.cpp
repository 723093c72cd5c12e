/*
 * Defines the printed names of the log levels, all built at one shared order value.
 */
#include "orva3/define/DefineLog.h"

#include "orva3/define/InitOrder.h"

namespace orva3::define {

// Every name five characters, so log lines line up.
const std::string DefineLog::NAME_TRACE ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_LOG) = "TRACE";
const std::string DefineLog::NAME_DEBUG ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_LOG) = "DEBUG";
// The trailing blank is part of the value, here and in NAME_WARN: an exact comparison with a
// trimmed name fails.
const std::string DefineLog::NAME_INFO ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_LOG) = "INFO ";
const std::string DefineLog::NAME_WARN ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_LOG) = "WARN ";
const std::string DefineLog::NAME_ERROR ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_LOG) = "ERROR";
const std::string DefineLog::NAME_FATAL ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_LOG) = "FATAL";

}  // namespace orva3::define
