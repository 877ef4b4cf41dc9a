#include "ifix/FixRecordDecoder.h"

#include "ifix/FixMessage.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Only the first 82 characters of a longer alarm text are dropped: the
// numbered queue puts a fixed-width prefix in front of the text.
constexpr std::size_t kFix32TextCut = 82;
constexpr int kAlarmKind = 1;

std::string TextIn(const unsigned char *at, std::size_t room)
{
    const char *text = reinterpret_cast<const char *>(at);
    return std::string(text, ::strnlen(text, room));
}

std::int32_t IntAt(const unsigned char *at)
{
    std::int32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Priority code of the node to the priority the server gets: 0 gives 3, 1 gives 4, else 0.
int MapFixPriority(int code)
{
    switch (code) {
    case 0: return 3;
    case 1: return 4;
    default: return 0;
    }
}

} // namespace

void DecodeFix32Record(const unsigned char (&record)[FIX32_RECORD_SIZE],
                       CFixMessageArray &messages)
{
    CFixMessage message;
    const auto state = static_cast<std::int8_t>(record[FIX32_STATE_OFFSET]);
    message.m_nState = state;
    message.m_bComming = state != 0;
    message.m_strNode = TextIn(record + FIX32_NODE_OFFSET, FIX32_NODE_ROOM);
    message.m_strTag = TextIn(record + FIX32_TAG_OFFSET, FIX32_TAG_ROOM);
    message.m_strText = TextIn(record + FIX32_TEXT_OFFSET, FIX32_TEXT_ROOM);
    message.m_nPriority = MapFixPriority(record[FIX32_PRIORITY_OFFSET]);
    if (message.m_strText.size() > kFix32TextCut)
        message.m_strText.erase(0, kFix32TextCut);

    const unsigned mask = record[FIX32_AREA_MASK_OFFSET]
                          | (static_cast<unsigned>(record[FIX32_AREA_MASK_OFFSET + 1]) << 8);
    for (int j = 0; j < 16; ++j) {
        if ((mask & (1u << j)) == 0)
            continue;
        message.m_strArea = std::string(1, static_cast<char>('A' + j));
        messages.Add(message);
    }
}

void DecodeIfixBlock(const unsigned char (&block)[IFIX_BLOCK_SIZE], CFixMessageArray &messages)
{
    CFixMessage message;
    const std::int32_t kind = IntAt(block + IFIX_KIND_OFFSET);
    message.m_nState = -1;
    message.m_bComming = kind == kAlarmKind && block[IFIX_COMING_OFFSET] != 0;
    message.m_strNode = TextIn(block + IFIX_NODE_OFFSET, IFIX_NODE_ROOM);
    message.m_strText = TextIn(block + IFIX_TEXT_OFFSET, IFIX_TEXT_ROOM);
    message.m_strUserTxt1 = TextIn(block + IFIX_USER_TEXT1_OFFSET, IFIX_USER_TEXT1_ROOM);
    message.m_strUserTxt2 = TextIn(block + IFIX_USER_TEXT2_OFFSET, IFIX_USER_TEXT2_ROOM);
    message.m_nPriority = MapFixPriority(IntAt(block + IFIX_PRIORITY_OFFSET));

    // Items of other kinds keep the tag only where the first name is empty,
    // so they are never forwarded under a tag that is not theirs.
    const std::string firstTag = TextIn(block + IFIX_TAG_OFFSET, IFIX_TAG_ROOM);
    if (kind == kAlarmKind)
        message.m_strTag = firstTag;
    if (firstTag.empty())
        message.m_strTag = TextIn(block + IFIX_TAG2_OFFSET, IFIX_TAG2_ROOM);

    const std::int32_t areaCount = IntAt(block + IFIX_AREA_NAME_COUNT_OFFSET);
    if (areaCount == 0) {
        message.m_strArea = "ALL";
        messages.Add(message);
        return;
    }
    // The block has room for fifteen names, whatever count the item states.
    const std::int32_t slots = areaCount < IFIX_AREA_NAME_SLOTS ? areaCount : IFIX_AREA_NAME_SLOTS;
    for (std::int32_t i = 0; i < slots; ++i) {
        const std::string name = TextIn(block + IFIX_AREA_NAMES_OFFSET + i * IFIX_AREA_NAME_ROOM,
                                        IFIX_AREA_NAME_ROOM);
        if (name.empty())
            continue;
        message.m_strArea = name;
        messages.Add(message);
    }
}
