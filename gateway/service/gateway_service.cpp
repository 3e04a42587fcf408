/*
 * Ties the store, one worker per enabled portal and the forwarder to a single event loop. Workers
 * commit on their own threads and post each committed event to the loop, where the forwarder and
 * the listeners get it; signals arrive there through a descriptor, so reloads, pruning and
 * forwarding share one thread. A reload compares the old and new portal lists and restarts just
 * those that differ. BlockSignals must run before any thread starts, and workers are joined before
 * the store goes away.
 */
#include "service/gateway_service.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "forward/json_lines_output.h"
#include "log/log.h"

namespace talvex::gateway {

namespace {

constexpr std::chrono::milliseconds kPrunePeriod{60000};

sigset_t HandledSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

std::string Endpoint(const PortalConfig& portal)
{
    return portal.device.empty() ? portal.host + ":" + std::to_string(portal.port) : portal.device;
}

}  // namespace

// New threads inherit this mask. A thread with SIGTERM unblocked could take it with the default
// action and end the process, instead of leaving it pending for the signalfd. With SIGPIPE
// ignored, writing to a closed peer fails with EPIPE.
void BlockSignals()
{
    const sigset_t signals = HandledSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

GatewayService::GatewayService(std::shared_ptr<const Config> config) : config_(std::move(config))
{
    store_ = std::make_unique<SqliteStore>(config_->store);
    origin_ = {config_->site, store_->StoreId()};
    DescribePortalMetrics(metrics_);
    metrics_.DescribeGauge("talvexd_store_full", "1 while the store refuses portal messages");
    forwarder_ = std::make_unique<Forwarder>(loop_, *store_, registry_, metrics_, origin_);
    for (const JsonLinesConfig& output : config_->jsonLines) {
        forwarder_->AddOutput(std::make_unique<JsonLinesOutput>(output));
    }
}

GatewayService::~GatewayService()
{
    // The ids are copied because StopPortals erases from the map. The joins precede the members'
    // destruction, as a worker holds plain pointers to the store, registry and metrics until it
    // ends.
    std::vector<std::string> ids;
    for (const auto& [id, supervisor] : supervisors_) {
        ids.push_back(id);
    }
    StopPortals(ids);
    for (std::thread& thread : stopping_) {
        thread.join();
    }
    if (signalFd_ >= 0) {
        close(signalFd_);
    }
}

void GatewayService::WatchSignals()
{
    const sigset_t signals = HandledSignals();
    signalFd_ = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd_ < 0) {
        throw std::runtime_error(std::string("signalfd: ") + std::strerror(errno));
    }
    loop_.Watch(signalFd_, POLLIN, [this](short) {
        signalfd_siginfo info{};
        // The descriptor is non-blocking, so this ends once no signal is pending. Repeats of a
        // pending signal merge: several quick SIGHUPs may bring one reload.
        while (read(signalFd_, &info, sizeof info) == sizeof info) {
            if (info.ssi_signo == SIGHUP) {
                Reload();
            } else {
                LogLine("stopping");
                loop_.Stop();
            }
        }
    });
}

void GatewayService::StartPortal(const PortalConfig& portal)
{
    PortalState state;
    state.id = portal.id;
    state.endpoint = Endpoint(portal);
    state.since = NowMillis();
    state.link = portal.enabled ? LinkState::kConnecting : LinkState::kDisabled;
    auto inbox = std::make_shared<CommandInbox>();
    registry_.Add(state, inbox);
    // A disabled portal stays listed in the registry, with a closed inbox and no worker.
    if (!portal.enabled) {
        inbox->Close();
        return;
    }
    // The callback runs on the worker's thread, so it just posts, with its own copy of the event
    // for when the loop gets to it.
    SupervisorContext context{store_.get(), &registry_, &metrics_,
                              [this](const StoredEvent& stored) {
                                  loop_.Post([this, stored] {
                                      forwarder_->Committed(stored);
                                      for (const auto& listener : committedListeners_) {
                                          listener(stored.event.portal);
                                      }
                                  });
                              }};
    supervisors_[portal.id] =
        std::make_unique<Supervisor>(portal, TimingOf(*config_), std::move(context), inbox);
}

void GatewayService::StopPortals(const std::vector<std::string>& ids)
{
    std::vector<std::unique_ptr<Supervisor>> leaving;
    for (const std::string& id : ids) {
        const auto found = supervisors_.find(id);
        if (found != supervisors_.end()) {
            // Each worker is asked to stop before any is waited for, so they wind down side by
            // side. A disabled portal has no worker here and just leaves the registry.
            found->second->RequestStop();
            leaving.push_back(std::move(found->second));
            supervisors_.erase(found);
        }
        registry_.Remove(id);
    }
    if (leaving.empty()) {
        return;
    }
    // A worker ends after its current call, which may take its time limit:
    // the loop does not wait for that.
    stopping_.emplace_back([leaving = std::move(leaving)]() mutable { leaving.clear(); });
}

void GatewayService::Reload()
{
    if (config_->sourcePath.empty() || config_->sourcePath.front() == '(') {
        LogLine("reload: running on embedded defaults, nothing to read");
        return;
    }
    ConfigResult loaded = LoadConfig(config_->sourcePath);
    if (!loaded.config) {
        for (const std::string& error : loaded.errors) {
            LogLine("reload refused: " + error);
        }
        LogLine("reload refused: the running configuration stays");
        return;
    }
    const Config& next = *loaded.config;
    std::map<std::string, const PortalConfig*> wanted;
    for (const PortalConfig& portal : next.portals) {
        wanted[portal.id] = &portal;
    }
    // A changed portal goes into both lists. With A and B running and a file holding A, an edited
    // B and a new C, leaving is B, arriving is B and C, and the log says 2 started, 1 stopped.
    std::vector<std::string> leaving;
    std::vector<const PortalConfig*> arriving;
    for (const PortalConfig& portal : config_->portals) {
        const auto found = wanted.find(portal.id);
        if (found == wanted.end() || !(*found->second == portal)) {
            leaving.push_back(portal.id);
        }
    }
    for (const PortalConfig& portal : next.portals) {
        const auto old = std::find_if(config_->portals.begin(), config_->portals.end(),
                                      [&](const PortalConfig& p) { return p.id == portal.id; });
        if (old == config_->portals.end() || !(*old == portal)) {
            arriving.push_back(&portal);
        }
    }
    if (next.store.path != config_->store.path || next.site != config_->site) {
        LogLine("reload: the store path and the site take effect at the next start");
    }
    store_->SetMaxBytes(next.store.maxBytes);
    StopPortals(leaving);
    // Swapped before the starts because StartPortal takes the timing from config_, which also
    // keeps alive the portals that arriving points to.
    config_ = loaded.config;
    for (const PortalConfig* portal : arriving) {
        StartPortal(*portal);
    }
    LogLine("reloaded: " + std::to_string(arriving.size()) + " portals started, " +
            std::to_string(leaving.size()) + " stopped, " +
            std::to_string(config_->portals.size()) + " configured");
}

void GatewayService::Run()
{
    WatchSignals();
    for (const PortalConfig& portal : config_->portals) {
        StartPortal(portal);
    }
    loop_.AddTimer(kPrunePeriod, kPrunePeriod, [this] {
        // config_ is read at each tick, so a reloaded retention applies from the next prune.
        forwarder_->Prune(config_->retention);
        metrics_.Set("talvexd_store_full", {}, store_->Full() ? 1 : 0);
    });
    loop_.Post([this] { forwarder_->PumpAll(); });
    LogLine("running: site " + config_->site + ", gateway " + config_->gateway + ", " +
            std::to_string(config_->portals.size()) + " portals, store " + config_->store.path);
    loop_.Run();
}

}  // namespace talvex::gateway
