// The greeting and the login. A login is accepted only for an enabled
// account whose password matches (any password for "anonymous"), and
// only when its home folder, joined below the settings' root, is an existing
// directory inside that root: a session is never widened to the whole root
// because its home is missing or leads elsewhere.
#include "ThreadOrvaFtpServer.h"

#include <win32/codepage.h>
#include <win32/names.h>

#include "../metrics/FtpMetrics.h"
#include "../records/DataLock.h"
#include "../records/HomeFolder.h"
#include "NodeReadiness.h"
#include "ProgramGlobals.h"
#include "../defender/Defender.h"
#include "orva3/UtilityDateTime.h"
#include "orva3/UtilityNumber.h"
#include "orva3/UtilityString.h"
#include "orva3/define/DefineFtp.h"
#include "orva3/define/DefineString.h"

using orva3::UtilityString;
using orva3::define::DefineFtp;

namespace {

const char* const USER_PLACEHOLDER = "${user}";
constexpr int STATUS_ENABLED = 1;

std::string number(int value)
{
    return orva3::UtilityNumber::intToString(value, orva3::define::DefineString::NUMBER_NORMAL);
}

}  // namespace

std::string ThreadOrvaFtpServer::trimPathEnd(const std::string& path)
{
    return HomeFolder::trimPathEnd(path);
}

std::string ThreadOrvaFtpServer::makeHomePath(const std::string& rootDir,
                                              const std::string& userDir,
                                              const std::string& accountName,
                                              std::string& homeText)
{
    return HomeFolder::path(rootDir, userDir, accountName, homeText);
}

int ThreadOrvaFtpServer::responseConnect()
{
    const int ruled = failureResponse("CONNECT", "");
    if (ruled != FAILURE_NONE) {
        FtpMetrics::refused(listenerName(), FtpMetrics::REFUSED_RULE);
        return ruled;
    }

    {
        std::lock_guard<std::mutex> guard(timeLock);
        connectTime = orva3::UtilityDateTime::now();
    }
    int code = DefineFtp::CODE_220;
    std::string text;
    orva3::type::PairList values;
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", number(getPort()));
    if (overAddressLimit && !isOverLimit()) {
        values.add("LIMIT", number(Defender::global().getPerAddressLimit()));
        writeLog(3000081, values, "ThreadOrvaFtpServer::responseConnect", __LINE__);
        FtpMetrics::refused(listenerName(), FtpMetrics::REFUSED_PER_ADDRESS);
        sendCodeText(DefineFtp::CODE_421, DefineFtp::getResponseMessage(DefineFtp::CODE_421));
        // The session ends here: its loop finds the connection shut.
        orva3::net::SocketTcp* control = getSocket();
        if (control != nullptr) control->shutdown(orva3::net::Socket::SHUTDOWN_BOTH);
        return -1;
    }
    if (!isOverLimit() && !NodeReadiness::canServe()) {
        // Draining, or no account could log in: a balancer's check takes
        // the 421 for "send no one here", a client for "try again later".
        code = DefineFtp::CODE_421;
        text = DefineFtp::getResponseMessage(DefineFtp::CODE_421);
        greetingRefused = true;
    } else if (!isOverLimit()) {
        text = getBanner() + DefineFtp::getResponseMessage(DefineFtp::CODE_220);
        writeLog(2000004, values, "ThreadOrvaFtpServer::responseConnect", __LINE__);
    } else {
        code = DefineFtp::CODE_421;
        text = DefineFtp::getResponseMessage(DefineFtp::CODE_421);
        writeOverLimit("ThreadOrvaFtpServer::responseConnect", __LINE__);
    }
    sendCodeText(code, text);
    return -1;
}

void ThreadOrvaFtpServer::writeHomeMade(const std::string& accountName, const std::string& homeText) const
{
    orva3::type::PairList values;
    values.add("USER", accountName);
    values.add("DIR", homeText);
    writeLog(2000101, values, "ThreadOrvaFtpServer::responsePass", __LINE__);
}

void ThreadOrvaFtpServer::processClosedOverLimit()
{
    writeOverLimit("ThreadOrvaFtpServer::processClosedOverLimit", __LINE__);
}

void ThreadOrvaFtpServer::writeOverLimit(const char* method, int line) const
{
    orva3::type::PairList values;
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", number(getPort()));
    values.add("USER_NUMBER", number(dataConfig.getUserNumber()));
    writeLog(3000001, values, method, line);
    FtpMetrics::refused(listenerName(), FtpMetrics::REFUSED_LIMIT);
}

