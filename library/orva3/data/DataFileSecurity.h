#pragma once
// One entry of a file's access-control list: the account it names, its type
// (0 allowed, 1 denied, other entry types keep their own number) and one flag
// per access right that the entry's mask carries. Generic rights and the
// specific bits without a flag are not recorded. The text form is the class
// name alone.
#include <string>

#include "orva3/data/Data.h"

namespace orva3::data {

class DataFileSecurity : public Data {
public:
    DataFileSecurity();
    virtual ~DataFileSecurity();

    // Empty names, type 0, every flag false.
    void clear() override;

    void setDomain(std::string domain);
    void setAccount(std::string account);
    // The account name without its domain.
    std::string getAccount() const;
    void setAceType(int aceType);

    void setReadData(bool value);                  // FILE_READ_DATA 0x1
    void setWriteData(bool value);                 // FILE_WRITE_DATA 0x2
    void setExecute(bool value);                   // FILE_EXECUTE 0x20
    void setDelete(bool value);                    // DELETE 0x10000
    void setAppendData(bool value);                // FILE_APPEND_DATA 0x4
    void setReadAttributes(bool value);            // FILE_READ_ATTRIBUTES 0x80
    void setReadExtendedAttributes(bool value);    // FILE_READ_EA 0x8
    void setWriteAttributes(bool value);           // FILE_WRITE_ATTRIBUTES 0x100
    void setWriteExtendedAttributes(bool value);   // FILE_WRITE_EA 0x10
    void setReadControl(bool value);               // READ_CONTROL 0x20000
    void setWriteDac(bool value);                  // WRITE_DAC 0x40000
    void setWriteOwner(bool value);                // WRITE_OWNER 0x80000
    void setSynchronize(bool value);               // SYNCHRONIZE 0x100000
    void setAccessSystemSecurity(bool value);      // ACCESS_SYSTEM_SECURITY 0x1000000
    void setMaximumAllowed(bool value);            // MAXIMUM_ALLOWED 0x2000000

    bool isReadData() const;
    bool isWriteData() const;
    bool isExecute() const;

protected:
    std::string domain_;
    std::string account_;
    int aceType_;
    bool readData_;
    bool writeData_;
    bool execute_;
    bool delete_;
    bool appendData_;
    bool readAttributes_;
    bool readExtendedAttributes_;
    bool writeAttributes_;
    bool writeExtendedAttributes_;
    bool readControl_;
    bool writeDac_;
    bool writeOwner_;
    bool synchronize_;
    bool accessSystemSecurity_;
    bool maximumAllowed_;
};

}  // namespace orva3::data
