/*
 * Stores an access-control entry as independent fields. Each setter changes its one field and
 * implies no other, so whoever fills an entry must set every right separately. Public getters
 * cover the account and three of the rights; the remaining fields are within reach of derived
 * classes only.
 */
#include "orva3/data/DataFileSecurity.h"

#include <utility>

namespace orva3::data {

DataFileSecurity::DataFileSecurity()
{
    // The type and the flags have no initialisers and would be indeterminate without this call.
    clear();
}

DataFileSecurity::~DataFileSecurity() {}

void DataFileSecurity::clear()
{
    domain_.clear();
    account_.clear();
    // 0 is also the number for an allowed entry, so a cleared entry reads as one that allows
    // nothing.
    aceType_ = 0;
    readData_ = false;
    writeData_ = false;
    execute_ = false;
    delete_ = false;
    appendData_ = false;
    readAttributes_ = false;
    readExtendedAttributes_ = false;
    writeAttributes_ = false;
    writeExtendedAttributes_ = false;
    readControl_ = false;
    writeDac_ = false;
    writeOwner_ = false;
    synchronize_ = false;
    accessSystemSecurity_ = false;
    maximumAllowed_ = false;
}

void DataFileSecurity::setDomain(std::string domain) { domain_ = std::move(domain); }
void DataFileSecurity::setAccount(std::string account) { account_ = std::move(account); }
std::string DataFileSecurity::getAccount() const { return account_; }
void DataFileSecurity::setAceType(int aceType) { aceType_ = aceType; }

void DataFileSecurity::setReadData(bool value) { readData_ = value; }
void DataFileSecurity::setWriteData(bool value) { writeData_ = value; }
void DataFileSecurity::setExecute(bool value) { execute_ = value; }
void DataFileSecurity::setDelete(bool value) { delete_ = value; }
void DataFileSecurity::setAppendData(bool value) { appendData_ = value; }
void DataFileSecurity::setReadAttributes(bool value) { readAttributes_ = value; }
void DataFileSecurity::setReadExtendedAttributes(bool value) { readExtendedAttributes_ = value; }
void DataFileSecurity::setWriteAttributes(bool value) { writeAttributes_ = value; }
void DataFileSecurity::setWriteExtendedAttributes(bool value) { writeExtendedAttributes_ = value; }
void DataFileSecurity::setReadControl(bool value) { readControl_ = value; }
void DataFileSecurity::setWriteDac(bool value) { writeDac_ = value; }
void DataFileSecurity::setWriteOwner(bool value) { writeOwner_ = value; }
void DataFileSecurity::setSynchronize(bool value) { synchronize_ = value; }
void DataFileSecurity::setAccessSystemSecurity(bool value) { accessSystemSecurity_ = value; }
void DataFileSecurity::setMaximumAllowed(bool value) { maximumAllowed_ = value; }

// These getters report the flag alone and do not look at the entry type: on a denied entry, true
// means that the right is refused.
bool DataFileSecurity::isReadData() const { return readData_; }
bool DataFileSecurity::isWriteData() const { return writeData_; }
bool DataFileSecurity::isExecute() const { return execute_; }

}  // namespace orva3::data
