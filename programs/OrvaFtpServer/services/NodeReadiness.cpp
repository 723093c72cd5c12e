#include "NodeReadiness.h"

#include <atomic>

#include "StoreFollower.h"

namespace {

std::atomic<bool> draining{false};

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
    return !draining.load() && !StoreFollower::hasDroppedAccounts();
}

}  // namespace NodeReadiness
