#pragma once
// Text and path helpers shared by all layers.
//
// Paths: '\' always separates directories (the node's conventions use it);
// on Linux '/' does too and is the separator that AppendToPath adds, so that
// /opt/q/quorvel gets its profile /opt/q/quorvel.cfg. Texts are 8-bit strings
// in the process character set (UTF-8): the byte of a separator or a dot
// never occurs inside a multi-byte character, so searches from the end never
// stop inside one.
#include "util/RuntimeClass.h"

#include <cstddef>
#include <cstdint>
#include <string>

std::string GetDelimitedField(const std::string &text, int field, char separator, bool quotes);
std::string AppendToPath(const std::string &directory, const std::string &name);
std::string GetPathDirectory(const char *path);
std::string StripExtension(const std::string &path);
std::string ReplaceExtension(const std::string &path, const std::string &extension);
std::string FormatString(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatResourceString(unsigned id, ...);
int FormatStringTo(std::string &target, const char *format, ...) __attribute__((format(printf, 2, 3)));
std::string GetSystemErrorText(std::uint32_t code);
// strtol of a 32-bit long: a value outside the 32-bit range gives the
// nearest end of it (INT32_MAX or INT32_MIN), never a wrapped number.
std::int32_t ParseLong(const std::string &text, int base);
bool FileExists(const std::string &name);
bool IsValidPointer(const void *pointer, std::size_t size, bool checkWritable);
// True if the pointer names a usable object of the class or of a class
// derived from it. Linux has no probe that survives a dangling pointer: the
// check rests on the null test, the plausibility of the range and the
// kind-of test.
bool IsValidObject(const CObject *object, const CRuntimeClass *runtimeClass);
