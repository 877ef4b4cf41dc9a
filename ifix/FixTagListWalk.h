#pragma once
// One pass over the node's tag list, block types 2 to 255, one name per call
// of EdaListTags, that can stop after any call and go on later. Internal to
// ifix/.
#include <cstdint>
#include <string>

class CFixTagListWalk
{
public:
    explicit CFixTagListWalk(std::string node);

    // True once every type has been listed, the pass has used up its calls,
    // or the node's libraries cannot list.
    bool IsOver() const { return m_bOver; }
    // Makes one list call; true when it delivered a name, which then comes
    // with the type it was listed under. Each call's status becomes the
    // layer's last status.
    bool Step(std::string &name, int &type);

private:
    void NextType();

    std::string m_strNode;
    std::int16_t m_nType;
    std::int16_t m_nPosition = 0;
    int m_nCallsInType = 0;
    int m_nCallsLeft;
    bool m_bOver = false;
};
