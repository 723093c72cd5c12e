#pragma once
// One request to a store run on a thread of its own while its owner goes on
// (a part of an upload sent while the next one fills). At most one at a time; the
// client it uses is the owner's, which the owner leaves alone from start
// until take (the thread's end, joined, hands the client back).
//
// Threads: owned by one thread (the session's); the request's own thread is
// always joined (take, or the destructor), never left behind or killed.
#include <atomic>
#include <functional>
#include <thread>

#include "orva3/objectstore/S3Client.h"

namespace orva3::objectstore {

class RequestBehind {
public:
    RequestBehind() = default;
    // Waits for a request still running (its answer is dropped).
    ~RequestBehind();
    RequestBehind(const RequestBehind&) = delete;
    RequestBehind& operator=(const RequestBehind&) = delete;

    // The request started; none may be running.
    void start(std::function<S3Client::Answer()> request);
    // A request was started and not yet taken.
    bool running() const { return started_; }
    // It has its answer (take then does not wait).
    bool answered() const { return answered_.load(std::memory_order_acquire); }
    // The answer, once the request has ended (waits for it).
    S3Client::Answer take();

private:
    std::function<S3Client::Answer()> request_;
    bool started_ = false;
    std::thread thread_;
    std::atomic<bool> answered_{false};
    S3Client::Answer answer_;
};

}  // namespace orva3::objectstore
