#pragma once
// /RegServer and /UnregServer: the class, its ProgID, its two interfaces
// (marshalled by the type library) and the type library embedded in the
// program, for the user and for the machine (Wine's COM finds a class only
// when it is registered machine-wide too), in both views of the registry and
// for clients of both bitnesses: a 32-bit client of this 64-bit server
// cannot query its interfaces without the type library's "win32" key.
int RegisterSimServer();
int UnregisterSimServer();
