#pragma once
// Texts the front ends show outside the main window, in UTF-8 (the user
// interface is German).

namespace resources {

// Caption and text of the note a later start shows when a copy of the
// program runs but does not answer (it may hang in a call to the node).
inline constexpr char kRunningCopyCaption[] = "Quorvel: Programmstart";
inline constexpr char kRunningCopyNotAnswering[] =
    "Quorvel l\u00e4uft bereits, antwortet aber nicht.\n"
    "Dieser Start wird beendet. Warten Sie, bis das laufende Quorvel wieder reagiert, oder beenden "
    "Sie es.";

// The about display: its caption, the program's purpose and the label of
// the program file's path.
inline constexpr char kAboutCaption[] = "Info \u00fcber Quorvel";
inline constexpr char kAboutPurpose[] =
    "Verbindet einen iFIX- oder FIX32-Knoten mit dem Alarmierungsserver Norvicaster.";
inline constexpr char kAboutProgramFile[] = "Programmdatei: ";

} // namespace resources
