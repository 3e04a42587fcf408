#include "ctl/session.h"

#include <Talvex.h>

#include "common/number_text.h"
#include "ctl/frame_trace.h"
#include "ctl/system.h"

namespace talvex::ctl {

void Session::AddOptions(CLI::App& app)
{
    auto* link = app.add_option_group("Link", "How to reach the controller (one of them)");
    link->add_option("--net", net_, "TCP to the controller's network module")
        ->type_name("HOST:PORT");
    com_ = link->add_option("--com", target_.port,
                            "Serial port number: COM N, /dev/ttyS(N-1) on Linux")
               ->transform(tools::NumberText(255, 1))
               ->type_name("N");
    link->add_option("--device", target_.device, "Serial device by path, e.g. /dev/ttyUSB0")
        ->type_name("PATH");
    link->add_flag("--auto", auto_, "Try COM1 to COM10 and take the first that answers");
    link->require_option(1);
    app.add_option("--addr", address_, "Controller address sent with the commands")
        ->transform(tools::NumberText(255))
        ->type_name("A")
        ->capture_default_str();
    app.add_flag("--json", json_, "Print JSON for scripts");
    app.add_flag("-v,--trace", trace_,
                 "Show every frame sent and received on stderr: time, direction, hex, the "
                 "command's name and whether its CRC checks");
}

void Session::ResolveTarget()
{
    if (!net_.empty()) {
        const std::size_t colon = net_.rfind(':');
        const auto port = colon == std::string::npos
                              ? std::nullopt
                              : tools::ParseNumber(net_.substr(colon + 1), 65535);
        if (colon == 0 || !port) {
            throw CLI::ValidationError("--net", "expected HOST:PORT, got " + net_);
        }
        target_ = {LinkTarget::Kind::kNet, net_.substr(0, colon), static_cast<int>(*port), {}};
    } else if (com_->count() > 0) {
        target_.kind = LinkTarget::Kind::kCom;
    } else if (auto_) {
        target_.kind = LinkTarget::Kind::kAuto;
    } else {
        target_.kind = LinkTarget::Kind::kDevice;
    }
}

int Session::Run(const std::string& name, const Command& command)
{
    ResolveTarget();
    if (trace_) {
        StartTrace();
    }
    Connection connection;
    const bool progress = !json_ && StderrIsTerminal();
    result = connection.Open(target_, static_cast<unsigned char>(address_), progress);
    if (result != RESULT_OK) {
        // A detail that says what could not be opened stands alone; after
        // --auto it tells only of the last port tried.
        const bool standsAlone =
            LastErrorDetail().starts_with("cannot ") && target_.kind != LinkTarget::Kind::kAuto;
        PrintFailure(json_, standsAlone ? "" : "cannot open " + connection.Name(), result);
        return result;
    }
    Report report(json_);
    std::string step = name;
    result = command(connection, report, step);
    if (result == RESULT_OK) {
        report.PrintBlock();
    } else {
        PrintFailure(json_, step, result);
    }
    return result;
}

}  // namespace talvex::ctl
