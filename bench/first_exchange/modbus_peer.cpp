/*
 * Runs a small libmodbus server on a background thread. The constructor opens the listening
 * socket, learns its port and only then starts the thread; the thread accepts one connection at a
 * time and answers it until a receive or reply fails. The destructor sets the stop flag, joins the
 * thread and closes the socket, in that order, so the thread never polls a closed descriptor.
 */
#include "modbus_peer.h"

#include <modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace talvex::bench {
namespace {

constexpr int kPollMs = 50;

}  // namespace

ModbusPeer::ModbusPeer()
{
    modbus_t* context = modbus_new_tcp("127.0.0.1", 0);
    listener_ = context != nullptr ? modbus_tcp_listen(context, 4) : -1;
    if (context != nullptr) {
        // The listening socket outlives this context: modbus_tcp_listen hands it back as a plain
        // descriptor, which the destructor closes.
        modbus_free(context);
    }
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // NOLINTNEXTLINE(*-reinterpret-cast): the sockets API takes the generic address type.
    if (listener_ >= 0 &&
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
}

ModbusPeer::~ModbusPeer()
{
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (listener_ >= 0) {
        close(listener_);
    }
}

void ModbusPeer::Serve()
{
    modbus_t* context = modbus_new_tcp("127.0.0.1", port_);
    modbus_mapping_t* map = modbus_mapping_new(0, 0, 16, 0);
    std::uint8_t request[MODBUS_TCP_MAX_ADU_LENGTH];
    while (!stop_ && context != nullptr && map != nullptr) {
        pollfd entry{listener_, POLLIN, 0};
        if (poll(&entry, 1, kPollMs) != 1) {
            continue;
        }
        // modbus_tcp_accept takes a pointer, so it gets a copy and listener_ cannot change.
        int listener = listener_;
        const int connection = modbus_tcp_accept(context, &listener);
        for (int length = 0; connection >= 0 && !stop_;) {
            length = modbus_receive(context, request);
            if (length < 0 || modbus_reply(context, request, length, map) < 0) {
                break;
            }
        }
        if (connection >= 0) {
            close(connection);
        }
    }
    if (map != nullptr) {
        modbus_mapping_free(map);
    }
    if (context != nullptr) {
        modbus_free(context);
    }
}

}  // namespace talvex::bench
