// The event sink's text conversion: the VARIANT a paging server's event
// brings, in the ANSI code page as the program's sink gets it; then a
// seeded stream of random calls, the same the campaign program
// fuzz_windows_event_text runs a million of.
#include "fuzz/windows/RandomEventCalls.h"
#include "tests/support/NamedRows.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using named_rows::PrintTo;
using random_events::CRecordingEvents;

// One row of the table: make fills an argument that is already initialised as empty, and whatever
// it allocates there passes to the test, which clears the argument at the end. For a result other
// than S_OK the text is not compared.
struct SinkTextCase
{
    const char *name;
    std::function<void(VARIANT &)> make;
    HRESULT result;
    std::string text; // what the sink passes on when the result is S_OK
};

// The length is passed on its own because a BSTR may hold NULs: L"a\0b" with size 3 stays three
// characters, where a call that looks for the terminator would stop after "a". The VARIANT owns
// the new string.
void Text(VARIANT &v, const std::wstring &text)
{
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

class ComEventSinkText : public testing::TestWithParam<SinkTextCase>
{
};

TEST_P(ComEventSinkText, PassesTheTextOnInTheAnsiCodePage)
{
    CRecordingEvents events;
    CComEventSink *sink = new CComEventSink(&events, IID_IDispatch);
    VARIANT argument;
    VariantInit(&argument);
    GetParam().make(argument);
    // One positional argument and no named ones.
    DISPPARAMS params{&argument, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = sink->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                    &result, nullptr, nullptr);
    EXPECT_EQ(hr, GetParam().result);
    if (GetParam().result == S_OK) {
        EXPECT_EQ(events.calls, 1);
        // Both sides are std::string, so the comparison covers the bytes after a NUL as well.
        EXPECT_EQ(events.last, GetParam().text);
    } else {
        // A refused argument must not reach the receiver at all, not even as an empty text.
        EXPECT_EQ(events.calls, 0);
    }
    // Frees a string or array the row made. For a VT_BYREF argument it leaves the string referred
    // to alone, so that one stays with g_referenced.
    VariantClear(&argument);
    ComEventSinkDeleter()(sink);
}

// Lives outside the lambda because the VARIANT holds only its address, which must still be valid
// when Invoke reads it.
BSTR g_referenced = nullptr;

INSTANTIATE_TEST_SUITE_P(
    Variants, ComEventSinkText,
    testing::Values(
        SinkTextCase{"Text", [](VARIANT &v) { Text(v, L"CallSigned(SCADA1|T1)"); }, S_OK,
                     "CallSigned(SCADA1|T1)"},
        SinkTextCase{"TextWithNul", [](VARIANT &v) { Text(v, std::wstring(L"a\0b", 3)); }, S_OK,
                     std::string("a\0b", 3)},
        SinkTextCase{"LoneSurrogate", [](VARIANT &v) { Text(v, L"\xD800x"); }, S_OK, "?x"},
        SinkTextCase{"NullText",
                     [](VARIANT &v) {
                         V_VT(&v) = VT_BSTR;
                         V_BSTR(&v) = nullptr;
                     },
                     S_OK, ""},
        SinkTextCase{"TextByReference",
                     [](VARIANT &v) {
                         // Does nothing on the first run, when the pointer is null; if the tests
                         // are repeated in one process, it frees the string of the run before.
                         SysFreeString(g_referenced);
                         g_referenced = SysAllocString(L"ref");
                         V_VT(&v) = VT_BYREF | VT_BSTR;
                         V_BSTRREF(&v) = &g_referenced;
                     },
                     S_OK, "ref"},
        SinkTextCase{"Empty", [](VARIANT &v) { V_VT(&v) = VT_EMPTY; }, S_OK, ""},
        SinkTextCase{"Number",
                     [](VARIANT &v) {
                         V_VT(&v) = VT_I4;
                         V_I4(&v) = 42;
                     },
                     S_OK, "42"},
        SinkTextCase{"Null", [](VARIANT &v) { V_VT(&v) = VT_NULL; }, DISP_E_TYPEMISMATCH, ""},
        SinkTextCase{"Array",
                     [](VARIANT &v) {
                         V_VT(&v) = VT_ARRAY | VT_I4;
                         V_ARRAY(&v) = SafeArrayCreateVector(VT_I4, 0, 2);
                     },
                     DISP_E_TYPEMISMATCH, ""}),
    named_rows::RowName());

TEST(ComEventSinkRandomCalls, EveryCallIsAnsweredAsItShouldBe)
{
    CRecordingEvents events;
    CComEventSink *sink = new CComEventSink(&events, IID_IDispatch);
    // With a fixed seed the generator yields the same numbers on each run, so the call number in a
    // failure message is enough to find that call again.
    std::mt19937 random(20261216);
    int passedOn = 0;
    for (int call = 1; call <= 20000; ++call) {
        const random_events::CallOutcome outcome = random_events::InvokeOnce(*sink, events, random);
        ASSERT_EQ(outcome.fault, "") << "call " << call;
        passedOn += outcome.textPassedOn;
    }
    // Most calls have the right form, so the conversion is what is tried.
    EXPECT_GT(passedOn, 10000);
    ComEventSinkDeleter()(sink);
}

} // namespace
