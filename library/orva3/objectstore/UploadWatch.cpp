/*
 * Keeps the process's one watch in an atomic pointer, so threads can set and read it without a
 * lock.
 */
#include "orva3/objectstore/UploadWatch.h"

#include <atomic>

namespace orva3::objectstore {

namespace {

std::atomic<UploadWatch*> processWatch{nullptr};

}  // namespace

void UploadWatch::set(UploadWatch* watch)
{
    processWatch.store(watch);
}

UploadWatch* UploadWatch::get()
{
    return processWatch.load();
}

}  // namespace orva3::objectstore
