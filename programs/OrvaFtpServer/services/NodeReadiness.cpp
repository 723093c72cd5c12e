/*
 * Combines the drain flag, the store's schema state and StoreFollower's dropped accounts into one
 * answer on whether new sessions are taken, with the text to refuse them.
 */
#include "NodeReadiness.h"

#include <atomic>
#include <mutex>

#include "StoreFollower.h"
#include "orva3/define/DefineFtp.h"

namespace {

std::atomic<bool> draining{false};
std::atomic<bool> storeUnfit{false};
std::mutex unfitLock;
std::string unfitReason;

}  // namespace

namespace NodeReadiness {

void startDraining()
{
    draining = true;
}

bool isDraining()
{
    return draining.load();
}

bool canServe()
{
    return !draining.load() && !storeUnfit.load() && !StoreFollower::hasDroppedAccounts();
}

std::string reason()
{
    // Draining is tested first, so it is the reason given when several hold.
    if (draining.load()) return "this server is stopping";
    if (storeUnfit.load()) {
        std::lock_guard<std::mutex> guard(unfitLock);
        return unfitReason;
    }
    if (StoreFollower::hasDroppedAccounts())
        return "the store has been out of reach for longer than store-cache-age allows";
    return {};
}

std::string refusalText()
{
    const std::string why = reason();
    const std::string usual = orva3::define::DefineFtp::getResponseMessage(orva3::define::DefineFtp::CODE_421);
    // The state may clear between the caller's check and this call; the usual text then stands
    // alone.
    return why.empty() ? usual : usual + " Not ready: " + why;
}

void setStoreUnfit(const std::string& why)
{
    {
        std::lock_guard<std::mutex> guard(unfitLock);
        unfitReason = why;
    }
    // Set after the text, so a reader that sees the flag raised finds its reason already written.
    storeUnfit = !why.empty();
}

}  // namespace NodeReadiness
