#include "tests/ifix/IfixTestSupport.h"

#include "ifix/FixAccess.h"
#include "ifix/FixAccessState.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

fs::path FlavourDir(Flavour flavour)
{
    return flavour == Flavour::Ifix ? fs::path(FIXSIM_IFIX_NODE_DIR) : fs::path(FIXSIM_FIX32_NODE_DIR);
}

void EmptyDirectory(const fs::path &directory)
{
    for (const auto &entry : fs::directory_iterator(directory)) {
        // The running test program stays.
        if (entry.path() == ProgramDir() / fs::read_symlink("/proc/self/exe").filename())
            continue;
        fs::remove_all(entry.path());
    }
}

} // namespace

fs::path TestRoot()
{
    const char *root = std::getenv(kTestRootEnvironment);
    return root != nullptr ? fs::path(root) : fs::path();
}

fs::path ProgramDir() { return TestRoot() / "program"; }
fs::path SearchDir() { return TestRoot() / "search"; }

void InstallLibraries(Flavour flavour, const fs::path &directory, const std::string &leaveOut)
{
    static const char *const kNames[] = FIX_LIBRARY_NAMES;
    for (const char *name : kNames) {
        if (leaveOut == name)
            continue;
        fs::copy_file(FlavourDir(flavour) / name, directory / name,
                      fs::copy_options::overwrite_existing);
    }
}

void WriteElfFile(const fs::path &path, const std::optional<std::vector<unsigned char>> &block)
{
    const std::string names = std::string("\0.shstrtab\0.versioninfo\0", 24);
    std::vector<unsigned char> data(sizeof(Elf64_Ehdr));
    const std::size_t namesOffset = data.size();
    data.insert(data.end(), names.begin(), names.end());
    while (data.size() % 4 != 0)
        data.push_back(0);
    const std::size_t blockOffset = data.size();
    if (block)
        data.insert(data.end(), block->begin(), block->end());
    while (data.size() % 8 != 0)
        data.push_back(0);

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
    local.tm_isdst = -1;
    const std::time_t moment = std::mktime(&local);
    const struct timespec times[2] = {{moment, 0}, {moment, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void ResetFixAccess()
{
    UnloadFixLibraries();
    FixAccessState() = CFixAccessState {};
}

void FixNodeTest::SetUp()
{
    ASSERT_FALSE(TestRoot().empty()) << "run through the test program's own main";
    ResetFixAccess();
    EmptyDirectory(ProgramDir());
    EmptyDirectory(SearchDir());
    static int databases = 0;
    m_dbPath = TestRoot() / ("node-" + std::to_string(++databases) + ".db");
    m_callLog = TestRoot() / "calls.log";
    fs::remove(m_callLog);
    ::setenv(fixsim::kDatabaseEnvironment, m_dbPath.c_str(), 1);
    ::setenv("QUORVEL_FIXSIM_CALL_LOG", m_callLog.c_str(), 1);
    m_store.OpenOrCreate(m_dbPath.string());
    m_store.AddNode("SCADA1");
}

void FixNodeTest::TearDown()
{
    ResetFixAccess();
    m_store.Close();
    ::unsetenv("QUORVEL_FIXSIM_CALL_LOG");
    ::unsetenv(fixsim::kDatabaseEnvironment);
}

void FixNodeTest::LoadNode(Flavour flavour)
{
    InstallLibraries(flavour, ProgramDir());
    ASSERT_TRUE(LoadFixLibraries());
}

std::vector<std::string> FixNodeTest::CallLog() const
{
    std::vector<std::string> lines;
    std::ifstream in(m_callLog);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void FixNodeTest::ClearCallLog() const { fs::remove(m_callLog); }

int FixNodeTest::CountCalls(const std::string &prefix) const
{
    int count = 0;
    for (const std::string &line : CallLog())
        count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

fixsim::QueueItem FixNodeTest::NumberedItem() const
{
    fixsim::QueueItem item;
    item.node = "SCADA1";
    item.tag = "T1";
    item.text = "Level high";
    item.areaMask = 1;
    item.state = 3;
    return item;
}

fixsim::QueueItem FixNodeTest::NamedItem() const
{
    fixsim::QueueItem item;
    item.node = "SCADA1";
    item.tag = "T1";
    item.text = "Level high";
    item.areaNames = {"Norvicaster.Plant"};
    item.areaCount = 1;
    item.userText1 = "user one";
    item.userText2 = "user two";
    return item;
}
