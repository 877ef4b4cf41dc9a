// The parts of the node access tests' set-up that speak to Linux itself.
#include "tests/ifix/IfixTestSupport.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

namespace fs = std::filesystem;

// The link /proc/self/exe leads to the running executable itself, so the name is right however the
// program was started. EmptyDirectory relies on it to spare that file.
std::string ProgramFileName() { return fs::read_symlink("/proc/self/exe").filename().string(); }

fs::path BuildTreePath(const char *path) { return fs::path(path); }

int RunProgram(const std::string &program, const std::vector<std::string> &arguments, std::string &output)
{
    // Single quotes make the shell pass spaces and dollar signs through unchanged. The program
    // name and the arguments must therefore hold no single quote, which would end the quoting.
    std::string command = "'" + program + "'";
    for (const std::string &argument : arguments)
        command += " '" + argument + "'";
    command += " 2>&1";
    FILE *pipe = ::popen(command.c_str(), "r");
    output.clear();
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    // pclose waits for the child and returns its wait status. With no pipe the status is -1, whose
    // low seven bits are all set; WIFEXITED takes that for no normal exit, so the result is -1 as
    // well.
    const int status = pipe != nullptr ? ::pclose(pipe) : -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WriteElfFile(const fs::path &path, const std::optional<std::vector<unsigned char>> &block)
{
    // The length is given because the text holds null bytes. Byte 0 is the empty name, ".shstrtab"
    // starts at 1 and ".versioninfo" at 11, and these offsets return below as sh_name.
    const std::string names = std::string("\0.shstrtab\0.versioninfo\0", 24);
    // Room for the file header is kept at the front and filled in last, when the offset of the
    // section table is known.
    std::vector<unsigned char> data(sizeof(Elf64_Ehdr));
    const std::size_t namesOffset = data.size();
    data.insert(data.end(), names.begin(), names.end());
    while (data.size() % 4 != 0)
        data.push_back(0);
    const std::size_t blockOffset = data.size();
    if (block)
        data.insert(data.end(), block->begin(), block->end());
    // The section headers hold 64-bit fields and start on a multiple of 8: a block of 10 bytes at
    // offset 88 ends at 98 and is padded to 104.
    while (data.size() % 8 != 0)
        data.push_back(0);

    // Entry 0 stays all zero, as ELF demands of the first section; entry 1 is the name table and
    // entry 2, if there is a block, the block.
    std::vector<Elf64_Shdr> sections(block ? 3 : 2);
    std::memset(sections.data(), 0, sections.size() * sizeof(Elf64_Shdr));
    sections[1].sh_name = 1;
    sections[1].sh_type = SHT_STRTAB;
    sections[1].sh_offset = namesOffset;
    sections[1].sh_size = names.size();
    if (block) {
        sections[2].sh_name = 11;
        sections[2].sh_type = SHT_PROGBITS;
        sections[2].sh_offset = blockOffset;
        sections[2].sh_size = block->size();
    }

    Elf64_Ehdr header;
    std::memset(&header, 0, sizeof header);
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_machine = EM_X86_64;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof(Elf64_Ehdr);
    header.e_shentsize = sizeof(Elf64_Shdr);
    header.e_shnum = static_cast<Elf64_Half>(sections.size());
    header.e_shstrndx = 1;
    // This must be read after the padding and before the table is appended, while the size is
    // still the offset where the table will begin.
    header.e_shoff = data.size();
    std::memcpy(data.data(), &header, sizeof header);
    const auto *raw = reinterpret_cast<const unsigned char *>(sections.data());
    data.insert(data.end(), raw, raw + sections.size() * sizeof(Elf64_Shdr));

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

void SetFileDate(const fs::path &path, int year, int month, int day)
{
    std::tm local {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = 12;
    // A negative value lets mktime find out whether summer time applies, so noon is local noon in
    // any season.
    local.tm_isdst = -1;
    const std::time_t moment = std::mktime(&local);
    const struct timespec times[2] = {{moment, 0}, {moment, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

