/*
 * Chooses the alarm queue and takes one item from it per read, working on the shared access state.
 * SetAlarmQueue turns a queue name into a number, and ReadAlarmQueue goes by that number to a
 * numbered or a named read. Either read leaves the taking call's status in the state and, when it
 * is 0, has the decoder add the item's messages to the caller's array.
 */
#include "ifix/FixAccess.h"
#include "ifix/FixAccessState.h"
#include "ifix/FixRecordDecoder.h"

#include "ifix/FixMessage.h"

namespace {

constexpr std::int16_t kFirstNumberedQueue = 64;
constexpr std::int16_t kSecondNumberedQueue = 96;

bool ReadNumberedQueue(CFixAccessState &state, CFixMessageArray &messages)
{
    // 0 means no number has been set, so Q1 is the default: this call puts 64 into the same state
    // before the take below.
    if (state.m_nQueueNumber == 0)
        SetAlarmQueue("Q1");
    EdaTakeQueueItemFn take = BindEdaTakeQueueItem();
    if (take == nullptr)
        return false;
    unsigned char record[FIX32_RECORD_SIZE] = {};
    state.m_nLastStatus = take(state.m_nQueueNumber, record);
    if (state.m_nLastStatus != 0)
        return false;
    DecodeFix32Record(record, messages);
    return true;
}

bool ReadNamedQueue(CFixAccessState &state, CFixMessageArray &messages)
{
    EdaTakeNamedQueueItemFn take = BindEdaTakeNamedQueueItem();
    if (take == nullptr)
        return false;
    static constexpr int kOffsets[IFIX_AREA_COUNT] = IFIX_AREA_OFFSETS;
    unsigned char block[IFIX_BLOCK_SIZE] = {};
    void *a[IFIX_AREA_COUNT];
    // All pointers lead into the one block, so the decoder finds each area at its fixed offset.
    for (int i = 0; i < IFIX_AREA_COUNT; ++i)
        a[i] = block + kOffsets[i];
    state.m_nLastStatus = take(state.m_strQueueName.c_str(), 0, a[0], a[1], a[2], a[3], a[4], a[5],
                               a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14]);
    if (state.m_nLastStatus != 0)
        return false;
    DecodeIfixBlock(block, messages);
    return true;
}

} // namespace

void SetAlarmQueue(const std::string &queueName)
{
    CFixAccessState &state = FixAccessState();
    state.m_strQueueName = queueName;
    // Q1 and Q2 give 64 and 96 in either case. With m_bIsIfix set, another name gives 0, which
    // sends ReadAlarmQueue to the named read; without it, an unknown name leaves the number as it
    // was.
    if (queueName == "Q1")
        state.m_nQueueNumber = kFirstNumberedQueue;
    else if (queueName == "Q2")
        state.m_nQueueNumber = kSecondNumberedQueue;
    else if (state.m_bIsIfix)
        state.m_nQueueNumber = 0;
    else if (queueName == "AlarmUserQueue1")
        state.m_nQueueNumber = kFirstNumberedQueue;
    else if (queueName == "AlarmUserQueue2")
        state.m_nQueueNumber = kSecondNumberedQueue;
}

bool ReadAlarmQueue(CFixMessageArray &messages)
{
    CFixAccessState &state = FixAccessState();
    // Reading needs the detection's libraries; without them nothing is called.
    if (!AreFixLibrariesLoaded())
        return false;
    if (state.m_nQueueNumber == 0 && state.m_bIsIfix)
        return ReadNamedQueue(state, messages);
    return ReadNumberedQueue(state, messages);
}
