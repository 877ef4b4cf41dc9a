#pragma once
// Path helpers shared by all layers.
//
// '\' always separates directories (the node's conventions use it); on Linux
// '/' does too and is the separator that AppendToPath adds, so that
// /opt/q/quorvel gets its profile /opt/q/quorvel.cfg. Paths are 8-bit strings
// in the process character set and are searched by its characters, so a
// second byte 0x5C of a double-byte code page is no separator
// (platform/CharacterSteps.h).
#include <string>

std::string AppendToPath(const std::string &directory, const std::string &name);
std::string GetPathDirectory(const char *path);
std::string StripExtension(const std::string &path);
std::string ReplaceExtension(const std::string &path, const std::string &extension);
// The program's profile: the program file's path with the extension "cfg"
// (/opt/q/quorvel.cfg, C:\Q\quorvel.cfg for C:\Q\quorvel.exe).
std::string ProfilePathForProgram(const std::string &programPath);
