// One change in the window's settings group writes its twelve keys to the
// profile: key by key (a read-modify-write each) or as one change (one
// read-modify-write), with the profile's lock free or held by another writer
// (the writes then wait on the profile writer's thread, not the caller's).
#include "platform/FileLock.h"
#include "settings/Profile.h"
#include "settings/ProfileWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

struct GroupKey
{
    const char *section;
    const char *key;
};

// The settings group of the window, in the order it writes them.
constexpr GroupKey kGroup[] = {
    {"Messages", "TransferAreasAtoP"},
    {"Messages", "TransferGoingMessages"},
    {"Messages", "UseMessagePriority"},
    {"Messages", "AddNode"},
    {"Messages", "AddTag"},
    {"Messages", "AddUserText1"},
    {"Messages", "AddUserText2"},
    {"Messages", "ConditionType"},
    {"Messages", "ConditionText"},
    {"Signing", "SignFixToNorv"},
    {"Signing", "SignFixToNorvMode"},
    {"Signing", "SignNorvToFix"},
};
static_assert(std::size(kGroup) == 12);

class BenchDirectory
{
public:
    BenchDirectory()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~BenchDirectory()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    std::string Profile() const { return m_path + "/quorvel.cfg"; }

private:
    std::string m_path;
};

// False when a key was not stored.
bool WriteGroup(CProfile &profile, int value)
{
    bool stored = true;
    for (const GroupKey &entry : kGroup)
        stored = CSection(profile, entry.section).WriteInt(entry.key, value) && stored;
    return stored;
}

void RunChange(benchmark::State &state, bool asOne, bool lockHeld)
{
    const BenchDirectory dir;
    CProfile profile(dir.Profile());
    if (!WriteGroup(profile, 0))
        state.SkipWithError("the profile could not be written");
    // Another copy of the program that does not let go of the lock.
    std::unique_ptr<platform::FileLock> held;
    if (lockHeld)
        held = std::make_unique<platform::FileLock>(dir.Profile());
    int value = 0;
    for (auto _ : state) {
        value ^= 1;
        if (asOne)
            profile.BeginWrites();
        const bool stored = WriteGroup(profile, value);
        if (!stored || (asOne && !profile.EndWrites()))
            state.SkipWithError("the change was not stored");
    }
    // The writes that waited for the lock go to the file once it is free.
    held.reset();
    CProfileWriter::Instance().Drain(dir.Profile());
}

void BM_ChangeKeyByKey(benchmark::State &state)
{
    RunChange(state, false, false);
}
void BM_ChangeAsOne(benchmark::State &state)
{
    RunChange(state, true, false);
}
void BM_ChangeKeyByKeyLockHeld(benchmark::State &state)
{
    RunChange(state, false, true);
}
void BM_ChangeAsOneLockHeld(benchmark::State &state)
{
    RunChange(state, true, true);
}

} // namespace

BENCHMARK(BM_ChangeKeyByKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeAsOne)->Unit(benchmark::kMillisecond);
// The caller does not wait for the held lock: its writes wait on the profile
// writer's thread.
BENCHMARK(BM_ChangeKeyByKeyLockHeld)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ChangeAsOneLockHeld)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
