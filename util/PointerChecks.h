#pragma once
// Checks that a pointer names usable memory or a usable object.
#include "util/RuntimeClass.h"

#include <cstddef>

bool IsValidPointer(const void *pointer, std::size_t size, bool checkWritable);
// True if the pointer names a usable object of the class or of a class
// derived from it. Linux has no probe that survives a dangling pointer: the
// check rests on the null test, the plausibility of the range and the
// kind-of test.
bool IsValidObject(const CObject *object, const CRuntimeClass *runtimeClass);
