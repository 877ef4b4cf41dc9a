// What the node's libraries and this program must agree on, checked by the
// compiler in every build: the 32-bit Windows program cannot be run here, so
// whatever differs with the size of a pointer is pinned at compile time.
#include "ifix/FixLibraryAbi.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

namespace {

// The records are byte arrays read at fixed offsets (never a structure laid
// over them), so their layout does not depend on packing or on the size of a
// pointer: only the numbers below must hold.
static_assert(FIX32_RECORD_SIZE == 194);
static_assert(sizeof(std::int16_t) == 2 && sizeof(std::int32_t) == 4);
static_assert(FIX32_TEXT_OFFSET + FIX32_TEXT_ROOM <= FIX32_TAG_OFFSET);
static_assert(FIX32_TAG_OFFSET + FIX32_TAG_ROOM <= FIX32_NODE_OFFSET);
static_assert(FIX32_NODE_OFFSET + FIX32_NODE_ROOM <= FIX32_PRIORITY_OFFSET);
static_assert(FIX32_STATE_OFFSET < FIX32_RECORD_SIZE);

constexpr int kAreaOffsets[] = IFIX_AREA_OFFSETS;
static_assert(std::size(kAreaOffsets) == IFIX_AREA_COUNT && IFIX_AREA_COUNT == 15);
static_assert(IFIX_BLOCK_SIZE == 1668);

constexpr bool AreasAscendWithinBlock()
{
    for (std::size_t i = 1; i < std::size(kAreaOffsets); ++i)
        if (kAreaOffsets[i] <= kAreaOffsets[i - 1])
            return false;
    // The last area holds one 32-bit value.
    return kAreaOffsets[0] == 0 && kAreaOffsets[IFIX_AREA_COUNT - 1] + 4 == IFIX_BLOCK_SIZE;
}
static_assert(AreasAscendWithinBlock());
static_assert(IFIX_AREA_NAMES_OFFSET + IFIX_AREA_NAME_SLOTS * IFIX_AREA_NAME_ROOM
              <= IFIX_BLOCK_SIZE);
static_assert(IFIX_USER_TEXT2_OFFSET + IFIX_USER_TEXT2_ROOM <= kAreaOffsets[13]);
static_assert(IFIX_TAG2_OFFSET + IFIX_TAG2_ROOM <= IFIX_COMING_OFFSET);

// The window handle travels as an integer as wide as a pointer.
static_assert(sizeof(std::uintptr_t) == sizeof(void *));

#if defined(_WIN32) && !defined(_WIN64)
// 32-bit Windows: every node function is __stdcall (the callee takes its
// arguments off the stack; a caller of the other convention would leave the
// stack wrong after the first call). ArgumentBytes exists only for __stdcall
// pointers and counts what the callee removes, each argument taking at least
// one 4-byte slot: the same number as the @N of the names in the DLLs' .def
// files.
template <typename Function> struct ArgumentBytes;

template <typename Result, typename... Arguments>
struct ArgumentBytes<Result(__stdcall *)(Arguments...)>
{
    static constexpr std::size_t value = (((sizeof(Arguments) + 3) / 4 * 4) + ... + 0);
};

static_assert(ArgumentBytes<EdaReadFieldFn>::value == 16);
static_assert(ArgumentBytes<EdaWriteFieldFn>::value == 20);
static_assert(ArgumentBytes<EdaListTagsFn>::value == 28);
static_assert(ArgumentBytes<EdaTakeQueueItemFn>::value == 8);
static_assert(ArgumentBytes<EdaTakeNamedQueueItemFn>::value == 68);
static_assert(ArgumentBytes<FixAnnounceFn>::value == 12);
static_assert(ArgumentBytes<FixWithdrawFn>::value == 8);
static_assert(ArgumentBytes<FixStatusTextFn>::value == 12);
static_assert(ArgumentBytes<FixVersionFn>::value == 8);
static_assert(
    !std::is_same_v<EdaReadFieldFn,
                    std::int16_t (*)(const char *, const char *, const char *, std::int32_t *)>);
#endif

// Each pointer type is that of the function the header declares, so the
// libraries that implement the declarations are called as they expect.
static_assert(std::is_same_v<EdaReadFieldFn, decltype(&EdaReadField)>);
static_assert(std::is_same_v<EdaWriteFieldFn, decltype(&EdaWriteField)>);
static_assert(std::is_same_v<EdaListTagsFn, decltype(&EdaListTags)>);
static_assert(std::is_same_v<EdaTakeQueueItemFn, decltype(&EdaTakeQueueItem)>);
static_assert(std::is_same_v<EdaTakeNamedQueueItemFn, decltype(&EdaTakeNamedQueueItem)>);
static_assert(std::is_same_v<FixAnnounceFn, decltype(&FixAnnounce)>);
static_assert(std::is_same_v<FixWithdrawFn, decltype(&FixWithdraw)>);
static_assert(std::is_same_v<FixStatusTextFn, decltype(&FixStatusText)>);
static_assert(std::is_same_v<FixVersionFn, decltype(&FixVersion)>);

} // namespace
