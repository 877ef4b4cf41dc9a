#pragma once
// Remembers which (program node, subject position) pairs have already failed
// during one Execute. The rest of a walk from a node depends only on the node
// and the position (groups are written on the way back and never read during
// the walk), so a pair that failed once fails again and need not be retried.
// This turns the worst cases of backtracking from polynomial of high degree or
// exponential into work proportional to nodes times positions.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CRegMatchMemo
{
public:
    // Keys are 0 to keyCount - 1, positions 0 to positionCount - 1. Rows are
    // allocated when a key is first marked, up to byteLimit bytes in all;
    // keys beyond that are simply not remembered.
    CRegMatchMemo(int keyCount, std::size_t positionCount, std::size_t byteLimit);

    bool IsFailed(int key, std::size_t position) const;
    void MarkFailed(int key, std::size_t position);
    // Marks first to last, both included.
    void MarkFailedRange(int key, std::size_t first, std::size_t last);

private:
    std::uint64_t *RowFor(int key);

    std::size_t m_nPositions;
    std::size_t m_nWordsPerRow;
    std::size_t m_nByteLimit;
    std::size_t m_nBytesUsed = 0;
    std::vector<std::int32_t> m_rowOfKey;
    std::vector<std::unique_ptr<std::uint64_t[]>> m_rows;
};
