/*
 * Brings the site's certificate and the ACME challenge answers from the shared store to this node.
 * take loads the stored row, opens its sealed key with the data folder's key file and has
 * AcmeLineage place the pair at the paths the TLS settings name; it returns true only when it put
 * a new pair in place. readChallenges replaces the map in memory with the store's challenges, and
 * answer looks tokens up there without asking the store.
 */
#include "SiteCertificates.h"

#include <map>
#include <mutex>

#include <win32/path.h>

#include "../certificates/AcmeLineage.h"
#include "../records/DataFileLock.h"
#include "../records/DataLock.h"
#include "../store/SiteSeal.h"
#include "../store/StoreSchema.h"
#include "../store/StoreSiteCertificate.h"
#include "ProgramGlobals.h"
#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"

namespace SiteCertificates {

const char* const CERTIFICATE_NOTICE = "site_certificate";
const char* const CHALLENGE_NOTICE = "acme_challenge";

namespace {

const char* const SOURCE_NAME = "SiteCertificates";
constexpr int MESSAGE_TAKEN = 2000790;
constexpr int MESSAGE_NOT_TAKEN = 3000790;

std::mutex challengeLock;
std::map<std::string, std::string> inFlight;
// The fingerprint of the last row this node put in place or refused, so
// that a refused one is recorded once, not at every notice.
std::string lastSeen;

void writeLog(int code, const orva3::type::PairList& values, int line)
{
    if (orva3::log::Logger::isEnabled(code)) orva3::log::Logger::output(code, values, SOURCE_NAME, "take", line);
}

void notTaken(const StoreSiteCertificate::Record& record, const std::string& reason)
{
    orva3::type::PairList values;
    values.add("NAME", record.name);
    values.add("FINGERPRINT", record.fingerprint);
    values.add("REASON", reason);
    writeLog(MESSAGE_NOT_TAKEN, values, __LINE__);
}

}  // namespace

bool take(StoreConnection& connection)
{
    if (!StoreSchema::uses(connection, StoreSchema::SITE_CERTIFICATE)) return false;
    StoreSiteCertificate::Record record;
    if (!StoreSiteCertificate::load(connection, "", record) || record.fingerprint == lastSeen) return false;
    // Noted before the steps that can fail, so a row refused below is not tried again until a row
    // with another fingerprint has been seen or the program restarts.
    lastSeen = record.fingerprint;
    DataTls tls;
    std::string dataDir;
    {
        // Copied under the lock and then let go, so that neither opening the key nor writing the
        // files holds up other users of the settings.
        DataLock::Guard guard(DataLock::get());
        tls = dataTls;
        dataDir = dataConfig.getDataDir();
    }
    std::string certificateFile;
    std::string keyFile;
    if (!win32::toLinuxPath(tls.getCertificateFile(), certificateFile) ||
        !win32::toLinuxPath(tls.getKeyFile(), keyFile) || certificateFile.empty() || keyFile.empty()) {
        notTaken(record, "tls.xml names no certificate and key files to put it in");
        return false;
    }
    std::string key;
    std::string reason;
    AcmeLineage pair;
    // The key is opened first, and the pair is tried only if that worked, so reason comes from the
    // step that failed. The key is moved into the pair and must not be used after this.
    if (!SiteSeal::open(SiteSeal::keyFileOf(dataDir), record.keySealed, key, reason) ||
        !pair.take(record.certificate, std::move(key), reason)) {
        notTaken(record, reason);
        return false;
    }
    AcmeLineage::Placed placed = AcmeLineage::Placed::ALREADY;
    {
        // A reload reads the old pair or the new one, never a mixture.
        DataFileLock lock(dataDir);
        if (!pair.place(certificateFile, keyFile, placed, reason)) {
            notTaken(record, "the files could not be written: " + reason);
            return false;
        }
    }
    // The files already held this pair, as can happen on the first call after a restart, when
    // lastSeen is still empty. Nothing changed, so nothing is logged.
    if (placed == AcmeLineage::Placed::ALREADY) return false;
    orva3::type::PairList values;
    values.add("NAME", record.name);
    values.add("FINGERPRINT", record.fingerprint);
    values.add("NOT_AFTER", record.notAfter);
    values.add("RENEWED_BY", record.renewedBy);
    writeLog(MESSAGE_TAKEN, values, __LINE__);
    return true;
}

void readChallenges(StoreConnection& connection, const std::string& node)
{
    // Read before the lock is taken, so a slow store does not hold up answer.
    const std::map<std::string, std::string> read = StoreSiteCertificate::challenges(connection);
    {
        std::lock_guard<std::mutex> guard(challengeLock);
        // Replaced whole, not merged: a token gone from the store is no longer answered here.
        inFlight = read;
    }
    // Said once they are answered here, never before.
    StoreSiteCertificate::noteAnswering(connection, node, read);
}

bool answer(const std::string& token, std::string& keyAuthorization)
{
    std::lock_guard<std::mutex> guard(challengeLock);
    const auto found = inFlight.find(token);
    // For an unknown token keyAuthorization is left as the caller had it.
    if (found == inFlight.end()) return false;
    keyAuthorization = found->second;
    return true;
}

}  // namespace SiteCertificates
