#pragma once
// The program on Qt: the application object (offscreen when there is no
// display), the one-copy rule, the termination signals and the main window,
// driven by CQuorvelApp's start-up. Returns the exit code.
#include "app/QuorvelApp.h"

int RunQuorvel(int argc, char **argv, CQuorvelApp &app, const CQuorvelApp::MainWindowFactory &createMainWindow);

// Chooses Qt's offscreen platform when neither an X nor a Wayland display is
// there and no platform was asked for. Call before the application object
// is made.
void ChooseOffscreenWithoutDisplay();
