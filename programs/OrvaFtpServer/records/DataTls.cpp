/*
 * Holds the TLS record's default file names and key type names, and completes the record in place
 * while holding DataLock throughout.
 */
#include "DataTls.h"

#include "DataLock.h"

const char* const DataTls::DEFAULT_CERTIFICATE_FILE = "\\cnf\\OrvaFtpServer.crt";
const char* const DataTls::DEFAULT_KEY_FILE = "\\cnf\\OrvaFtpServer.key";
const char* const DataTls::KEY_TYPE_P256 = "P-256";
const char* const DataTls::KEY_TYPE_RSA3072 = "RSA-3072";

void DataTls::fillDefaultFiles(const std::string& dataDir)
{
    DataLock::Guard guard(DataLock::get());
    getFile().complete(*this, dataDir);
}
