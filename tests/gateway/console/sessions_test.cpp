/*
 * Exercises SessionStore with a clock the tests move by hand, so expiry and eviction need no
 * waiting. Open hands out a session with random tokens, Find looks it up by id and counts as a
 * use, and Close removes it. Both the idle limit and the choice of which session to drop depend on
 * the time of last use.
 */
#include "console/sessions.h"

#include <gtest/gtest.h>

#include <set>

namespace talvex::gateway::console {
namespace {

using namespace std::chrono_literals;

// Sessions lapse after 60 s idle and at most three are kept. The clock reads now on each call, so
// it is declared before the store.
class SessionStoreTest : public ::testing::Test {
protected:
    std::chrono::steady_clock::time_point now{};
    SessionStore store{60s, 3, [this] { return now; }};
};

TEST_F(SessionStoreTest, FindsWhatItOpenedWithTheUserAndRole)
{
    const Session opened = store.Open("ana", Role::Operator);
    const auto found = store.Find(opened.id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->user, "ana");
    EXPECT_EQ(found->role, Role::Operator);
    EXPECT_EQ(found->csrfToken, opened.csrfToken);
    EXPECT_NE(opened.id, opened.csrfToken);
}

TEST_F(SessionStoreTest, TokensAreLongRandomAndDistinct)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string token = RandomToken();
        EXPECT_EQ(token.size(), 64U);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
        // Insert reports false for a token already seen, so a repeat fails here.
        EXPECT_TRUE(seen.insert(token).second);
    }
}

TEST_F(SessionStoreTest, IdleSessionExpiresAndUseKeepsItAlive)
{
    const Session kept = store.Open("ana", Role::Viewer);
    const Session idle = store.Open("ben", Role::Viewer);
    now += 40s;
    // This lookup restarts the idle time. Without it both sessions would be 80 s idle below, past
    // the limit of 60 s.
    EXPECT_TRUE(store.Find(kept.id));
    now += 40s;  // 80 s after opening, 40 s after the last use
    EXPECT_TRUE(store.Find(kept.id));
    EXPECT_FALSE(store.Find(idle.id));
}

TEST_F(SessionStoreTest, FullStoreDropsTheLeastRecentlyUsed)
{
    const Session first = store.Open("a", Role::Viewer);
    now += 1s;
    const Session second = store.Open("b", Role::Viewer);
    now += 1s;
    const Session third = store.Open("c", Role::Viewer);
    now += 1s;
    // The order of use is now second, third, first, so opening a fourth drops the second although
    // the first is older.
    EXPECT_TRUE(store.Find(first.id));  // now the most recently used
    const Session fourth = store.Open("d", Role::Viewer);
    EXPECT_TRUE(store.Find(first.id));
    EXPECT_FALSE(store.Find(second.id));
    EXPECT_TRUE(store.Find(third.id));
    EXPECT_TRUE(store.Find(fourth.id));
}

TEST_F(SessionStoreTest, ClosedSessionIsGoneAndUnknownIdsFindNothing)
{
    const Session opened = store.Open("ana", Role::Operator);
    store.Close(opened.id);
    EXPECT_FALSE(store.Find(opened.id));
    EXPECT_FALSE(store.Find(""));
    EXPECT_FALSE(store.Find("not-a-session"));
}

}  // namespace
}  // namespace talvex::gateway::console
