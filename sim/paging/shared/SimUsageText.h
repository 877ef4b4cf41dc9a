#pragma once
// The parts of norvicaster-sim's usage text that are the same on every
// platform; each simulator adds how it is reached (the bus or COM).
namespace simcore {

// The usage lines of the control commands.
inline constexpr char kControlUsageLines[] =
    "       norvicaster-sim ack CALL-ID [--by NAME] [--at HH:MM] [--on-next-command]\n"
    "       norvicaster-sim event TEXT [--on-next-command]\n"
    "       norvicaster-sim fail on|off\n"
    "       norvicaster-sim delay MS\n"
    "       norvicaster-sim calls | commands | sinks | quit\n";

// The options of 'serve', after its heading.
inline constexpr char kServeOptions[] =
    "  --fail          answer every command with an error\n"
    "  --delay MS      answer commands MS milliseconds late (at most 600000)\n"
    "  --log FILE      also append every line to FILE\n";

// The control commands with their heading, all but 'quit', whose effect on
// the clients each platform tells in its own words.
inline constexpr char kControlCommands[] =
    "Controlling a running server:\n"
    "  ack CALL-ID     report the call as acknowledged: fires\n"
    "                  [CallSigned(\"NAME\",\"HH:MM\",\"CALL-ID\")] to every advised sink\n"
    "    --by NAME     who acknowledged it (default: Operator)\n"
    "    --at HH:MM    the time reported (default: now)\n"
    "  event TEXT      fire any event text to every advised sink\n"
    "    --on-next-command  (ack and event) hold the event until the next command\n"
    "                  arrives and fire it before that command is answered\n"
    "  fail on|off     make every command fail, or succeed again\n"
    "  delay MS        answer commands MS milliseconds late (0: at once)\n"
    "  calls           list the calls and their state (open, signed, aborted)\n"
    "  commands        list the commands received, oldest first\n"
    "  sinks           list the advised sinks\n";

// The variables that set the serving options, after the heading.
inline constexpr char kServeEnvironment[] =
    "  NORVICASTER_SIM_FAIL      on: serve as with --fail\n"
    "  NORVICASTER_SIM_DELAY     milliseconds: serve as with --delay\n"
    "  NORVICASTER_SIM_LOG       a file: serve as with --log\n";

inline constexpr char kExitStatus[] = "Exit status: 0 done, 1 failed, 2 wrong usage.\n";

} // namespace simcore
