/*
 * Defines the default texts of an XML document description. All four share one init priority;
 * within this unit, objects of equal priority are built in the order of their definitions.
 */
#include "orva3/define/DefineXml.h"

#include "orva3/define/DefineFile.h"
#include "orva3/define/InitOrder.h"

namespace orva3::define {

const std::string DefineXml::DEFAULT_ROOT ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_XML) = "root";
const std::string DefineXml::DEFAULT_ENCODING ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_XML) = "shift_jis";
// DefineFile's texts come earlier in the init order.
const std::string DefineXml::DEFAULT_LINE_FEED ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_XML) = DefineFile::NEWLINE_LF;
const std::string DefineXml::DEFAULT_VERSION ORVA_INIT_ORDER(ORVA_ORDER_DEFINE_XML) = "1.0";

}  // namespace orva3::define
