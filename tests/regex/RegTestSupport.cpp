/*
 * Holds the event pattern and small helpers that copy program bytes, print them as hex and turn
 * texts into test names.
 */
#include "tests/regex/RegTestSupport.h"

#include <cctype>
#include <cstdio>

const char *const kEventPattern = R"(\[CallSigned\(\"(.*)\",\"(.*)\",\"(.*)\"\)\])";

std::vector<unsigned char> ProgramBytes(const CRegProgram &program)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(program.GetProgram());
    if (bytes == nullptr)
        return {};
    return std::vector<unsigned char>(bytes, bytes + program.GetSize());
}

std::string HexDump(const std::vector<unsigned char> &bytes)
{
    std::string text;
    // Room for exactly two hex digits, the space and the closing NUL.
    char hex[4];
    for (unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X ", b);
        text += hex;
    }
    // Drops the space after the last byte; pop_back on an empty string would be undefined.
    if (!text.empty())
        text.pop_back();
    return text;
}

std::string RowName(const std::string &name)
{
    std::string result;
    for (char c : name)
        result += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return result;
}
