#include "orva3/session/UploadLoop.h"

#include <algorithm>
#include <climits>

namespace orva3::session {

namespace {

// A stop for want of room: the quota's, or the site's store's that could
// not be asked for it.
UploadLoop::Step limited(std::int64_t written, bool unreached)
{
    UploadLoop::Step step;
    step.written = written;
    if (unreached) {
        step.stop = UploadLoop::Stop::UNAVAILABLE;
        step.fault = storage::Fault::UNAVAILABLE;
        return step;
    }
    step.stop = UploadLoop::Stop::LIMIT;
    step.fault = storage::Fault::LIMIT;
    step.error = UploadLoop::LIMIT_ERROR;
    return step;
}

}  // namespace

UploadLoop::UploadLoop(storage::FileWriter& writer, SessionFiles::Upload* upload, std::int64_t byteLimit)
    : writer_(writer), upload_(upload), byteLimit_(byteLimit)
{
}

QuotaReservation* UploadLoop::reservation() const { return upload_ != nullptr ? upload_->reservation() : nullptr; }

UploadLoop::Step UploadLoop::writeAll(std::int64_t offset, const char* bytes, std::int64_t length)
{
    Step step;
    while (step.written < length) {
        // A writer takes at most an int's worth in one call.
        const int ask = static_cast<int>(std::min<std::int64_t>(length - step.written, INT_MAX));
        const int count = offset < 0 ? writer_.write(bytes + step.written, ask)
                                     : writer_.writeAt(offset + step.written, bytes + step.written, ask);
        if (count <= 0) {
            step.stop = Stop::FAILED;
            step.fault = writer_.fault();
            step.error = writer_.error();
            // A writer that fails without telling why still failed.
            if (step.fault == storage::Fault::NONE) step.fault = storage::Fault::FAILED;
            break;
        }
        step.written += count;
        stored_ += count;
    }
    return step;
}

UploadLoop::Step UploadLoop::write(const char* bytes, std::int64_t length)
{
    if (length <= 0) return {};
    // Past the byte limit only the part that fits is stored.
    std::int64_t fits = length;
    if (byteLimit_ >= 0 && stored_ + fits > byteLimit_) fits = std::max<std::int64_t>(byteLimit_ - stored_, 0);
    // The quota's room for the block before a byte of it is written.
    QuotaReservation* room = reservation();
    bool unreached = false;
    if (room != nullptr && fits > 0) {
        fits = room->take(fits);
        unreached = room->unreached();
    }
    Step step = writeAll(-1, bytes, fits);
    if (step.ok() && fits < length) return limited(step.written, unreached);
    return step;
}

UploadLoop::Step UploadLoop::reserveWhole(std::int64_t grows)
{
    if (grows <= 0) return {};
    QuotaReservation* room = reservation();
    if (room != nullptr && !room->takeWhole(grows)) return limited(0, room->unreached());
    return {};
}

UploadLoop::Step UploadLoop::writeWhole(std::int64_t offset, const char* bytes, std::int64_t length)
{
    if (length <= 0) return {};
    return writeAll(offset, bytes, length);
}

UploadLoop::Step UploadLoop::finish(storage::FileWriter& writer, bool endedWell)
{
    Step step;
    if (endedWell && !writer.finish()) {
        step.stop = Stop::FAILED;
        step.fault = writer.fault();
        step.error = writer.error();
    }
    return step;
}

void UploadLoop::settle(SessionFiles::Upload* upload)
{
    if (upload != nullptr) upload->finish();
}

}  // namespace orva3::session
