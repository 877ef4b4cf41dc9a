/*
 * Probes memory ranges through the platform layer before anything reads them.
 */
#include "util/PointerChecks.h"

#include "platform/MemoryCheck.h"

bool IsValidPointer(const void *pointer, std::size_t size, bool checkWritable)
{
    if (pointer == nullptr || !platform::IsReadableMemory(pointer, size))
        return false;
    return !checkWritable || platform::IsWritableMemory(pointer, size);
}

bool IsValidObject(const CObject *object, const CRuntimeClass *runtimeClass)
{
    if (object == nullptr || runtimeClass == nullptr)
        return false;
    // This must precede IsKindOf, whose virtual call already reads the object. The size is that of
    // runtimeClass, not of a derived class.
    if (!IsValidPointer(object, runtimeClass->m_nObjectSize, true))
        return false;
    return object->IsKindOf(runtimeClass);
}
