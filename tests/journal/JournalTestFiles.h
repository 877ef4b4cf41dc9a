#pragma once
// Journal files for tests, written with the program's own format: the
// records an earlier run (or someone forging one) would leave.
#include "journal/AlarmJournal.h"
#include "journal/JournalFormat.h"
#include "journal/JournalOpening.h"
#include "platform/PrivateFolder.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace journal_files {

inline CFixMessage Record(const std::string &tag, const std::string &node = "SCADA1")
{
    CFixMessage record;
    record.m_bComming = true;
    record.m_strArea = "Norvicaster.Team1";
    record.m_strNode = node;
    record.m_strTag = tag;
    record.m_strText = "Alarm " + tag;
    record.m_nPriority = 3;
    record.m_nState = -1;
    return record;
}

// A whole journal holding the records as taken and not done.
inline std::string JournalBytes(const std::vector<CFixMessage> &records)
{
    std::string bytes = journal::EncodeHeader();
    std::uint64_t sequence = 0;
    for (const CFixMessage &record : records) {
        journal::JournalEntry entry;
        entry.kind = journal::EntryKind::Taken;
        entry.nSequence = ++sequence;
        entry.record = record;
        bytes += journal::EncodeEntry(entry);
    }
    return bytes;
}

inline std::string ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::vector<std::string> PendingTags(const CAlarmJournal &journal)
{
    std::vector<std::string> tags;
    for (const JournalRecord &pending : journal.Pending())
        tags.push_back(pending.record.m_strTag);
    return tags;
}

// A state folder and a profile of a test's own, and the start of a copy
// that opens its journal there.
class JournalFolderTest : public ::testing::Test
{
protected:
    std::string Directory() const { return journal::JournalDirectory(dir.File("state")); }
    std::string Profile() const { return dir.File("quorvel.cfg"); }
    std::string CopyPath(unsigned copy) const
    {
        return Directory() + "/"
            + journal::JournalFileName(platform::CurrentUserId(), Profile(), copy);
    }
    journal::OpenedJournal Start(const std::string &legacy = {}) const
    {
        return journal::OpenUserJournal(Directory(), platform::CurrentUserId(), Profile(), legacy);
    }

    TempDirectory dir{"quorvel-journal-folder"};
};

} // namespace journal_files
