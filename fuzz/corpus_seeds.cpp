// Writes the seed corpora of the fuzz targets from the frames of the
// integration suite's command table: each reply as the answer to every
// export that sends its command, on both media; the identity replies as the
// answer to every open's probe; each request as host bytes for the
// simulator. Usage: talvex_corpus_seeds DIRECTORY
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chunked_input.h"
#include "export_cases.h"
#include "reply_calls.h"

namespace {

namespace fs = std::filesystem;
using talvex::fuzz::Encode;

constexpr std::uint8_t kSerialAndNet[] = {0x00, 0x40};
constexpr int kOpens = 4;
constexpr std::uint8_t kIdentity = 'G';

class Corpus {
public:
    Corpus(const fs::path& root, const char* target) : directory_(root / target)
    {
        fs::create_directories(directory_);
    }

    void Add(const std::vector<std::uint8_t>& input)
    {
        std::ofstream file(directory_ / ("seed-" + std::to_string(count_++)), std::ios::binary);
        file.write(reinterpret_cast<const char*>(input.data()),
                   static_cast<std::streamsize>(input.size()));
    }

private:
    fs::path directory_;
    int count_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    Corpus reply(root, "reply");
    Corpus probe(root, "probe");
    Corpus activeData(root, "active_data");
    Corpus simFrame(root, "sim_frame");
    const auto& calls = talvex::fuzz::ReplyCalls();
    for (const talvex::test::ExportCase& row : talvex::test::ExportCases()) {
        simFrame.Add(Encode(0, row.request));
        if (row.reply.empty() || row.request.size() < 3) {
            continue;
        }
        const std::uint8_t command = row.request[2];
        for (const std::uint8_t medium : kSerialAndNet) {
            activeData.Add(Encode(medium, row.reply));
            for (std::size_t index = 0; index < calls.size(); ++index) {
                if (talvex::fuzz::CommandOf(*calls[index]) == command) {
                    reply.Add(Encode(static_cast<std::uint8_t>(medium | index), row.reply));
                }
            }
        }
        for (int open = 0; command == kIdentity && open < kOpens; ++open) {
            probe.Add(Encode(static_cast<std::uint8_t>(open), row.reply));
        }
    }
    return 0;
}
