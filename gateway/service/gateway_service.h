// The running gateway: the store, the portals' workers, the forwarder and
// its outputs, all on one event loop; reloads its configuration on SIGHUP
// and stops on SIGTERM or SIGINT.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "forward/forwarder.h"
#include "loop/event_loop.h"
#include "metrics/registry.h"
#include "portal/portal_registry.h"
#include "portal/supervisor.h"
#include "store/sqlite_store.h"

namespace talvex::gateway {

class GatewayService {
public:
    // Opens the store and the outputs; throws std::runtime_error.
    explicit GatewayService(std::shared_ptr<const Config> config);
    GatewayService(const GatewayService&) = delete;
    GatewayService& operator=(const GatewayService&) = delete;
    ~GatewayService();

    // Starts the workers, then runs the loop until a stop signal or Stop().
    // Signals must be blocked in every thread (BlockSignals) before.
    void Run();
    void Stop() { loop_.Stop(); }

    // Reads the configuration file again and applies it: portals added,
    // removed or changed; the others run on untouched. A file with errors
    // changes nothing. On the loop's thread.
    void Reload();

    EventLoop& Loop() { return loop_; }
    SqliteStore& EventStore() { return *store_; }
    PortalRegistry& Portals() { return registry_; }
    MetricsRegistry& Metrics() { return metrics_; }
    Forwarder& Forwarding() { return *forwarder_; }
    std::shared_ptr<const Config> CurrentConfig() const { return config_; }

    // Called on the loop's thread whenever a portal's events were committed
    // (live streams wake on it). Set before Run.
    void OnCommitted(std::function<void(const std::string& portal)> listener)
    {
        committedListeners_.push_back(std::move(listener));
    }
    const EventOrigin& Origin() const { return origin_; }

private:
    void StartPortal(const PortalConfig& portal);
    void StopPortals(const std::vector<std::string>& ids);
    void WatchSignals();

    std::shared_ptr<const Config> config_;
    EventLoop loop_;
    MetricsRegistry metrics_;
    PortalRegistry registry_;
    std::unique_ptr<SqliteStore> store_;
    EventOrigin origin_;
    std::unique_ptr<Forwarder> forwarder_;
    std::map<std::string, std::unique_ptr<Supervisor>> supervisors_;
    std::vector<std::thread> stopping_;  // workers being stopped off the loop
    std::vector<std::function<void(const std::string&)>> committedListeners_;
    int signalFd_ = -1;
};

// Blocks SIGHUP, SIGINT and SIGTERM (they arrive through the loop) and
// ignores SIGPIPE; call before any thread starts.
void BlockSignals();

}  // namespace talvex::gateway
