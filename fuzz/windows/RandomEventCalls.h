#pragma once
// Random calls of an event sink's IDispatch::Invoke, as a paging server's
// events could arrive through COM: the dispatch id, the call's flags, the
// count of arguments and of named ones vary, and the text comes as any
// VARIANT that marshals (a BSTR of random UTF-16 with NULs and lone
// surrogates, numbers, dates, booleans, errors, empty and null, by
// reference or not, an array, a null interface). Each call is checked: the
// sink answers only with a result a caller can expect, passes on a text
// only for a call of the right form, and a BSTR's text arrives whole (its
// NULs kept, ASCII unchanged, no more than two bytes a unit).
// libFuzzer does not build for Windows, so this is what fuzzes the event
// text conversion there: a seeded generator instead of coverage feedback.
#include "server/PagingServer.h"
#include "server/com/ComEventSink.h"

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <random>
#include <string>

namespace random_events {

class CRecordingEvents : public IServerEvents
{
public:
    std::int32_t HandleEvent(const std::string &text) override
    {
        ++calls;
        last = text;
        return static_cast<std::int32_t>(text.size());
    }

    int calls = 0;
    std::string last;
};

struct CallOutcome
{
    // Empty when the call was answered as it should be; what went wrong
    // otherwise.
    std::string fault;
    bool textPassedOn = false;
};

// Random UTF-16: mostly ASCII, then Latin-1, other BMP characters, NULs,
// surrogate pairs and lone surrogates.
inline std::wstring RandomWide(std::mt19937 &random)
{
    std::uniform_int_distribution<int> length(0, 64);
    std::uniform_int_distribution<int> kind(0, 9);
    std::wstring text;
    for (int n = length(random); n > 0; --n) {
        switch (kind(random)) {
        case 0:
            text += L'\0';
            break;
        case 1:
            text += static_cast<wchar_t>(0xA0 + random() % 0x60);
            break;
        case 2:
            text += static_cast<wchar_t>(0x100 + random() % 0xD700);
            break;
        case 3:
            text += static_cast<wchar_t>(0xD800 + random() % 0x400);
            text += static_cast<wchar_t>(0xDC00 + random() % 0x400);
            break;
        case 4:
            text += static_cast<wchar_t>(0xD800 + random() % 0x800);
            break;
        default:
            text += static_cast<wchar_t>(0x20 + random() % 0x5F);
            break;
        }
    }
    return text;
}

inline bool IsAscii(const std::wstring &text)
{
    for (wchar_t c : text) {
        if (c > 0x7F)
            return false;
    }
    return true;
}

// One random call; the sink's handler must be `events`.
inline CallOutcome InvokeOnce(CComEventSink &sink, CRecordingEvents &events, std::mt19937 &random)
{
    CallOutcome outcome;
    const int callsBefore = events.calls;
    // Mostly the one right form, so that the text's conversion is reached.
    const bool rightForm = random() % 8 != 0;
    const DISPID id = rightForm || random() % 2 ? 1 : static_cast<DISPID>(random() % 5) - 1;
    const WORD flags = rightForm ? DISPATCH_METHOD : static_cast<WORD>(random() % 16);
    const UINT argumentCount = rightForm ? 1 : static_cast<UINT>(random() % 3);
    const UINT namedCount = rightForm || argumentCount == 0 ? 0 : static_cast<UINT>(random() % 2);

    VARIANT arguments[2];
    VARIANT referenced;
    VariantInit(&arguments[0]);
    VariantInit(&arguments[1]);
    VariantInit(&referenced);
    std::wstring wide;
    bool isText = false;
    for (UINT i = 0; i < argumentCount; ++i) {
        VARIANT &v = arguments[i];
        switch (random() % 12) {
        case 0:
            V_VT(&v) = VT_EMPTY;
            break;
        case 1:
            V_VT(&v) = VT_NULL;
            break;
        case 2:
            V_VT(&v) = VT_I4;
            V_I4(&v) = static_cast<LONG>(random());
            break;
        case 3:
            V_VT(&v) = VT_R8;
            V_R8(&v) = std::uniform_real_distribution<double>(-1e300, 1e300)(random);
            break;
        case 4:
            V_VT(&v) = VT_DATE;
            V_DATE(&v) = std::uniform_real_distribution<double>(-700000, 2900000)(random);
            break;
        case 5:
            V_VT(&v) = VT_BOOL;
            V_BOOL(&v) = random() % 2 ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case 6:
            V_VT(&v) = VT_ERROR;
            V_ERROR(&v) = static_cast<SCODE>(random());
            break;
        case 7:
            V_VT(&v) = VT_DISPATCH;
            V_DISPATCH(&v) = nullptr;
            break;
        case 8:
            V_VT(&v) = VT_ARRAY | VT_I4;
            V_ARRAY(&v) = SafeArrayCreateVector(VT_I4, 0, 3);
            break;
        case 9: {
            // A text by reference.
            wide = RandomWide(random);
            V_VT(&referenced) = VT_BSTR;
            V_BSTR(&referenced) = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
            V_VT(&v) = VT_BYREF | VT_BSTR;
            V_BSTRREF(&v) = &V_BSTR(&referenced);
            isText = i == 0;
            break;
        }
        case 10:
            // A null BSTR is the empty text.
            V_VT(&v) = VT_BSTR;
            V_BSTR(&v) = nullptr;
            wide.clear();
            isText = i == 0;
            break;
        default:
            wide = RandomWide(random);
            V_VT(&v) = VT_BSTR;
            V_BSTR(&v) = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
            isText = i == 0;
            break;
        }
    }
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{arguments, namedCount > 0 ? &named : nullptr, argumentCount, namedCount};
    VARIANT result;
    VariantInit(&result);
    UINT badArgument = 99;
    const bool paramsGiven = random() % 16 != 0;
    const HRESULT hr = sink.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags,
                                   paramsGiven ? &params : nullptr, &result, nullptr, &badArgument);

