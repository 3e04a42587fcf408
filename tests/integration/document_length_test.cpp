// A document that would not fit the command frame is refused before
// anything goes out.
#include <gtest/gtest.h>

#include "Talvex.h"
#include "controller.h"
#include "out_params.h"

namespace talvex::test {
namespace {

TEST(DocumentLength, LowByteAbove181IsRefusedBeforeAnythingIsSent)
{
    Controller controller(Medium::kPty);
    const int handle = controller.OpenAnswered();
    for (const int docLen : {182, 0xFF, 0x1B6}) {
        unsigned short docNum = 0x1234;
        Bytes document(0xFF, 0x41);
        unsigned char address = 0x00;
        unsigned char flags = kUnwritten;
        EXPECT_EQ(SetDocAndNum(&address, &docNum, docLen, document.data(), &flags, handle),
                  ERR_INVALID_ARGUMENT)
            << docLen;
        EXPECT_EQ(address, 0x00) << docLen;
        EXPECT_EQ(flags, kUnwritten) << docLen;
    }
    // The relay request must be the first thing the controller hears.
    controller.ExpectWorks();
}

}  // namespace
}  // namespace talvex::test
