// talvex-sim: RFID security portal controllers for host programs to talk to.
#include "sim/sim_options.h"
#include "sim/simulator.h"

int main(int argc, char** argv)
{
    talvex::sim::SimOptions options;
    if (const std::optional<int> status = talvex::sim::ParseSimOptions(argc, argv, options)) {
        return *status;
    }
    talvex::sim::Simulator simulator(std::move(options));
    if (!simulator.Open()) {
        return 1;
    }
    return simulator.Run();
}
