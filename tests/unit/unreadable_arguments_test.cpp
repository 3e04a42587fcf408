// A call refused for its handle touches none of its arguments: every pointer
// points into a page that may be neither read nor written, and the call
// must return 55 without a fault.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "export_cases.h"
#include "fake_test.h"

namespace talvex::test {
namespace {

class NoAccessPage {
public:
    NoAccessPage()
        : size_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))),
          page_(mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))
    {
    }
    NoAccessPage(const NoAccessPage&) = delete;
    NoAccessPage& operator=(const NoAccessPage&) = delete;
    ~NoAccessPage()
    {
        if (page_ != MAP_FAILED) {
            munmap(page_, size_);
        }
    }
    void* Get() const { return page_ == MAP_FAILED ? nullptr : page_; }

private:
    std::size_t size_;
    void* page_;
};

class UnreadableArgumentTest : public FakeTest, public ::testing::WithParamInterface<ExportCall> {};

TEST_P(UnreadableArgumentTest, BadHandleAnswers55TouchingNoArgument)
{
    const NoAccessPage page;
    ASSERT_NE(page.Get(), nullptr);
    // Outside the table, below and above it, and a slot with no link.
    for (const int handle : {-1, 0, 1, 256}) {
        SCOPED_TRACE(::testing::Message() << "handle " << handle);
        OutParams outs;
        outs.PointEveryPointerAt(page.Get());
        EXPECT_EQ(GetParam().call(outs, handle), ERR_INVALID_HANDLE);
        EXPECT_TRUE(fake::Log().empty()) << "no platform call at all";
    }
}

INSTANTIATE_TEST_SUITE_P(Exports,
                         UnreadableArgumentTest,
                         ::testing::ValuesIn(ExportCalls()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvex::test
