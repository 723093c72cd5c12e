/*
 * Defines the action names and the table that finds a name by its number, so that names[1] is
 * RETRY.
 */
#include "orva3/define/DefineAction.h"

#include "orva3/define/InitOrder.h"

namespace orva3::define {

// The table below copies these strings, so they must be constructed first: they stand above it and
// carry the same order value. A name put in the middle of the table would renumber those after it.
const std::string DefineAction::NAME_NONE ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_ACTION) = "NONE";
const std::string DefineAction::NAME_RETRY ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_ACTION) = "RETRY";
const std::string DefineAction::NAME_ABORT ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_ACTION) = "ABORT";
const std::string DefineAction::NAME_STOP ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_ACTION) = "STOP";
const std::string DefineAction::NAME_SKIP ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_ACTION) = "SKIP";

// The position of a name is its action number.
const std::string DefineAction::names[DefineAction::ACTION_COUNT] ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_ACTION) = {
    DefineAction::NAME_NONE, DefineAction::NAME_RETRY, DefineAction::NAME_ABORT,
    DefineAction::NAME_STOP, DefineAction::NAME_SKIP};

}  // namespace orva3::define
