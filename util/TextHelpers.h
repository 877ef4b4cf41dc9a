#pragma once
// Text helpers shared by all layers: delimited fields, printf formatting and
// number parsing. Texts are 8-bit strings in the process character set
// (UTF-8).
#include <cstdint>
#include <string>

std::string GetDelimitedField(const std::string &text, int field, char separator, bool quotes);
std::string FormatString(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatResourceString(unsigned id, ...);
int FormatStringTo(std::string &target, const char *format, ...) __attribute__((format(printf, 2, 3)));
// strtol of a 32-bit long: a value outside the 32-bit range gives the
// nearest end of it (INT32_MAX or INT32_MIN), never a wrapped number.
std::int32_t ParseLong(const std::string &text, int base);
