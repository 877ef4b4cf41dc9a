/*
 * Checks that CSectionLock enters its section at most once and leaves only what it entered. The
 * tests compare the lock's own answer with the owner and recursion count kept by the section,
 * where owner 0 means that nobody holds it.
 */
#include "trace/SectionLock.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(SectionLockTest, HoldsFromConstructionUntilUnlock)
{
    CCriticalSection section;
    CSectionLock lock(&section, true);
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_EQ(section.GetOwningThread(), platform::GetCallingThreadId());
    EXPECT_EQ(section.GetRecursionCount(), 1);

    EXPECT_TRUE(lock.Unlock());
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_EQ(section.GetOwningThread(), 0u);
    EXPECT_FALSE(lock.Unlock()) << "a second Unlock has nothing to leave";
}

TEST(SectionLockTest, WithoutTheFlagItWaitsForLock)
{
    CCriticalSection section;
    CSectionLock lock(&section, false);
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_EQ(section.GetOwningThread(), 0u);
    EXPECT_TRUE(lock.Lock());
    EXPECT_EQ(section.GetOwningThread(), platform::GetCallingThreadId());
}

TEST(SectionLockTest, LockingAgainDoesNotEnterTwice)
{
    CCriticalSection section;
    {
        CSectionLock lock(&section, true);
        EXPECT_TRUE(lock.Lock());
        // A second level would stay held after the block, because the lock leaves only one.
        EXPECT_EQ(section.GetRecursionCount(), 1);
    }
    EXPECT_EQ(section.GetOwningThread(), 0u);
}

TEST(SectionLockTest, DestructionReleasesWhatUnlockWasSkippedFor)
{
    CCriticalSection section;
    {
        CSectionLock lock(&section, true);
    }
    EXPECT_EQ(section.GetOwningThread(), 0u);
    EXPECT_EQ(section.GetRecursionCount(), 0);
}

TEST(SectionLockTest, NestedLocksOnOneThreadLeaveOneLevelEach)
{
    CCriticalSection section;
    CSectionLock outer(&section, true);
    {
        CSectionLock inner(&section, true);
        // Two lock objects are two levels: the count goes from 1 to 2, and back to 1 when the
        // inner one is destroyed.
        EXPECT_EQ(section.GetRecursionCount(), 2);
    }
    EXPECT_EQ(section.GetOwningThread(), platform::GetCallingThreadId());
    EXPECT_EQ(section.GetRecursionCount(), 1);
    EXPECT_TRUE(outer.Unlock());
    EXPECT_EQ(section.GetOwningThread(), 0u);
}

TEST(SectionLockTest, AnotherThreadCannotReleaseIt)
{
    CCriticalSection section;
    CSectionLock lock(&section, true);
    // Starts as true so that the false expected below must come from Unlock.
    bool released = true;
    std::thread([&] {
        released = lock.Unlock();
        // Tries the section directly too, past the lock's own bookkeeping; the owner and count
        // must not change either way.
        section.Unlock();
    }).join();
    EXPECT_FALSE(released);
    EXPECT_EQ(section.GetOwningThread(), platform::GetCallingThreadId());
    EXPECT_EQ(section.GetRecursionCount(), 1);
    EXPECT_TRUE(lock.Unlock());
}

TEST(SectionLockTest, WithoutASectionNothingIsHeld)
{
    // A null section is allowed: each call reports false, even with the flag set.
    CSectionLock lock(nullptr, true);
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_FALSE(lock.Lock());
    EXPECT_FALSE(lock.Unlock());
}

} // namespace
