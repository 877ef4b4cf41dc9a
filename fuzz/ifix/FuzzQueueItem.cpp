// Decodes arbitrary queue items, as a node library may fill them: the first
// byte chooses the numbered-queue record or the named-queue block, the rest
// fills it (zero-padded, cut at its size).
#include "ifix/FixMessage.h"
#include "ifix/FixRecordDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Touch(const CFixMessageArray &messages)
{
    std::size_t total = 0;
    for (int i = 0; i < messages.GetSize(); ++i) {
        const CFixMessage &m = messages[i];
        total += m.m_strArea.size() + m.m_strNode.size() + m.m_strTag.size() + m.m_strText.size()
                 + m.m_strUserTxt1.size() + m.m_strUserTxt2.size();
        // Every text was read within its room (the larger of the two forms').
        if (m.m_strTag.size() > IFIX_TAG2_ROOM || m.m_strNode.size() > IFIX_NODE_ROOM
            || m.m_strText.size() > FIX32_TEXT_ROOM || m.m_strArea.size() > IFIX_AREA_NAME_ROOM
            || m.m_strUserTxt1.size() > IFIX_USER_TEXT1_ROOM || m.m_strUserTxt2.size() > IFIX_USER_TEXT2_ROOM)
            std::abort();
    }
    if (messages.GetSize() > 16)
        std::abort();
    (void)total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    CFixMessageArray messages;
    if (data[0] % 2 == 0) {
        unsigned char record[FIX32_RECORD_SIZE] = {};
        std::memcpy(record, data + 1, size - 1 < sizeof record ? size - 1 : sizeof record);
        DecodeFix32Record(record, messages);
    } else {
        static unsigned char block[IFIX_BLOCK_SIZE];
        std::memset(block, 0, sizeof block);
        std::memcpy(block, data + 1, size - 1 < sizeof block ? size - 1 : sizeof block);
        DecodeIfixBlock(block, messages);
    }
    Touch(messages);
    return 0;
}
