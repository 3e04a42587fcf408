// Reads a controller's identity, clock, configuration and statistics through
// a small C++ wrapper: the link closes itself, and a failed call throws with
// the library's own account of it, "GetClock: <why> (48, ERR_COMM)".
//
//   portal_report (--net HOST:PORT | --device PATH)

#include <Talvex.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

// "<call>: <why> (<code>, <NAME>)": why from GetLastErrorDetail, which must
// be asked before any other call, and the name from GetResultText.
std::string Failure(const std::string& call, int result)
{
    std::array<char, 256> detail{};
    GetLastErrorDetail(detail.data(), static_cast<int>(detail.size()));
    const std::string text = GetResultText(result);
    const std::size_t colon = text.find(": ");
    const std::string name = colon == std::string::npos ? text : text.substr(0, colon);
    // A controller status carries no detail: its meaning says it.
    const std::string why =
        detail[0] != '\0' || colon == std::string::npos ? detail.data() : text.substr(colon + 2);
    return call + ": " + why + " (" + std::to_string(result) + ", " + name + ")";
}

class CallFailed : public std::runtime_error {
public:
    CallFailed(const std::string& call, int result) : std::runtime_error(Failure(call, result)) {}
};

void Check(const char* call, int result)
{
    if (result != RESULT_OK) {
        throw CallFailed(call, result);
    }
}

// One open link. The controller address is in and out on every call: sent in
// the frame, then replaced by the address that answered.
class Link {
public:
    Link(const std::string& host, int port) : net_(true)
    {
        Check("OpenNetPort", OpenNetPort(port, host.c_str(), &address_, &handle_));
    }
    explicit Link(const std::string& device) : net_(false)
    {
        Check("OpenComPortByName", OpenComPortByName(device.c_str(), &address_, &handle_));
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    ~Link() { net_ ? CloseNetPort(handle_) : CloseSpecComPort(handle_); }

    unsigned char* Address() { return &address_; }
    int Handle() const { return handle_; }

private:
    bool net_;
    unsigned char address_ = 0;
    int handle_ = -1;
};

void Report(Link& link)
{
    unsigned char flags = 0;
    std::array<unsigned char, 3> info{};
    Check("GetControllerInfo",
          GetControllerInfo(link.Address(), &info[0], &info[1], &info[2], &flags, link.Handle()));
    std::printf("controller %u, information bytes %02X %02X %02X\n", *link.Address(), info[0],
                info[1], info[2]);

    // The reply's whole data field lands in the buffer; a controller sends 6 bytes.
    std::array<unsigned char, TALVEX_CLOCK_DATA_SIZE> clock{};
    Check("GetClock", GetClock(link.Address(), clock.data(), &flags, link.Handle()));
    std::printf("clock 20%02u-%02u-%02u %02u:%02u:%02u\n", clock[0], clock[1], clock[2], clock[3],
                clock[4], clock[5]);

    std::array<unsigned char, 7> config{};
    Check("GetControllerConfig",
          GetControllerConfig(link.Address(), &config[0], &config[1], &config[2], &config[3],
                              &config[4], &config[5], &config[6], &flags, link.Handle()));
    std::printf("configuration");
    for (unsigned char byte : config) {
        std::printf(" %u", byte);
    }
    std::printf("\n");

    std::array<StatRecord, 3> stats{};
    Check("StatisticalMsg",
          StatisticalMsg(link.Address(), &stats[0], &stats[1], &stats[2], &flags, link.Handle()));
    for (std::size_t i = 0; i < stats.size(); ++i) {
        std::printf("stat%zu value16=%u value8=%u\n", i + 1, stats[i].Value16, stats[i].Value8);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string usage = "usage: portal_report (--net HOST:PORT | --device PATH)\n";
    if (argc != 3) {
        std::fputs(usage.c_str(), stderr);
        return 2;
    }
    const std::string option = argv[1];
    const std::string target = argv[2];
    try {
        if (option == "--net" && target.rfind(':') != std::string::npos) {
            const auto colon = target.rfind(':');
            Link link(target.substr(0, colon), std::stoi(target.substr(colon + 1)));
            Report(link);
        } else if (option == "--device") {
            Link link(target);
            Report(link);
        } else {
            std::fputs(usage.c_str(), stderr);
            return 2;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "portal_report: %s\n", error.what());
        return 1;
    }
    return 0;
}
