// EDA.DLL of the simulated node: process database and alarm user queues.
#include "ifix/FixLibraryAbi.h"
#include "sim/ifix/LibrarySupport.h"
#include "sim/ifix/RecordEncoding.h"

#include "sim/ifix/CallLog.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace fixsim;

// The program drops an open call whose tag the node reports as missing.
static_assert(kStatusTagNotFound == FIX_STATUS_TAG_NOT_FOUND);
// The store's status goes out to the caller unchanged, so both headers must agree on this number,
// or a reader could not tell an empty queue from a failed take.
static_assert(kStatusQueueEmpty == FIX_STATUS_QUEUE_EMPTY);

namespace {

// One connection for the whole library: all entry points share its store and its mutex, so store
// operations from several threads run one after another.
LibraryConnection g_connection;

constexpr const char *kTakeDelayEnvironment = "QUORVEL_FIXSIM_TAKE_DELAY_MS";

// Hands the operation a store that is open and locked. An exception inside comes back as
// kStatusDatabaseError, so it does not cross the C interface.
template <typename Operation>
std::int16_t Serve(Operation operation)
{
    // Every NodeStatus fits 16 bits, but a wider number would be cut: 70000 would come out as
    // 4464.
    return static_cast<std::int16_t>(g_connection.Serve(operation));
}

// Takes the oldest item of a queue and, when there is one, writes it out.
template <typename Encode>
std::int16_t TakeInto(const QueueRef &queue, Encode encode)
{
    // A node far away answers each read late (QUORVEL_FIXSIM_TAKE_DELAY_MS):
    // the wait comes before the take, so an item is still in the queue
    // while its read is on its way.
    const std::string delay = EnvironmentValue(kTakeDelayEnvironment);
    // The sleep stays outside Serve, so the lock is free and other threads' calls go on meanwhile.
    // Text that is not a number counts as 0 and does not wait.
    if (!delay.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay.c_str())));
    return Serve([&](NodeStore &store) {
        QueueItem item;
        const int status = store.TakeItem(queue, item);
        // With any other status the caller's memory stays untouched. On success the item has
        // already left the queue, so encode must not fail: nothing puts the item back.
        if (status == kStatusOk)
            encode(item);
        return status;
    });
}

} // namespace

FIXSIM_EXPORT int16_t FIX_CALL EdaReadField(const char *node, const char *tag, const char *field,
                                            int32_t *value)
{
    // Logged before the argument check, so refused calls show up too. The number shown is what the
    // caller left in value, not the field's reading.
    if (CallLogEnabled())
        LogCall("EDA.DLL EdaReadField " + Printable(node) + " " + Printable(tag) + " "
            + Printable(field) + " "
            + (value != nullptr ? std::to_string(*value) : std::string("(null)")));
    // Must come before Serve, because the store takes std::string, which cannot be built from a
    // null pointer.
    if (node == nullptr || tag == nullptr || field == nullptr || value == nullptr)
        return kStatusInvalidArgument;
    return Serve([&](NodeStore &store) { return store.ReadField(node, tag, field, *value); });
}

FIXSIM_EXPORT int16_t FIX_CALL EdaWriteField(const char *node, const char *tag, const char *field,
                                             int32_t value, uint16_t flags)
{
    if (CallLogEnabled())
        LogCall("EDA.DLL EdaWriteField " + Printable(node) + " " + Printable(tag) + " "
            + Printable(field) + " " + std::to_string(value) + " " + std::to_string(flags));
    if (node == nullptr || tag == nullptr || field == nullptr)
        return kStatusInvalidArgument;
    // The flags reach the log only; the store does not get them.
    return Serve([&](NodeStore &store) { return store.WriteField(node, tag, field, value); });
}

FIXSIM_EXPORT int16_t FIX_CALL EdaListTags(const char *node, char name[32], int32_t /*reserved*/,
                                           int16_t blockType, int16_t *position, int16_t wanted,
                                           int16_t *delivered)
{
    if (CallLogEnabled())
        LogCall("EDA.DLL EdaListTags " + Printable(node) + " " + std::to_string(blockType) + " "
            + (position != nullptr ? std::to_string(*position) : std::string("(null)")));
    if (node == nullptr || name == nullptr || position == nullptr || delivered == nullptr
        || wanted < 1)
        return kStatusInvalidArgument;
    *delivered = 0;
    // Hands out at most one name per call: with wanted at 10, *delivered is still 1. The caller
    // passes the updated position back in to go on, and *delivered left at 0 with a success status
    // marks the end.
    return Serve([&](NodeStore &store) {
        // Works on a copy, so *position keeps its value at the end of the list or on failure.
        int cursor = *position;
        std::string found;
        bool any = false;
        const int status = store.NextTag(node, blockType, cursor, found, any);
        if (status == kStatusOk && any) {
            // Tag names have at most 31 characters, so the name always fits.
            std::memset(name, 0, 32);
            std::memcpy(name, found.data(), std::min<std::size_t>(found.size(), 31));
            *position = static_cast<int16_t>(cursor);
            *delivered = 1;
        }
        return status;
    });
}

FIXSIM_EXPORT int16_t FIX_CALL EdaTakeQueueItem(int16_t queueNumber, unsigned char record[194])
{
    if (CallLogEnabled())
        LogCall("EDA.DLL EdaTakeQueueItem " + std::to_string(queueNumber));
    // Number 0 would make the QueueRef mean a named queue, so only positive numbers pass.
    if (record == nullptr || queueNumber <= 0)
        return kStatusInvalidArgument;
    QueueRef queue;
    queue.number = queueNumber;
    return TakeInto(queue, [&](const QueueItem &item) { EncodeNumberedRecord(item, record); });
}

FIXSIM_EXPORT int16_t FIX_CALL EdaTakeNamedQueueItem(const char *queueName, int32_t /*reserved*/,
                                                     void *a1, void *a2, void *a3, void *a4, void *a5,
                                                     void *a6, void *a7, void *a8, void *a9, void *a10,
                                                     void *a11, void *a12, void *a13, void *a14, void *a15)
{
    if (CallLogEnabled())
        LogCall("EDA.DLL EdaTakeNamedQueueItem " + Printable(queueName));
    void *const areas[15] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15};
    if (queueName == nullptr || *queueName == '\0')
        return kStatusInvalidArgument;
    // All fifteen areas are checked before the take, since an item taken for a missing area would
    // be lost.
    for (void *area : areas)
        if (area == nullptr)
            return kStatusInvalidArgument;
    QueueRef queue;
    // The number stays 0, which makes the store look the queue up by name.
    queue.name = queueName;
    return TakeInto(queue, [&](const QueueItem &item) { EncodeNamedAreas(item, areas); });
}
