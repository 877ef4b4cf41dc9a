/*
 * Checks that an object is valid for its own class and for its bases, but not for a derived or an
 * unrelated class, and that null on either side fails. Each small class carries a static
 * descriptor pointing to that of its base, and its virtual GetRuntimeClass hands out the
 * descriptor of the object's real type. Together they form the chain from an object up to CObject.
 */
#include "util/PointerChecks.h"

#include <gtest/gtest.h>

namespace {

class CLockLike : public CObject
{
public:
    static const CRuntimeClass classCLockLike;
    const CRuntimeClass *GetRuntimeClass() const override { return &classCLockLike; }
    int m_nState = 0;
};
// Only the address of the base's descriptor is stored, so the order in which these statics are
// initialised does not matter.
const CRuntimeClass CLockLike::classCLockLike{"CLockLike", sizeof(CLockLike), &CObject::classCObject};

class CDerivedLock : public CLockLike
{
public:
    static const CRuntimeClass classCDerivedLock;
    const CRuntimeClass *GetRuntimeClass() const override { return &classCDerivedLock; }
};
const CRuntimeClass CDerivedLock::classCDerivedLock{"CDerivedLock", sizeof(CDerivedLock),
                                                    &CLockLike::classCLockLike};

class COther : public CObject
{
public:
    static const CRuntimeClass classCOther;
    const CRuntimeClass *GetRuntimeClass() const override { return &classCOther; }
};
const CRuntimeClass COther::classCOther{"COther", sizeof(COther), &CObject::classCObject};

TEST(ValidObjectTest, KindOfTest)
{
    CLockLike lock;
    CDerivedLock derived;
    COther other;

    EXPECT_TRUE(IsValidObject(&lock, &CLockLike::classCLockLike));
    EXPECT_TRUE(IsValidObject(&lock, &CObject::classCObject));
    EXPECT_TRUE(IsValidObject(&derived, &CLockLike::classCLockLike));
    EXPECT_FALSE(IsValidObject(&lock, &CDerivedLock::classCDerivedLock));
    EXPECT_FALSE(IsValidObject(&other, &CLockLike::classCLockLike));
}

TEST(ValidObjectTest, NullIsNeverValid)
{
    CLockLike lock;
    EXPECT_FALSE(IsValidObject(nullptr, &CLockLike::classCLockLike));
    EXPECT_FALSE(IsValidObject(&lock, nullptr));
}

} // namespace