int ThreadOrvaFtpServer::responsePass(std::string userName, std::string password)
{
    // A session that was open when its address was banned guesses no more.
    if (!Defender::global().admit(peerAddress)) {
        sendCodeText(DefineFtp::CODE_421, DefineFtp::getResponseMessage(DefineFtp::CODE_421));
        orva3::net::SocketTcp* control = getSocket();
        if (control != nullptr) control->shutdown(orva3::net::Socket::SHUTDOWN_BOTH);
        return DefineFtp::CODE_421;
    }
    // An anonymous client's address as the records show it.
    const std::string typed = shown(password);
    const bool anonymous = UtilityString::toLower(userName) == anonymousUserName;
    // Accounts hold Shift_JIS: a UTF-8 client's password is checked in that
    // form when it has one (the user name was taken so at USER).
    std::string systemPassword;
    if (isUtf8Names() && win32::cp932::fromUtf8Reversible(password, systemPassword)) {
        password = systemPassword;
    }

    DataAccount account;
    bool accepted = false;
    bool homeMissing = false;
    bool locked = false;
    std::string homeText;
    std::string home;
    orva3::file::RootDescriptor homeFolder;
    {
        // Accounts, settings and the home's checks are the system's texts.
        win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
        // The hash is slow on purpose: checked on a copy, outside the lock, so
        // that other logins and the settings window never wait for it.
        account = dataAccountList.findByName(userName);
        // A locked account refuses the right password like a wrong one: a
        // guesser learns nothing from the lock.
        locked = account.getId() != -1 && Defender::global().isAccountLocked(account.getName());
        accepted = !userWithoutSystemForm && !locked && account.getStatus() == STATUS_ENABLED &&
                   dataAccountList.checkPassword(userName, password);
        std::string rootDir;
        {
            DataLock::Guard guard(DataLock::get());
            if (accepted) {
                rootDir = dataConfig.getRootDir();
            } else {
                dataAccountList.incrementFailCount(anonymous ? anonymousUserName : userName);
            }
        }
        // An account in the old stored form gets the current one now.
        if (accepted && !anonymous) dataAccountList.rewriteOldPassword(userName, password);

        if (accepted) {
            home = makeHomePath(rootDir, account.getUserDir(), account.getName(), homeText);
            // The home is found beneath the root's descriptor, and that
            // folder, not its path, becomes the session's root. One that is
            // not a directory inside the root refuses the login; the
            // password was right, so the failed-login count stays. One that
            // is not there at all is made where the settings ask for it, and
            // otherwise said as such: no wrong password to look for.
            const HomeFolder::Found found = HomeFolder::open(rootDir, home, homeFolder);
            if (found == HomeFolder::Found::REFUSED) {
                accepted = false;
            } else if (found == HomeFolder::Found::MISSING) {
                homeMissing =
                    !dataAccountSettings.isMakeHomeAtLogin() || !HomeFolder::make(rootDir, homeText, homeFolder);
                accepted = !homeMissing;
                if (accepted) writeHomeMade(account.getName(), homeText);
            }
        }
    }
    if (homeMissing) {
        loggedIn = false;
        orva3::type::PairList values;
        values.add("USER", userName);
        values.add("DIR", homeText.empty() ? std::string("/") : homeText);
        values.add("IPADDRESS", getIpAddress());
        values.add("PORT", number(getPort()));
        writeLog(3000100, values, "ThreadOrvaFtpServer::responsePass", __LINE__);
        return sendCodeText(DefineFtp::CODE_530, DefineFtp::getResponseMessage(DefineFtp::CODE_530));
    }
    if (!accepted) {
        loggedIn = false;
        leaveAccount();
        // The address on the same line, for a log watcher that acts on it.
        orva3::type::PairList values;
        values.add("USER", userName);
        values.add("IPADDRESS", getIpAddress());
        values.add("PORT", number(getPort()));
        writeLog(3000002, values, "ThreadOrvaFtpServer::responsePass", __LINE__);
        offend(Offence::FAILED_LOGIN);
        if (account.getId() != -1 && !locked) Defender::global().accountFailed(account.getName(), getIpAddress(), getPort());
        FtpMetrics::login(listenerName(), false);
        return sendCodeText(DefineFtp::CODE_530,
                            DefineFtp::getResponseMessage(DefineFtp::CODE_530));
    }

    bool firstSession = false;
    if (!admitAccount(account, userName, firstSession)) {
        FtpMetrics::login(listenerName(), false);
        loggedIn = false;
        leaveAccount();
        setPolicy(orva3::net::SessionPolicy());
        return endsAfterReply ? DefineFtp::CODE_421 : DefineFtp::CODE_530;
    }

    fileSystem.setRoot(home, std::move(homeFolder));
    noteLogin(account.getName(), home);
    FtpMetrics::login(listenerName(), true);
    {
        // The home's names are counted as the disk holds them.
        win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
        applyPolicy(account, firstSession);
    }
    // The session's records count towards its account from now on.
    std::shared_ptr<RecordBound::Scope> scope = RecordBound::global().ofAccount(account.getName());
    if (scope != accountScope) {
        if (accountScope != nullptr) leaveScope(*accountScope);
        scope->join();
        accountScope = std::move(scope);
    }
    loggedIn = true;
    everLoggedIn = true;
    std::string shownUser = userName;
    if (anonymous) {
        // An anonymous client is known by the address it typed as password.
        shownUser = userName + "|" + typed;
        EnterCriticalSection(&dataLock);
        user = shownUser;
        LeaveCriticalSection(&dataLock);
        dataAccountList.resetFailCount(anonymousUserName);
    } else {
        dataAccountList.resetFailCount(userName);
    }

    orva3::type::PairList values;
    values.add("USER", shownUser);
    values.add("DIR", homeText.empty() ? std::string("/") : homeText);
    writeLog(2000005, values, "ThreadOrvaFtpServer::responsePass", __LINE__);

    std::string loginDir = account.getLoginDir();
    if (!loginDir.empty()) {
        loginDir = UtilityString::replaceAll(loginDir, USER_PLACEHOLDER, account.getName());
        // A client path, so in the session's encoding.
        std::string sessionLoginDir = loginDir;
        if (isUtf8Names() && !win32::cp932::toUtf8(loginDir, sessionLoginDir)) sessionLoginDir.clear();
        const bool entered = !sessionLoginDir.empty() && fileSystem.changeDirectory(sessionLoginDir);
        orva3::type::PairList dirValues;
        dirValues.add("USER", shownUser);
        dirValues.add("PATH", loginDir);
        if (!entered) {
            dirValues.add("IPADDRESS", getIpAddress());
            dirValues.add("PORT", number(getPort()));
        }
        writeLog(entered ? 2000022 : 3000003, dirValues, "ThreadOrvaFtpServer::responsePass",
                 __LINE__);
    }
    return sendCodeText(DefineFtp::CODE_230, DefineFtp::getResponseMessage(DefineFtp::CODE_230));
}
