#pragma once
// The alarm the whole-program tests of both systems follow through the node:
// the profile that forwards it with node and tag behind "KOMMT" (priorities
// and both acknowledgement directions on), raising it in the node's queue
// through fixsim, and the send2 the server must receive for it. Templates
// over each system's world, whose options and node kinds have the same
// names.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace forwarded_alarm {

using ProfileSections = std::map<std::string, std::map<std::string, std::string>>;

inline ProfileSections ForwardingProfile(int signMode = 0)
{
    return {
        {"Messages",
         {{"AddNode", "1"}, {"AddTag", "1"}, {"TxtComming", "KOMMT"}, {"TxtGoing", "GEHT"},
          {"TransferAreasAtoP", "1"}, {"TransferGoingMessages", "1"}, {"UseMessagePriority", "1"}}},
        {"Signing",
         {{"SignFixToNorv", "1"}, {"SignFixToNorvMode", std::to_string(signMode)}, {"SignNorvToFix", "1"}}},
    };
}

template <class Options, class Node>
Options ForwardingOptions(Node node, int signMode = 0)
{
    Options options;
    options.node = node;
    options.profile = ForwardingProfile(signMode);
    return options;
}

// A coming alarm of SCADA1 for the tag in the world's queue: area
// Norvicaster.Team1 on iFIX, the one-letter area C on FIX32; priority code 0
// (sent as 3).
template <class World, class Node>
void RaiseAlarm(World &world, Node node, const std::string &tag, const std::string &text)
{
    std::string output;
    std::vector<std::string> arguments = {"raise", world.Queue(), "SCADA1", tag, text};
    if (node == Node::IFix)
        arguments.insert(arguments.end(), {"--area", "Norvicaster.Team1"});
    else
        arguments.insert(arguments.end(), {"--areas", "C"});
    ASSERT_EQ(world.Fixsim(arguments, &output), 0) << output;
}

template <class Node>
std::string ExpectedSend2(Node node, const std::string &tag, const std::string &text)
{
    const std::string area = node == Node::IFix ? "Team1" : "C";
    return "[send2(\"" + area + "\",\"KOMMT SCADA1 " + tag + " " + text + "\",\"\",3,\"Quorvel\",\"SCADA1|" + tag
           + "\",)]";
}

} // namespace forwarded_alarm
