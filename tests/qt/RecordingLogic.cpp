/*
 * Turns the host's callbacks into text lines and answers some of them by ending or hiding the
 * dialog. A line is stored before the host is told to act, so calls that this triggers are listed
 * after it. m_pHost is used unchecked, so AttachHost must supply a host first.
 */
#include "tests/qt/RecordingLogic.h"

#include "resources/ResourceIds.h"

#include <algorithm>

CRecordingLogic::CRecordingLogic(int templateId) : m_nTemplateId(templateId) {}

void CRecordingLogic::Record(const std::string &call)
{
    m_calls.push_back(call);
    if (m_echo)
        m_echo(call);
}

int CRecordingLogic::CountOf(const std::string &call) const
{
    return static_cast<int>(std::count(m_calls.begin(), m_calls.end(), call));
}

void CRecordingLogic::AttachHost(IDialogHost *host)
{
    m_pHost = host;
    Record(host != nullptr ? "attach" : "detach");
}

bool CRecordingLogic::OnInitDialog()
{
    Record("init");
    if (m_onInit)
        m_onInit(*m_pHost);
    return true;
}

void CRecordingLogic::OnCommand(int id, int code)
{
    Record("command " + std::to_string(id) + " " + std::to_string(code));
}

void CRecordingLogic::OnSysCommand(unsigned command)
{
    Record("syscommand " + std::to_string(command));
    if (m_nTemplateId == IDD_QUORVEL_DIALOG) {
        // Windows reserves the low four bits of a system command, so they are masked off before
        // the comparison with IDM_QUIT.
        if ((command & 0xFFF0u) == IDM_QUIT)
            m_pHost->EndDialog(IDCANCEL);
        else if (command == SC_CLOSE)
            m_pHost->ShowWindow(ShowCommand::Hide);
    } else if (command == SC_CLOSE) {
        m_pHost->EndDialog(IDCANCEL);
    }
}

void CRecordingLogic::OnCancelCommand(bool fromKeyPress)
{
    Record(fromKeyPress ? "cancel key" : "cancel");
    // Only a key press in the main window leaves it open; a child ends either way.
    if (m_nTemplateId != IDD_QUORVEL_DIALOG || !fromKeyPress)
        m_pHost->EndDialog(IDCANCEL);
}

void CRecordingLogic::OnOK()
{
    Record("ok");
    if (m_nTemplateId != IDD_QUORVEL_DIALOG)
        m_pHost->EndDialog(IDOK);
}

void CRecordingLogic::OnTimer(int id)
{
    Record("timer " + std::to_string(id));
    if (m_onTimer)
        m_onTimer(id);
}

void CRecordingLogic::OnDestroy()
{
    Record("destroy");
}
