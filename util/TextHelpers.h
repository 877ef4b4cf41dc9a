#pragma once
// Text and path helpers shared by all layers. Paths use '\' as the directory
// separator where the node's conventions need it; '/' is understood by
// GetPathDirectory.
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
std::int32_t ParseLong(const std::string &text, int base);
bool FileExists(const std::string &name);
bool IsValidPointer(const void *pointer, std::size_t size, bool checkWritable);
