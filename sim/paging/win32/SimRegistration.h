#pragma once
// /RegServer and /UnregServer: the class, its ProgID, its two interfaces
// (marshalled by the type library) and the type library embedded in the
// program, for the user and for the machine (Wine's COM finds a class only
// when it is registered machine-wide too).
int RegisterSimServer();
int UnregisterSimServer();
