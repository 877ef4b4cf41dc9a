#pragma once
// The alarm most whole-program tests follow: tag TAG of node SCADA1 raised in
// the area "Norvicaster.Team1", forwarded with node and tag behind the coming
// text "KOMMT", acknowledgements passed both ways.
#include "tests/e2e/QuorvelWorld.h"

#include <chrono>
#include <string>

// The profile for it; startServer as in WorldOptions.
WorldOptions TeamAlarmOptions(bool startServer = true);

// Raises the alarm "Alarm TAG" in the node's queue (a test failure if fixsim fails).
void RaiseTeamAlarm(QuorvelWorld &world, const std::string &tag);

// The send2 command the program hands to the server for it.
std::string TeamAlarmSend2(const std::string &tag);

// Whether the server has an advised sink within the time-out.
bool HasAdvisedSink(QuorvelWorld &world, std::chrono::milliseconds timeout = std::chrono::seconds(15));
