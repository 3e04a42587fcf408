// The library loaded by dlopen, used from a thread of its own whose every
// allocation fails: each export still returns its ordinary result, nothing
// it does on success asks for memory, and GetLastErrorDetail falls back to
// a fixed sentence. glibc gives a dlopen'ed library's thread_local storage
// from malloc on a thread's first use, and ends the process when that fails.
#include <dlfcn.h>
#include <pthread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>

#include "Talvex.h"
#include "frames.h"
#include "tcp_peer.h"

// glibc's own allocator, under the names it exports beside malloc.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);

namespace {

// The thread whose allocations fail, and how many it asked for. Plain
// atomics: the allocator may run before any constructor and on any thread.
std::atomic<bool> failing{false};
std::atomic<pthread_t> failingThread{};
std::atomic<int> refused{0};

bool Refuse()
{
    if (!failing.load() || pthread_equal(pthread_self(), failingThread.load()) == 0) {
        return false;
    }
    refused.fetch_add(1);
    return true;
}

}  // namespace

// The program's malloc and calloc stand in for the C library's in every
// module, the loaded library and the dynamic loader included.
extern "C" void* malloc(std::size_t size)
{
    return Refuse() ? nullptr : __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size)
{
    return Refuse() ? nullptr : __libc_calloc(count, size);
}

namespace talvex::test {
namespace {

// The exports the test calls, found in the loaded library.
struct Library {
    void* handle = dlopen(TALVEX_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    template <class Function>
    Function* Find(const char* name) const
    {
        return reinterpret_cast<Function*>(dlsym(handle, name));
    }
    decltype(&OpenNetPort) openNet = Find<decltype(OpenNetPort)>("OpenNetPort");
    decltype(&CloseNetPort) closeNet = Find<decltype(CloseNetPort)>("CloseNetPort");
    decltype(&GetControllerInfo) info = Find<decltype(GetControllerInfo)>("GetControllerInfo");
    decltype(&SetRelay) relay = Find<decltype(SetRelay)>("SetRelay");
    decltype(&GetLastErrorDetail) detail = Find<decltype(GetLastErrorDetail)>("GetLastErrorDetail");
    decltype(&GetLibraryVersion) version = Find<decltype(GetLibraryVersion)>("GetLibraryVersion");
    decltype(&SetTraceFunction) setTrace = Find<decltype(SetTraceFunction)>("SetTraceFunction");
};

// What the thread saw, checked once allocations work again: it holds no
// text of its own, which would need memory.
struct Seen {
    int version = 0;
    int info = -1;
    int infoRefused = -1;
    int badHandle = -1;
    char badHandleDetail[256] = "unwritten";
    int badHandleOsError = -1;
    int open = -1;
    int openHandle = 0;
    int trace = -1;
    int afterSuccess = -1;
    char detailAfterSuccess[256] = "unwritten";
};

TEST(DlopenNoMemory, AThreadWithoutMemoryGetsEveryOrdinaryResult)
{
    const Library library;
    ASSERT_NE(library.handle, nullptr) << dlerror();
    TcpPeer peer;
    peer.Run(
        Script().AnswerProbe().Exchange(Hex("05 00 47 35 36"), Hex("08 01 00 0A 0B 0C D2 7F")));
    unsigned char address = 0x00;
    int handle = -1;
    ASSERT_EQ(library.openNet(peer.Port(), "127.0.0.1", &address, &handle), RESULT_OK);

    Seen seen;
    std::thread caller([&] {
        failingThread.store(pthread_self());
        failing.store(true);
        seen.version = library.version();
        unsigned char addr = 0x00;
        unsigned char info[3] = {};
        unsigned char flags = 0;
        seen.info = library.info(&addr, &info[0], &info[1], &info[2], &flags, handle);
        seen.infoRefused = refused.load();
        seen.badHandle = library.relay(&addr, 1, &flags, 0);
        seen.badHandleOsError = library.detail(seen.badHandleDetail, sizeof seen.badHandleDetail);
        unsigned char openAddr = 0x00;
        seen.open = library.openNet(ClosedLoopbackPort(), "127.0.0.1", &openAddr, &seen.openHandle);
        seen.trace = library.setTrace(nullptr, nullptr);
        seen.afterSuccess = library.detail(seen.detailAfterSuccess, sizeof seen.detailAfterSuccess);
        failing.store(false);
    });
    caller.join();

    EXPECT_EQ(seen.version, TALVEX_VERSION_NUMBER);
    EXPECT_EQ(seen.info, RESULT_OK);
    EXPECT_EQ(seen.infoRefused, 0) << "a successful exchange asked for memory";
    EXPECT_EQ(seen.badHandle, ERR_INVALID_HANDLE);
    EXPECT_STREQ(seen.badHandleDetail, "the call failed; no memory was left to say why");
    EXPECT_EQ(seen.badHandleOsError, 0);
    EXPECT_EQ(seen.open, ERR_COMM) << "the link's memory was refused";
    EXPECT_EQ(seen.openHandle, -1);
    EXPECT_EQ(seen.trace, RESULT_OK);
    EXPECT_EQ(seen.afterSuccess, 0);
    EXPECT_STREQ(seen.detailAfterSuccess, "");
    EXPECT_GT(refused.load(), 0);
    EXPECT_EQ(peer.Finish(), "");
    EXPECT_EQ(library.closeNet(handle), RESULT_OK);
}

}  // namespace
}  // namespace talvex::test
