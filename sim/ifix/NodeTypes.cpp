/*
 * Translates statuses and operations into text and queue names into references and back. Each
 * function works from its argument or object alone, so calls may come in any order.
 */
#include "sim/ifix/NodeTypes.h"

namespace fixsim {

std::string BuiltInStatusText(int status)
{
    switch (status) {
    case kStatusOk: return "Success";
    case kStatusNodeNotFound: return "Node not found";
    case kStatusTagNotFound: return "Tag not found in the process database";
    case kStatusFieldNotFound: return "Field not found";
    case kStatusQueueNotFound: return "Alarm user queue not found";
    case kStatusInvalidArgument: return "Invalid argument";
    case kStatusNoDatabase: return "Node database not available";
    case kStatusDatabaseError: return "Node database error";
    case kStatusDatabaseBusy: return "Node database busy";
    case kStatusQueueEmpty: return "Alarm user queue is empty";
    // An unknown code gives an empty string, which no listed status does.
    default: return std::string();
    }
}

const char *OperationName(Operation operation)
{
    switch (operation) {
    case Operation::Read: return "read";
    case Operation::Write: return "write";
    case Operation::List: return "list";
    case Operation::Take: return "take";
    }
    return "any";
}

QueueRef QueueRef::Parse(const std::string &text)
{
    QueueRef queue;
    // The match is exact: "Q1" gives number 64, while "q1" or "064" becomes a name with number 0.
    if (text == "64" || text == "Q1")
        queue.number = 64;
    else if (text == "96" || text == "Q2")
        queue.number = 96;
    else
        queue.name = text;
    return queue;
}

std::string QueueRef::Display() const
{
    // A numbered queue shows its number, so one parsed from "Q2" displays as "96".
    return number != 0 ? std::to_string(number) : name;
}

} // namespace fixsim
