#include "XmlReadState.h"

#include "orva3/UtilityFile.h"

int XmlReadState::ofFailedLoad(const std::string& path)
{
    return orva3::UtilityFile::exists(path) ? BROKEN : MISSING;
}
