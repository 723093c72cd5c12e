/*
 * Runs one GET on its own thread and hands its bytes to take() through a ring buffer: the held_
 * bytes from head_ on, wrapping at the end. put() waits while the ring is full and take() while it
 * is empty, both on changed_ under lock_. run() stores the answer together with ended_, and take()
 * reports that outcome only once the buffered bytes are used up. stop() sets stopping_, which ends
 * the GET through put() or the stopped callback, then joins the thread.
 */
#include "orva3/objectstore/ObjectStream.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

namespace orva3::objectstore {

ObjectStream::ObjectStream(S3Client& client, std::size_t capacity)
    : ObjectStream(
          [&client](const std::string& key, std::int64_t offset, std::int64_t end, const S3Client::Sink& sink,
                    const std::function<bool()>& stopped,
                    const std::string& ifMatch) { return client.getStream(key, offset, end, sink, stopped, ifMatch); },
          capacity)
{
}

ObjectStream::ObjectStream(Get get, std::size_t capacity)
    : get_(std::move(get)), capacity_(std::max<std::size_t>(capacity, 1))
{
}

ObjectStream::~ObjectStream()
{
    stop();
}

bool ObjectStream::start(const std::string& key, std::int64_t offset, std::int64_t end, const std::string& ifMatch)
{
    // Joining an earlier thread first lets the fields below be reset without lock_; assigning to a
    // std::thread that is still joinable would also terminate the process.
    stop();
    // The buffer is taken when the first GET begins: an object opened and
    // never read costs nothing.
    ring_.resize(capacity_);
    head_ = 0;
    held_ = 0;
    stopping_ = false;
    ended_ = false;
    answer_ = S3Client::Answer();
    position_ = offset;
    gave_ = false;
    try {
        thread_ = std::thread(&ObjectStream::run, this, key, offset, end, ifMatch);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void ObjectStream::run(std::string key, std::int64_t offset, std::int64_t end, std::string ifMatch)
{
    // Named so that a process's threads show which are an object's GET.
    pthread_setname_np(pthread_self(), THREAD_NAME);
    S3Client::Answer answer = get_(
        key, offset, end, [this](const char* bytes, std::size_t length) { return put(bytes, length); },
        [this] {
            std::lock_guard<std::mutex> held(lock_);
            return stopping_;
        },
        ifMatch);
    std::lock_guard<std::mutex> held(lock_);
    answer_ = std::move(answer);
    ended_ = true;
    changed_.notify_all();
}

bool ObjectStream::put(const char* bytes, std::size_t length)
{
    std::unique_lock<std::mutex> held(lock_);
    while (length > 0) {
        // Stopping has to end this wait too, or a full buffer that nobody reads would hold stop()
        // in its join.
        changed_.wait(held, [this] { return stopping_ || held_ < ring_.size(); });
        if (stopping_) return false;
        // Into the free space after the held bytes, in at most two pieces
        // where it wraps round the buffer's end.
        const std::size_t tail = (head_ + held_) % ring_.size();
        // With a ring of 8, head_ 6 and held_ 1, tail is 7: of 5 bytes, one goes to index 7 and
        // the next round puts four at index 0.
        const std::size_t count = std::min({length, ring_.size() - held_, ring_.size() - tail});
        std::memcpy(ring_.data() + tail, bytes, count);
        held_ += count;
        bytes += count;
        length -= count;
        changed_.notify_all();
    }
    return true;
}

int ObjectStream::take(char* buffer, int length)
{
    // A finished GET's thread stays joinable until stop(), so its last bytes and its answer can
    // still be taken.
    if (!running() || length <= 0) return 0;
    std::unique_lock<std::mutex> held(lock_);
    changed_.wait(held, [this] { return held_ > 0 || ended_; });
    if (held_ == 0) {
        // Ended: well only when its answer was a success and it was not cut.
        if (answer_.ok()) return 0;
        // Copied rather than moved, so a further take() finds the same answer and gives -1 again.
        failure_ = answer_;
        return -1;
    }
    std::size_t done = 0;
    const std::size_t want = static_cast<std::size_t>(length);
    while (done < want && held_ > 0) {
        const std::size_t count = std::min({want - done, held_, ring_.size() - head_});
        std::memcpy(buffer + done, ring_.data() + head_, count);
        head_ = (head_ + count) % ring_.size();
        held_ -= count;
        done += count;
    }
    changed_.notify_all();
    position_ += static_cast<std::int64_t>(done);
    gave_ = true;
    return static_cast<int>(done);
}

void ObjectStream::stop()
{
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> held(lock_);
        stopping_ = true;
        changed_.notify_all();
    }
    // Joined with lock_ released, since put() and run() need it to finish.
    thread_.join();
    held_ = 0;
}

}  // namespace orva3::objectstore
