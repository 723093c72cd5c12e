/*
 * Keeps one atomic counter per kind, indexed by the enum's value.
 */
#include "RecordChanges.h"

#include <atomic>

namespace RecordChanges {

namespace {

// One slot for each Kind: a fifth kind needs a fifth slot.
std::atomic<unsigned long long> counts[4];

std::atomic<unsigned long long>& of(Kind kind)
{
    return counts[static_cast<int>(kind)];
}

}  // namespace

void note(Kind kind)
{
    ++of(kind);
}

unsigned long long count(Kind kind)
{
    return of(kind).load();
}

}  // namespace RecordChanges
