/*
 * Answers kind-of questions by walking the m_pBaseClass chain from an object's own record, which
 * the virtual GetRuntimeClass supplies. Records are compared by address, so each class needs
 * exactly one.
 */
#include "util/RuntimeClass.h"

const CRuntimeClass CObject::classCObject{"CObject", sizeof(CObject), nullptr};

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass *baseClass) const
{
    if (baseClass == nullptr)
        return false;
    for (const CRuntimeClass *walk = this; walk != nullptr; walk = walk->m_pBaseClass) {
        if (walk == baseClass)
            return true;
    }
    return false;
}

CObject::~CObject() = default;

const CRuntimeClass *CObject::GetRuntimeClass() const
{
    return &classCObject;
}

bool CObject::IsKindOf(const CRuntimeClass *runtimeClass) const
{
    return GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}
