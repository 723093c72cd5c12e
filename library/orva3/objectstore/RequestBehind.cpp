/*
 * Runs a request on a second thread, or within start() itself when no thread can be made, and
 * keeps the result in answer_ until take() moves it out.
 */
#include "orva3/objectstore/RequestBehind.h"

#include <system_error>
#include <utility>

namespace orva3::objectstore {

RequestBehind::~RequestBehind()
{
    if (thread_.joinable()) thread_.join();
}

void RequestBehind::start(std::function<S3Client::Answer()> request)
{
    request_ = std::move(request);
    started_ = true;
    answered_.store(false, std::memory_order_relaxed);
    try {
        thread_ = std::thread([this] {
            answer_ = request_();
            // The release pairs with the acquire in answered(): an owner that sees true also sees
            // answer_ fully written.
            answered_.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the request runs here, only slower.
        answer_ = request_();
        answered_.store(true, std::memory_order_release);
    }
}

S3Client::Answer RequestBehind::take()
{
    // There is nothing to join when start() ran the request itself.
    if (thread_.joinable()) thread_.join();
    started_ = false;
    answered_.store(false, std::memory_order_relaxed);
    request_ = nullptr;
    return std::move(answer_);
}

}  // namespace orva3::objectstore
