#pragma once
// An object's bytes from an offset on, by one GET running on a thread of its
// own, handed to the reads of the session's thread through a bounded buffer.
// The store's connection and the client's pipe both keep moving: a reader
// that waited for each window's GET left the client's pipe idle while the
// window came, and the store's while the window was sent.
//
// Threads: owned by one thread (the session's), which calls every function.
// The GET's thread only puts bytes into the buffer (waiting while it is
// full) and its answer at its end; both are under lock_. stop() and the
// destructor end the GET from within libcurl's callbacks (at least once a
// second while it waits on the store) and join its thread: none is left
// behind. The client is the owner's, left alone by it while a GET runs.
//
// Any store's streamed GET will do (Get): an S3 client's, or another
// store's client answering as S3Client does.
#include <condition_variable>
#include <functional>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "orva3/objectstore/S3Client.h"

namespace orva3::objectstore {

class ObjectStream {
public:
    // The GET's thread as the system lists it (/proc/PID/task/TID/comm).
    static constexpr const char* THREAD_NAME = "object stream";

    // A GET of bytes [offset, end) of key handed piece by piece to the
    // sink, ended when stopped says so: S3Client::getStream's form.
    using Get = std::function<S3Client::Answer(const std::string& key, std::int64_t offset, std::int64_t end,
                                               const S3Client::Sink& sink, const std::function<bool()>& stopped,
                                               const std::string& ifMatch)>;
    // capacity: the most bytes held ahead of the reads.
    ObjectStream(S3Client& client, std::size_t capacity);
    ObjectStream(Get get, std::size_t capacity);
    ~ObjectStream();
    ObjectStream(const ObjectStream&) = delete;
    ObjectStream& operator=(const ObjectStream&) = delete;

    // The GET of bytes [offset, end) of key begun (one running is stopped
    // first), of the version ifMatch names when it names one. False when no
    // thread could be had.
    bool start(const std::string& key, std::int64_t offset, std::int64_t end,
               const std::string& ifMatch = std::string());
    // A GET was started and not stopped since.
    bool running() const { return thread_.joinable(); }
    // The offset of the next byte take() gives.
    std::int64_t position() const { return position_; }
    // Whether take() gave any bytes since start().
    bool gave() const { return gave_; }
    // Up to length bytes, waiting for the first: the count; 0 when the GET
    // has ended having given all it got (the object shorter than asked, or
    // all of it); -1 when the store refused or the connection broke
    // (failure() says how).
    int take(char* buffer, int length);
    const S3Client::Answer& failure() const { return failure_; }
    // The GET ended and its thread joined; what it held is dropped.
    void stop();

private:
    void run(std::string key, std::int64_t offset, std::int64_t end, std::string ifMatch);
    // From the GET's thread: false when the stream is being stopped.
    bool put(const char* bytes, std::size_t length);

    Get get_;
    std::size_t capacity_;
    std::vector<char> ring_;
    std::size_t head_ = 0;
    std::size_t held_ = 0;
    bool stopping_ = false;
    bool ended_ = false;
    S3Client::Answer answer_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::thread thread_;
    // The session's own: where it reads, and the last failure it saw.
    std::int64_t position_ = 0;
    bool gave_ = false;
    S3Client::Answer failure_;
};

}  // namespace orva3::objectstore
