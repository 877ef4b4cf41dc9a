#pragma once
// A program without a console window answers --help and --version where it
// was started from: into the output it was given (a pipe or a file), else
// into the console of the command prompt that started it.
void ConnectToParentConsole();
