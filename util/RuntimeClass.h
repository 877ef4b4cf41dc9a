#pragma once
// A small run-time class record, so that a pointer can be checked for naming
// an object of a class or of a class derived from it (IsValidObject).
//
// A class that takes part derives from CObject, declares
//     static const CRuntimeClass classCMyClass;
//     const CRuntimeClass *GetRuntimeClass() const override;
// and defines them as
//     const CRuntimeClass CMyClass::classCMyClass{"CMyClass", sizeof(CMyClass), &CBase::classCBase};
//     const CRuntimeClass *CMyClass::GetRuntimeClass() const { return &classCMyClass; }
#include <cstddef>

struct CRuntimeClass
{
    const char *m_lpszClassName;
    std::size_t m_nObjectSize;
    const CRuntimeClass *m_pBaseClass;  // nullptr for CObject

    // True if this class is the given one or derives from it.
    bool IsDerivedFrom(const CRuntimeClass *baseClass) const;
};

class CObject
{
public:
    virtual ~CObject();

    virtual const CRuntimeClass *GetRuntimeClass() const;
    bool IsKindOf(const CRuntimeClass *runtimeClass) const;

    static const CRuntimeClass classCObject;

protected:
    CObject() = default;
    CObject(const CObject &) = default;
    CObject &operator=(const CObject &) = default;
};