    const bool wellFormed = id == 1 && (flags & DISPATCH_METHOD) != 0 && paramsGiven
        && argumentCount == 1 && namedCount == 0;
    outcome.textPassedOn = events.calls > callsBefore;
    if (hr == S_OK) {
        if (!wellFormed)
            outcome.fault = "a call of the wrong form was answered S_OK";
        else if (!outcome.textPassedOn)
            outcome.fault = "S_OK without the text passed on";
        else if (V_VT(&result) != VT_I4 || V_I4(&result) != static_cast<LONG>(events.last.size()))
            outcome.fault = "the handler's answer did not come back";
    } else if (hr == DISP_E_TYPEMISMATCH) {
        if (!wellFormed || isText)
            outcome.fault = "a type mismatch for a call of the wrong form or for a text";
        else if (badArgument != 0)
            outcome.fault = "a type mismatch that does not name the argument";
    } else if (hr != DISP_E_MEMBERNOTFOUND && hr != DISP_E_BADPARAMCOUNT
               && hr != DISP_E_NONAMEDARGS) {
        outcome.fault = "an unexpected result " + std::to_string(static_cast<unsigned long>(hr));
    } else if (wellFormed) {
        outcome.fault = "a call of the right form was refused";
    }
    if (outcome.textPassedOn && hr != S_OK && outcome.fault.empty())
        outcome.fault = "the text was passed on for a refused call";
    if (outcome.fault.empty() && wellFormed && isText && hr == S_OK) {
        const std::string &text = events.last;
        std::size_t wideNuls = 0;
        for (wchar_t c : wide)
            wideNuls += c == L'\0';
        std::size_t nuls = 0;
        for (char c : text)
            nuls += c == '\0';
        if (nuls != wideNuls)
            outcome.fault = "NULs of the text were lost";
        else if (IsAscii(wide) && text != std::string(wide.begin(), wide.end()))
            outcome.fault = "an ASCII text changed";
        else if (text.size() > 2 * wide.size())
            outcome.fault = "the text grew beyond two bytes a unit";
    }

    VariantClear(&result);
    for (UINT i = 0; i < argumentCount; ++i) {
        if (V_VT(&arguments[i]) != (VT_BYREF | VT_BSTR))
            VariantClear(&arguments[i]);
    }
    VariantClear(&referenced);
    return outcome;
}

} // namespace random_events
