#pragma once
// Names the core shares with the Windows headers: status numbers, dialog
// results, system commands and control notifications. On Windows they come
// from the system headers, so that a file may include <windows.h> before or
// after any core header; elsewhere this file gives them the same values.
#include <cstdint>

#ifdef _WIN32

#include <windows.h>
#include <olectl.h>

#else

using HRESULT = std::int32_t;

#endif

// An HRESULT from its unsigned spelling (0x80004005u), on either system.
constexpr HRESULT ToHResult(std::uint32_t value) { return static_cast<HRESULT>(value); }

#ifndef _WIN32

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = ToHResult(0x80004005u);
constexpr HRESULT E_NOINTERFACE = ToHResult(0x80004002u);
constexpr HRESULT E_POINTER = ToHResult(0x80004003u);
constexpr HRESULT REGDB_E_CLASSNOTREG = ToHResult(0x80040154u);
constexpr HRESULT CO_E_NOTINITIALIZED = ToHResult(0x800401F0u);
constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = ToHResult(0x80080005u);
constexpr HRESULT RPC_E_DISCONNECTED = ToHResult(0x80010108u);
constexpr HRESULT RPC_E_CALL_CANCELED = ToHResult(0x80010002u);
constexpr HRESULT CONNECT_E_NOCONNECTION = ToHResult(0x80040200u);

constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }

// Dialog results and buttons
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// System menu command
constexpr unsigned SC_CLOSE = 0xF060;

// Notification codes that arrive with a command from a control
constexpr int BN_CLICKED = 0;
constexpr int CBN_SELCHANGE = 1;
constexpr int CBN_EDITCHANGE = 5;
constexpr int EN_CHANGE = 0x0300;

#endif
