#pragma once
// One alarm taken from the node's alarm user queue, and the per-tick array of
// them. Header-only: the queue reader (ifix/) fills it and the translation
// (forwarding/) reads it, so neither has to link the other for it.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

class CFixMessage
{
public:
    bool m_bComming = false;     // true: the alarm comes; false: it goes
    std::string m_strArea;       // "A".."P" (FIX32), an area name or "ALL" (iFIX)
    std::string m_strNode;
    std::string m_strTag;
    std::string m_strText;
    std::string m_strUserTxt1;   // empty for FIX32 records
    std::string m_strUserTxt2;   // empty for FIX32 records
    int m_nPriority = 0;         // 3, 4 or 0, as the reader maps the source's code
    int m_nState = 0;            // FIX32: the item's signed status byte; iFIX: -1
};

class CFixMessageArray
{
public:
    // Appends a copy and returns its index.
    int Add(const CFixMessage &record)
    {
        m_records.push_back(record);
        return static_cast<int>(m_records.size()) - 1;
    }

    int GetSize() const { return static_cast<int>(m_records.size()); }

    // The record itself, so that in-place changes stay in the array. An index
    // outside the array is a programming error, reported as an invalid
    // argument whichever side it lies on.
    CFixMessage &operator[](int index) { return m_records[Checked(index)]; }
    const CFixMessage &operator[](int index) const { return m_records[Checked(index)]; }

private:
    std::size_t Checked(int index) const
    {
        if (index < 0 || static_cast<std::size_t>(index) >= m_records.size())
            throw std::invalid_argument("CFixMessageArray: index outside the array");
        return static_cast<std::size_t>(index);
    }

    std::vector<CFixMessage> m_records;
};
