/*
 * Starts the simulator and blocks in the constructor, turning each "listening" line into a
 * SimStation until "ready" arrives. First then searches that list, which no longer changes once
 * construction is done.
 */
#include "sim_process.h"

#include <sstream>
#include <stdexcept>

namespace talvex::tools {

SimProcess::SimProcess(const std::vector<std::string>& args, ChildProcess::StderrTo stderrTo)
    : process_(TALVEX_SIM_PATH, args, stderrTo)
{
    // The ten seconds apply to each line, not to the whole start.
    while (std::optional<std::string> line = process_.ReadLine(std::chrono::seconds(10))) {
        if (*line == "ready") {
            return;
        }
        std::istringstream fields(*line);
        std::string word;
        SimStation station;
        fields >> word >> station.number >> station.medium;
        if (word != "listening") {
            continue;
        }
        if (station.medium == "tcp") {
            fields >> station.host >> station.port;
        } else {
            // Without a link word on the line, link stays empty.
            fields >> station.slave >> station.link;
        }
        stations_.push_back(station);
    }
    throw std::runtime_error("talvex-sim did not get ready: " + process_.Stderr());
}

const SimStation& SimProcess::First(const std::string& medium) const
{
    for (const SimStation& station : stations_) {
        if (station.medium == medium) {
            return station;
        }
    }
    throw std::runtime_error("no " + medium + " controller");
}

}  // namespace talvex::tools
