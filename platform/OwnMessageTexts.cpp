#include "platform/OwnMessageTexts.h"

#include <iterator>

namespace platform {

namespace {

struct MessageEntry
{
    std::uint32_t code;
    const char *text;
};

// Windows error codes; an HRESULT of facility 7 (0x8007xxxx) wraps them.
// clang-format off
constexpr MessageEntry kErrorTexts[] = {
    {0, "Der Vorgang wurde erfolgreich beendet."},
    {2, "Das System kann die angegebene Datei nicht finden."},
    {3, "Das System kann den angegebenen Pfad nicht finden."},
    {5, "Zugriff verweigert"},
    {8, "Nicht genügend Speicher verfügbar, um diesen Befehl zu verarbeiten."},
    {14, "Nicht genügend Speicher für diesen Vorgang."},
    {87, "Falscher Parameter."},
    {126, "Das angegebene Modul wurde nicht gefunden."},
    {127, "Die angegebene Prozedur wurde nicht gefunden."},
    {1460, "Dieser Vorgang wurde wegen Zeitüberschreitung zurückgegeben."},
    {1722, "Der RPC-Server ist nicht verfügbar."},
    {1726, "Fehler beim Remoteprozeduraufruf."},
    {1727, "Fehler beim Remoteprozeduraufruf. Er wurde nicht ausgeführt."},
};

// The status numbers of the object layer. The paging-server link reports with
// them (no session bus, server not registered, activation failed, interface
// missing, server gone, other failure; on Windows also an identifier in the
// profile that is none), so the texts say what they mean here.
constexpr MessageEntry kResultTexts[] = {
    {0x80004001, "Nicht implementiert"},
    {0x80004002, "Schnittstelle nicht unterstützt"},
    {0x80004003, "Ungültiger Zeiger"},
    {0x80004004, "Vorgang abgebrochen"},
    {0x80004005, "Unbekannter Fehler"},
    {0x8000FFFF, "Schwerwiegender Fehler"},
    {0x80010002, "Der Aufruf wurde abgebrochen: der Server hat nicht rechtzeitig geantwortet."},
    {0x80010007, "Der Server wurde während des Aufrufs beendet; der Aufruf wurde möglicherweise ausgeführt."},
    {0x80010108, "Das aufgerufene Objekt wurde von den Clients getrennt."},
    {0x80040154, "Klasse nicht registriert"},
    {0x800401F0, "Der Sitzungsbus ist nicht erreichbar."},
    {0x800401F3, "Ungültige Klassenzeichenfolge"},
    {0x800401F4, "Ungültige Schnittstellenzeichenfolge"},
    {0x80080005, "Fehler bei der Serverausführung"},
};
// clang-format on

const char *Find(const MessageEntry *begin, const MessageEntry *end, std::uint32_t code)
{
    for (const MessageEntry *entry = begin; entry != end; ++entry) {
        if (entry->code == code)
            return entry->text;
    }
    return nullptr;
}

constexpr std::uint32_t kWin32ResultMask = 0xFFFF0000;
constexpr std::uint32_t kWin32ResultBase = 0x80070000;

} // namespace

std::string GetOwnMessageText(std::uint32_t code)
{
    const char *text = Find(std::begin(kResultTexts), std::end(kResultTexts), code);
    if (text == nullptr && (code & kWin32ResultMask) == kWin32ResultBase && (code & 0xFFFF) != 0)
        text = Find(std::begin(kErrorTexts), std::end(kErrorTexts), code & 0xFFFF);
    if (text == nullptr && code < 0x10000)
        text = Find(std::begin(kErrorTexts), std::end(kErrorTexts), code);
    return text != nullptr ? std::string(text) : std::string();
}

} // namespace platform
