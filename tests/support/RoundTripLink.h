// A TCP forwarder on 127.0.0.1 between the Firebird client library and a
// loopback server, for tests and benchmarks that must know how often the
// client waits for the server, and how a slow network changes that.
//
// It listens on a free port; every connection accepted there gets a
// connection of its own to the server's port, and bytes go both ways
// unchanged. One thread serves the listener and every connection with
// non-blocking sockets, so the two directions never wait for each other.
//
// A round trip is counted when bytes come from the server after the client
// has sent some since the server last spoke: each turn of a connection from
// client-to-server traffic to server-to-client traffic, summed over all
// connections. The count is raised before those bytes are passed on, so once
// a client call has returned, the count includes it.
//
// SetDelay holds every chunk read, in either direction, for that long before
// it is passed on: a round trip costs at least twice the delay. Chunks leave
// in the order they came, also when the delay is changed while data is in
// flight.
#pragma once

#include <QString>

#include <chrono>
#include <memory>

class RoundTripLink {
public:
    // Starts forwarding to 127.0.0.1:serverPort.
    explicit RoundTripLink(int serverPort);
    // Closes every connection (the client then sees the server gone) and stops.
    ~RoundTripLink();

    RoundTripLink(const RoundTripLink&) = delete;
    RoundTripLink& operator=(const RoundTripLink&) = delete;

    int Port() const;
    // "127.0.0.1/<port>:" — prefix of a database name reached through the link.
    QString Prefix() const;

    // Round trips since the start or the last reset; thread-safe.
    long long RoundTrips() const;
    void ResetRoundTrips();
    // Connections accepted since the start.
    int Connections() const;

    // The one-way delay of every chunk, from now on; zero by default.
    void SetDelay(std::chrono::milliseconds oneWay);
    std::chrono::milliseconds Delay() const;
    // What one round trip costs at least: twice the delay.
    std::chrono::milliseconds RoundTripLatency() const { return 2 * Delay(); }

private:
    class TForwarder;
    std::unique_ptr<TForwarder> FForwarder;
};
