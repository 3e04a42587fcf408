// The boilerplate exports under the names that MSVC-built hosts import,
// looked up the way such a host's loader does, and called with the x64
// behaviour that MSVC code expects of them.
#include <windows.h>

#include <gtest/gtest.h>

#include <bit>

namespace {

struct DecoratedExport {
    int ordinal;
    const char* name;
};

constexpr char kConstructor[] = "??0CTalvex@@QEAA@XZ";
constexpr char kMoveAssignment[] = "??4CTalvex@@QEAAAEAV0@$$QEAV0@@Z";
constexpr char kCopyAssignment[] = "??4CTalvex@@QEAAAEAV0@AEBV0@@Z";
constexpr char kFunction[] = "?fnTalvex@@YAHXZ";
constexpr char kVariable[] = "?nTalvex@@3HA";

constexpr DecoratedExport kDecoratedExports[] = {
    {34, kConstructor}, {35, kMoveAssignment}, {40, kCopyAssignment},
    {41, kFunction},    {42, kVariable},
};

// The DLL is loaded once, on the first call, and stays loaded for the life of the process, so the
// addresses returned stay valid across tests.
FARPROC Find(const char* nameOrOrdinal)
{
    static const HMODULE library = LoadLibraryW(L"Talvex.dll");
    return GetProcAddress(library, nameOrOrdinal);
}

FARPROC FindOrdinal(int ordinal)
{
    // MAKEINTRESOURCEA puts the ordinal in the low word of a pointer whose other bits are zero,
    // which GetProcAddress reads as a number, not a string.
    return Find(MAKEINTRESOURCEA(ordinal));
}

TEST(DecoratedExports, CarryTheirOrdinals)
{
    for (const DecoratedExport& entry : kDecoratedExports) {
        SCOPED_TRACE(entry.name);
        // Checked first because two failed lookups would both be null and compare equal.
        ASSERT_NE(Find(entry.name), nullptr);
        EXPECT_EQ(Find(entry.name), FindOrdinal(entry.ordinal));
    }
}

TEST(DecoratedExports, ConstructorAndAssignmentsReturnTheObject)
{
    using Constructor = void* (*)(void* self);
    using Assignment = void* (*)(void* self, const void* other);
    alignas(8) unsigned char object[8] = {};
    alignas(8) const unsigned char other[8] = {};

    // x64 passes this as the first ordinary argument, and an MSVC constructor returns it, so a
    // plain function pointer fits.
    EXPECT_EQ(std::bit_cast<Constructor>(Find(kConstructor))(object), object);
    for (const char* name : {kCopyAssignment, kMoveAssignment}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(std::bit_cast<Assignment>(Find(name))(object, other), object);
    }
}

TEST(DecoratedExports, FunctionReturns42AndVariableReads0)
{
    using Function = int (*)();
    EXPECT_EQ(std::bit_cast<Function>(Find(kFunction))(), 42);
    // For exported data the lookup gives the variable's address, so it is read through, not
    // called.
    EXPECT_EQ(*std::bit_cast<const int*>(Find(kVariable)), 0);
}

}  // namespace
