#pragma once
// A dialog template of the resources as the system's own extended dialog
// template (DLGTEMPLATEEX) in memory, for CreateDialogIndirectParam and
// DialogBoxIndirectParam: the dialog manager lays the controls out in dialog
// units of the template's font itself. One source of the layout for every
// front end.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace resources {
struct CDialogTemplate;
struct CDialogItem;
} // namespace resources

// The window and control styles a template's bits stand for.
DWORD DialogWindowStyle(unsigned templateStyle);
DWORD DialogWindowExStyle(unsigned templateStyle);
// The predefined window class atom (0x0080 button ... 0x0085 combo box).
WORD ControlClassAtom(const resources::CDialogItem &item);
DWORD ControlStyle(const resources::CDialogItem &item);
DWORD ControlExStyle(const resources::CDialogItem &item);

class CDialogTemplateBuilder
{
public:
    explicit CDialogTemplateBuilder(const resources::CDialogTemplate &dialogTemplate);

    // The template, DWORD-aligned as the dialog manager needs it; valid as
    // long as this object lives.
    const DLGTEMPLATE *Template() const { return reinterpret_cast<const DLGTEMPLATE *>(m_words.data()); }

private:
    void Word(WORD value);
    void Dword(DWORD value);
    void Text(const std::wstring &text);
    void AlignToDword();

    std::vector<WORD> m_words;
};
