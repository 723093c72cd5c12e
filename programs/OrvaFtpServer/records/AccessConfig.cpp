/*
 * Adds nothing to AccessSettings, whose read and write do the work.
 */
#include "AccessConfig.h"

AccessConfig::AccessConfig() {}

AccessConfig::~AccessConfig() {}
