/*
 * Remembers which pairs of key and position have failed, one bit each, in a row of 64-bit words
 * that a key gets at its first mark. Marks are dropped when the byte limit or memory runs out, so
 * a clear bit means only that no failure is recorded.
 */
#include "regex/RegMatchMemo.h"

#include <new>

namespace {

constexpr std::int32_t kNoRow = -1;
constexpr std::size_t kBitsPerWord = 64;

} // namespace

// Rows round up to whole words: 65 positions take two.
CRegMatchMemo::CRegMatchMemo(int keyCount, std::size_t positionCount, std::size_t byteLimit)
    : m_nPositions(positionCount)
    , m_nWordsPerRow((positionCount + kBitsPerWord - 1) / kBitsPerWord)
    , m_nByteLimit(byteLimit)
    , m_rowOfKey(static_cast<std::size_t>(keyCount > 0 ? keyCount : 0), kNoRow)
{
}

bool CRegMatchMemo::IsFailed(int key, std::size_t position) const
{
    if (key < 0 || static_cast<std::size_t>(key) >= m_rowOfKey.size() || position >= m_nPositions)
        return false;
    const std::int32_t row = m_rowOfKey[static_cast<std::size_t>(key)];
    if (row == kNoRow)
        return false;
    // Position 70 is bit 6 of word 1.
    const std::uint64_t word = m_rows[static_cast<std::size_t>(row)][position / kBitsPerWord];
    return (word >> (position % kBitsPerWord)) & 1U;
}

void CRegMatchMemo::MarkFailed(int key, std::size_t position)
{
    if (position >= m_nPositions)
        return;
    std::uint64_t *row = RowFor(key);
    if (row != nullptr)
        row[position / kBitsPerWord] |= std::uint64_t{1} << (position % kBitsPerWord);
}

void CRegMatchMemo::MarkFailedRange(int key, std::size_t first, std::size_t last)
{
    if (first > last || first >= m_nPositions)
        return;
    if (last >= m_nPositions)
        last = m_nPositions - 1;
    std::uint64_t *row = RowFor(key);
    if (row == nullptr)
        return;
    std::size_t position = first;
    // Single bits up to a word boundary, then whole words, then the rest: 60 to 200 sets 60 to 63
    // singly, two full words, and 192 to 200 singly.
    while (position <= last && position % kBitsPerWord != 0)
        MarkFailed(key, position++);
    while (position + kBitsPerWord - 1 <= last) {
        row[position / kBitsPerWord] = ~std::uint64_t{0};
        position += kBitsPerWord;
    }
    while (position <= last)
        MarkFailed(key, position++);
}

std::uint64_t *CRegMatchMemo::RowFor(int key)
{
    if (key < 0 || static_cast<std::size_t>(key) >= m_rowOfKey.size())
        return nullptr;
    std::int32_t &row = m_rowOfKey[static_cast<std::size_t>(key)];
    if (row != kNoRow)
        return m_rows[static_cast<std::size_t>(row)].get();
    const std::size_t rowBytes = m_nWordsPerRow * sizeof(std::uint64_t);
    // The used bytes grow only after this test, which keeps the subtraction from wrapping.
    if (rowBytes > m_nByteLimit - m_nBytesUsed)
        return nullptr;
    // Without memory the match still runs, only without the shortcut.
    std::unique_ptr<std::uint64_t[]> bits(new (std::nothrow) std::uint64_t[m_nWordsPerRow]());
    if (!bits)
        return nullptr;
    try {
        m_rows.push_back(std::move(bits));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    // Counted only once the row is stored, so a failed attempt costs no budget and a later mark
    // tries again.
    m_nBytesUsed += rowBytes;
    row = static_cast<std::int32_t>(m_rows.size() - 1);
    return m_rows.back().get();
}
