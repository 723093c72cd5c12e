#include "UploadSweeper.h"

#include <pthread.h>

#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "../storage/ObjectStores.h"
#include "UploadLedger.h"
#include "orva3/log/Logger.h"
#include "orva3/objectstore/S3Answers.h"
#include "orva3/objectstore/S3Client.h"
#include "orva3/type/PairList.h"

namespace {

const char* const SOURCE_NAME = "UploadSweeper";
constexpr int MESSAGE_ABORTED = 2000770;
constexpr int MESSAGE_NOT_ABORTED = 3000770;
constexpr int MESSAGE_NOT_KEPT = 3000771;
// A store whose settings cannot be read is tried again after so long.
constexpr long long UNREAD_STORE_INTERVAL = 3600;

void writeLog(int code, const orva3::type::PairList& values, const char* method, int line)
{
    if (orva3::log::Logger::isEnabled(code)) orva3::log::Logger::output(code, values, SOURCE_NAME, method, line);
}

struct Sweep {
    std::mutex lock;
    std::condition_variable woken;
    bool stopping = false;
    // The ledger has had work since the sweep last looked.
    bool nudged = false;
    std::thread thread;
    UploadLedger* ledger = nullptr;
};

Sweep& sweep()
{
    static Sweep* const kept = new Sweep;
    return *kept;
}

void notAborted(const UploadLedger::Upload& upload, const std::string& location, const std::string& reason)
{
    orva3::type::PairList values;
    values.add("STORE", upload.store);
    values.add("LOCATION", location);
    values.add("UPLOAD", upload.uploadId);
    values.add("REASON", reason);
    writeLog(MESSAGE_NOT_ABORTED, values, "sweep", __LINE__);
}

std::string refusalOf(const orva3::objectstore::S3Client::Answer& answer)
{
    if (!answer.reached) return "the store did not answer: " + answer.error;
    const std::string code = orva3::objectstore::S3Answers::errorCode(answer.body);
    return "the store answered " + std::to_string(answer.status) + (code.empty() ? "" : " " + code);
}

void noteProblem(UploadLedger& ledger)
{
    const std::string problem = ledger.takeProblem();
    if (problem.empty()) return;
    orva3::type::PairList values;
    values.add("FILE", ledger.path());
    values.add("REASON", problem);
    writeLog(MESSAGE_NOT_KEPT, values, "sweep", __LINE__);
}

// One pass: every upload nobody holds of a store whose time has come.
// due: when each store is tried next (monotonic seconds).
void sweepOnce(UploadLedger& ledger, std::map<std::string, double>& due)
{
    noteProblem(ledger);
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const long long wallNow = static_cast<long long>(std::time(nullptr));
    std::map<std::string, long long> tried;
    for (const UploadLedger::Upload& upload : ledger.unheld()) {
        const auto when = due.find(upload.store);
        if (when != due.end() && when->second > now) continue;
        const bool old = wallNow - upload.begun > UploadSweeper::GIVE_UP_SECONDS;
        ObjectStores::Store store;
        std::string reason;
        if (!ObjectStores::find(upload.store, store, reason) || store.azure) {
            if (store.azure) reason = "the store " + upload.store + " is no S3 store now";
            tried[upload.store] = UNREAD_STORE_INTERVAL;
            if (old) reason += "; given up on, left to the bucket's lifecycle rule";
            notAborted(upload, upload.key, reason);
            if (old) ledger.forget(upload);
            continue;
        }
        tried[upload.store] = store.abortInterval;
        orva3::objectstore::S3Client client(store.endpoint);
        const std::string location = client.location(upload.key);
        // The client tells the ledger: an abort taken (or an upload the
        // store no longer knows) takes it out, one refused leaves it in.
        const orva3::objectstore::S3Client::Answer answer = client.abortUpload(upload.key, upload.uploadId);
        if (answer.ok() || answer.notFound()) {
            orva3::type::PairList values;
            values.add("STORE", upload.store);
            values.add("LOCATION", location);
            values.add("UPLOAD", upload.uploadId);
            writeLog(MESSAGE_ABORTED, values, "sweep", __LINE__);
            continue;
        }
        reason = refusalOf(answer);
        if (old) reason += "; given up on, left to the bucket's lifecycle rule";
        notAborted(upload, location, reason);
        if (old) ledger.forget(upload);
    }
    for (const auto& [store, interval] : tried) due[store] = now + static_cast<double>(interval);
    noteProblem(ledger);
}

void run()
{
    pthread_setname_np(pthread_self(), "upload sweep");
    Sweep& kept = sweep();
    std::map<std::string, double> due;
    std::unique_lock<std::mutex> held(kept.lock);
    while (!kept.stopping) {
        held.unlock();
        sweepOnce(*kept.ledger, due);
        held.lock();
        // With nothing to sweep the thread sleeps until the ledger has work
        // (a node holding thousands of idle sessions is otherwise woken by
        // nothing); then, as while there is work, the next look comes a tick
        // later. The ledger is asked under our lock, and its nudge takes
        // it: work that comes after the question is a nudge the wait sees.
        if (!kept.ledger->hasWork()) kept.woken.wait(held, [&kept] { return kept.stopping || kept.nudged; });
        kept.nudged = false;
        kept.woken.wait_for(held, std::chrono::seconds(UploadSweeper::TICK_SECONDS),
                            [&kept] { return kept.stopping; });
    }
}

}  // namespace

namespace UploadSweeper {

void start(const std::string& dataDir)
{
    Sweep& kept = sweep();
    if (kept.thread.joinable()) return;
    if (kept.ledger == nullptr) {
        // Kept for the process's life: a session's writer may end as the
        // process does, and tells the ledger then.
        kept.ledger = new UploadLedger;
        std::string why;
        if (!kept.ledger->open(UploadLedger::pathIn(dataDir), why)) {
            orva3::type::PairList values;
            values.add("FILE", UploadLedger::pathIn(dataDir));
            values.add("REASON", why);
            writeLog(MESSAGE_NOT_KEPT, values, "start", __LINE__);
        }
        orva3::objectstore::UploadWatch::set(kept.ledger);
        kept.ledger->onWork([] {
            Sweep& woken = sweep();
            {
                std::lock_guard<std::mutex> guard(woken.lock);
                woken.nudged = true;
            }
            woken.woken.notify_all();
        });
    }
    {
        std::lock_guard<std::mutex> guard(kept.lock);
        kept.stopping = false;
    }
    try {
        kept.thread = std::thread(run);
    } catch (const std::system_error&) {
        // No thread: the uploads wait for the next start.
    }
}

void stop()
{
    Sweep& kept = sweep();
    if (!kept.thread.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(kept.lock);
        kept.stopping = true;
    }
    kept.woken.notify_all();
    kept.thread.join();
}

UploadLedger* ledger()
{
    return sweep().ledger;
}

}  // namespace UploadSweeper
