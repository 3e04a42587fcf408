// The commands a portal takes from outside, shared by every front end (HTTP,
// MQTT, the console): each name, the export it runs, its arguments and their
// checks, and the values it reads back.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/arguments.h"
#include "commands/outcome.h"

namespace talvex::gateway {

// One library call on a portal's open link, run by that portal's worker.
using PortalCall = std::function<Outcome(int handle, std::uint8_t address)>;

struct CatalogueEntry {
    const char* name;
    // Whether it changes what the portal does or keeps; a read-only caller
    // may run only the others.
    bool changesPortal;
    // The call with its arguments checked; throws ArgumentError.
    PortalCall (*prepare)(Arguments& arguments);
};

std::span<const CatalogueEntry> CommandCatalogue();

// The command of that name, or nullptr.
const CatalogueEntry* FindCatalogueEntry(std::string_view name);

// Keys of a command body that belong to the request, not to the command.
inline constexpr const char* kRequestIdKey = "request_id";
inline constexpr const char* kExpiresKey = "expires";

// Checks `body` against the command's arguments and returns the call; throws
// ArgumentError with the reason when anything is wrong, so nothing is sent.
PortalCall PrepareCommand(const CatalogueEntry& entry, const nlohmann::json& body);

}  // namespace talvex::gateway
