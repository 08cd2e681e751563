#pragma once

// The reference of the network benchmarks: a plain socket pair over loopback, measured
// with the same clock as the benchmark beside it.
#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

// A plain socket pair over loopback: a server thread answers every byte it reads with
// `size` bytes.
class BareTransfer
{
public:
    static constexpr int kTimeoutSeconds = 10;

    bool start(qint64 size)
    {
        mData.assign(size_t(size), 'x');
        mBuffer.resize(256 * 1024);
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0
            || ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return false;
        mServer = std::thread([this, listener] {
            const int peer = ::accept(listener, nullptr, nullptr);
            ::close(listener);
            char request;
            while (peer >= 0 && ::recv(peer, &request, 1, 0) == 1) {
                size_t sent = 0;
                while (sent < mData.size()) {
                    const ssize_t n = ::send(peer, mData.data() + sent, mData.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    sent += size_t(n);
                }
            }
            if (peer >= 0)
                ::close(peer);
        });
        mClient = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(mClient, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        timeval timeout = {kTimeoutSeconds, 0}; // a stuck transfer ends the run instead of hanging it
        ::setsockopt(mClient, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        return ::connect(mClient, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0;
    }

    ~BareTransfer()
    {
        if (mClient >= 0)
            ::close(mClient);
        if (mServer.joinable())
            mServer.join();
    }

    // Milliseconds for one request byte and the whole answer; -1 on a failure.
    double transfer()
    {
        const auto start = std::chrono::steady_clock::now();
        const char request = 'g';
        if (::send(mClient, &request, 1, MSG_NOSIGNAL) != 1)
            return -1;
        size_t got = 0;
        while (got < mData.size()) {
            const ssize_t n = ::recv(mClient, mBuffer.data(), mBuffer.size(), 0);
            if (n <= 0)
                return -1;
            got += size_t(n);
        }
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

private:
    std::vector<char> mData;
    std::vector<char> mBuffer; // receives the answer; made once, outside the timed transfer
    std::thread mServer;
    int mClient = -1;
};

