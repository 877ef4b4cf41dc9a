/*
 * Lays a queue item's fields into memory the caller owns, as one flat record or as fifteen
 * separate areas. Both encoders write just the bytes they have values for and clear nothing, so
 * whatever the memory held before stays in the gaps and behind short texts.
 */
#include "sim/ifix/RecordEncoding.h"

#include "ifix/FixLibraryAbi.h"

#include <algorithm>
#include <cstring>

namespace fixsim {
namespace {

void PutText(unsigned char *target, std::size_t room, const std::string &text)
{
    std::memcpy(target, text.data(), std::min(room, text.size()));
}

// Copied bytewise because the target need not be aligned for an integer; the byte order is the
// host's.
void PutInt(void *target, std::int32_t value) { std::memcpy(target, &value, sizeof value); }

unsigned char *Area(void *const areas[15], int number)
{
    // Areas count from 1: area 13 is areas[12].
    return static_cast<unsigned char *>(areas[number - 1]);
}

} // namespace

void EncodeNumberedRecord(const QueueItem &item, unsigned char *record)
{
    // Low byte first on any host: a mask of 0x0102 is stored as 02 01.
    record[FIX32_AREA_MASK_OFFSET] = static_cast<unsigned char>(item.areaMask & 0xFF);
    record[FIX32_AREA_MASK_OFFSET + 1] = static_cast<unsigned char>(item.areaMask >> 8);
    PutText(record + FIX32_TEXT_OFFSET, FIX32_TEXT_ROOM, item.text);
    PutText(record + FIX32_TAG_OFFSET, FIX32_TAG_ROOM, item.tag);
    PutText(record + FIX32_NODE_OFFSET, FIX32_NODE_ROOM, item.node);
    record[FIX32_PRIORITY_OFFSET] = static_cast<unsigned char>(item.priority);
    // A negative state keeps its bit pattern: -1 is stored as 0xFF.
    record[FIX32_STATE_OFFSET] = static_cast<unsigned char>(item.state);
}

void EncodeNamedAreas(const QueueItem &item, void *const areas[15])
{
    // Offsets below are relative to each area: the library sees only the
    // fifteen pointers.
    PutInt(Area(areas, 1), item.kind);
    PutInt(Area(areas, 3), item.priority);
    PutText(Area(areas, 4), IFIX_TEXT_ROOM, item.text);
    PutText(Area(areas, 5), IFIX_NODE_ROOM, item.node);
    // Written as given, so it may differ from the number of names copied below.
    PutInt(Area(areas, 7), item.areaCount);
    // Names beyond the last slot are dropped.
    const std::size_t slots = std::min<std::size_t>(item.areaNames.size(), IFIX_AREA_NAME_SLOTS);
    for (std::size_t slot = 0; slot < slots; ++slot)
        PutText(Area(areas, 8) + slot * IFIX_AREA_NAME_ROOM, IFIX_AREA_NAME_ROOM,
                item.areaNames[slot]);
    unsigned char *alarm = Area(areas, 11);
    // The constants count from the start of the whole item, so the area's own start is subtracted.
    PutText(alarm + (IFIX_TAG_OFFSET - IFIX_ALARM_AREA_OFFSET), IFIX_TAG_ROOM, item.tag);
    PutText(alarm + (IFIX_TAG2_OFFSET - IFIX_ALARM_AREA_OFFSET), IFIX_TAG2_ROOM, item.tag2);
    alarm[IFIX_COMING_OFFSET - IFIX_ALARM_AREA_OFFSET] = item.coming ? 1 : 0;
    unsigned char *user = Area(areas, 13);
    PutText(user + (IFIX_USER_TEXT1_OFFSET - IFIX_USER_AREA_OFFSET), IFIX_USER_TEXT1_ROOM,
            item.userText1);
    PutText(user + (IFIX_USER_TEXT2_OFFSET - IFIX_USER_AREA_OFFSET), IFIX_USER_TEXT2_ROOM,
            item.userText2);
}

} // namespace fixsim
