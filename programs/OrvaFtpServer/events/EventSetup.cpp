/*
 * Connects the server's events to what listens to them. apply() names the node, subscribes the
 * metrics and the transfer log, then reads the hooks file of the data folder, gives its hooks to
 * the global HookRunner and has it keep its deliveries in the journal. followSite() hands that
 * same runner a way to reach the store, and does nothing when the records are not in one. The log
 * settings must be loaded before apply(), which takes the queue bound from them.
 */
#include "EventSetup.h"

#include "../services/NodeName.h"

#include <win32/codepage.h>
#include <win32/names.h>

#include <unistd.h>

#include <memory>

#include "../services/ProgramGlobals.h"
#include "../services/ProgramSource.h"
#include "../store/StoreAccess.h"
#include "../services/StoreFollower.h"
#include "../services/TransferLog.h"
#include "../hooks/HookJournal.h"
#include "../hooks/HookRunner.h"
#include "../hooks/HooksFile.h"
#include "../metrics/FtpMetrics.h"
#include "../records/LogSettings.h"
#include "orva3/log/Logger.h"
#include "orva3/type/PairList.h"

using orva3::session::Event;
using orva3::session::EventKind;

namespace {

constexpr int MESSAGE_HOOK_LEFT_OUT = 3000652;

class MetricsOfEvents : public orva3::session::EventSubscriber {
public:
    void take(const Event& event) override
    {
        FtpMetrics::event(orva3::session::kindName(event.kind));
        // Both login outcomes go to one counter call, the second argument telling them apart: true
        // for a login, false for a failed one.
        if (event.kind == EventKind::LOGIN || event.kind == EventKind::LOGIN_FAILED)
            FtpMetrics::login(event.listener, event.kind == EventKind::LOGIN);
        if (event.kind == EventKind::BAN) FtpMetrics::banBegun(event.reason == "administrator");
    }
};

class TransferLogOfEvents : public orva3::session::EventSubscriber {
public:
    void take(const Event& event) override
    {
        // A transfer that never began gets no line; a begun one that failed does, with completed
        // false.
        if ((event.kind != EventKind::UPLOAD && event.kind != EventKind::DOWNLOAD) || !event.began) return;
        // Read at each transfer, so a changed format or size limit holds from the next line on.
        const std::string format = dataLogSettings.getTransferLogFormat();
        if (format == LogSettings::TRANSFER_LOG_NONE) return;
        TransferLog::Entry entry;
        entry.when = event.time;
        entry.path = event.diskPath.empty() ? std::string("?") : event.diskPath;
        // An anonymous client is known by the address it typed (user is
        // "anonymous|address").
        const std::size_t bar = event.user.find('|');
        // For anonymous|guest the bar is at 9 and the account becomes guest; a user without a bar
        // is logged whole.
        entry.anonymous = bar != std::string::npos;
        entry.account = entry.anonymous ? event.user.substr(bar + 1) : event.user;
        entry.address = event.address;
        entry.command = event.request;
        entry.service = event.protocol.empty() ? std::string("ftp") : event.protocol;
        entry.binary = event.binary;
        entry.bytes = event.bytes;
        entry.milliseconds = event.milliseconds;
        entry.completed = event.result == orva3::session::EventResult::OK;
        TransferLog::append(dataConfig.getDataDir(), format, entry, dataLogSettings.getTransferLogFileSize(),
                            dataLogSettings.getTransferLogFiles());
    }
};

void writeLeftOut(const std::string& why)
{
    if (!orva3::log::Logger::isEnabled(MESSAGE_HOOK_LEFT_OUT)) return;
    // The hooks file is Shift_JIS; refusals name its values as it has them.
    orva3::type::PairList values;
    values.add("REASON", why);
    orva3::log::Logger::output(MESSAGE_HOOK_LEFT_OUT, values, "EventSetup", "EventSetup::apply", __LINE__);
}

}  // namespace

std::string EventSetup::nodeName()
{
    // The name the server took at its start, as the store, status and
    // /metrics know it; the host's before a start.
    const std::string taken = NodeName::current();
    if (!taken.empty()) return taken;
    // One byte is held back and the buffer starts as zeros, so a name cut short by gethostname is
    // still ended.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) return "localhost";
    return host;
}

void EventSetup::apply(const std::string& dataDir)
{
    orva3::session::Events::setNode(nodeName());
    orva3::session::Events::subscribe("metrics", std::make_shared<MetricsOfEvents>());
    orva3::session::Events::subscribe("transfer-log", std::make_shared<TransferLogOfEvents>());
    HooksFile::Read read;
    {
        win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
        read = HooksFile::read(dataDir);
    }
    if (read.broken) writeLeftOut(HooksFile::pathIn(dataDir) + " is no hooks file: no hooks run");
    // These are single hooks left out; the rest of the file still goes to the runner below.
    for (const std::string& why : read.refusals) writeLeftOut(why);
    // A broken file keeps the hooks that ran: a hand edit half done stops
    // nothing that worked.
    if (read.broken) return;
    HookRunner& runner = HookRunner::global();
    runner.setHooks(HooksFile::hooksOf(read.hooks));
    runner.setBound(static_cast<std::size_t>(dataLogSettings.getHookQueueBound()));
    // The deliveries the last run left are taken up once the hooks are known.
    std::string why;
    if (!runner.keepIn(HookJournal::pathIn(dataDir), why))
        writeLeftOut("the hooks' deliveries are kept in memory alone: " + why);
}

void EventSetup::followSite()
{
    if (!ProgramSource::isStore()) return;
    // Copied into the callback, so that the runner can call it after this function has returned.
    const DataStoreSettings store = ProgramSource::storeSettings();
    HookRunner::global().followSite([store] { return StoreAccess::connect(store); }, nodeName());
}
